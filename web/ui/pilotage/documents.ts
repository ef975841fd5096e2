// The A4 documents of the money screens (driver statement, profitability per vehicle) come from
// the document engine, which the ui folders do not import: the application entry plugs in their
// openers; without them the screens show no document button.
import type { Releve, Rentabilite } from '../../pilotage';

export interface DocumentsPilotage {
  ouvrirReleve(releve: Releve): void;
  ouvrirRentabilite(rentabilite: Rentabilite): void;
}

let documents: DocumentsPilotage | undefined;

export function brancherDocumentsPilotage(ouvreurs: DocumentsPilotage | undefined): void {
  documents = ouvreurs;
}

export function documentsPilotage(): DocumentsPilotage | undefined {
  return documents;
}
