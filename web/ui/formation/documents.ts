// The training documents the screen opens (paper, answer key, certificate, diploma) come from the
// document engine, which the ui folders do not import: the application entry plugs them in.
import type { DefinitionModule } from '../../modules/modele';
import type { OrientationTitre, TitreOfficiel } from '../../formation';

export interface DemandeSujet {
  nature: 'sujet' | 'corrige';
  module: DefinitionModule;
  apprenant: string;
  note: number | null;
  orientation: OrientationTitre;
  onChangerOrientation?(o: OrientationTitre): void;
}

export interface DocumentsFormation {
  ouvrirEvaluation(d: DemandeSujet): void;
  ouvrirTitreOfficiel(t: TitreOfficiel): void;
}

let documents: DocumentsFormation | undefined;

/** Plugs in (or, with undefined, removes) the openers; the document buttons show only when present. */
export function brancherDocumentsFormation(ouvreurs: DocumentsFormation | undefined): void {
  documents = ouvreurs;
}

export function documentsFormation(): DocumentsFormation | undefined {
  return documents;
}
