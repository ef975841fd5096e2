// Where the document layer plugs into the module screen: its buttons, the bar above the table
// and the wide table's per-cell layout. The application entry hands them over with
// `brancherDocuments` (below); without them the screen shows no document button.
import type { ComponentChildren, ComponentType } from 'preact';
import type { DefinitionModule, Fiche } from '../../modules/modele';
import type { UseCellules } from './Tableaux';

/** What the module screen lends the plugged-in buttons. */
export interface EcranHote {
  /** Shows a message in the screen's information banner (a print made without the viewer…). */
  afficher(message: string): void;
  /** Closes the narrow screen's tools drawer: a tool was chosen. */
  fermerOutils(): void;
}

/** Extension points for the document hand-offs (viewer, PDF, print, orientation, alignment). */
export interface ExtensionsDocuments {
  /** Extra tools beside "Importer CSV" and "CSV", given the displayed records. */
  outilsListe?(module: DefinitionModule, affichees: Fiche[], ecran: EcranHote): ComponentChildren;
  /** Extra buttons of the record sheet. */
  actionsFiche?(module: DefinitionModule, fiche: Fiche, ecran: EcranHote): ComponentChildren;
  /** Extra buttons of the selection bar, given the selected records in displayed order. */
  actionsSelection?(module: DefinitionModule, selection: Fiche[], ecran: EcranHote): ComponentChildren;
  /** Extra entries of a row's action sheet; `fermer` closes the sheet. */
  actionsLigne?(module: DefinitionModule, fiche: Fiche, fermer: () => void, ecran: EcranHote): ComponentChildren;
  /** Shown above the list table (the cell alignment bar), given the displayed records. */
  avantTableau?(module: DefinitionModule, affichees: Fiche[]): ComponentChildren;
  /** Per-cell layout of the wide list table. */
  useCellules?: UseCellules;
  /** Hook: whether the wide table must be shown even on a narrow screen (cell alignment mode). */
  useTableComplete?(config: DefinitionModule): boolean;
}

/** What a record sheet shows under its fields (balances, linked records…), given by the ui root. */
export interface PropsSectionsFiche {
  config: DefinitionModule;
  fiche: Fiche;
  devise: string;
  /** The module screen's collaborator tables, when it works on another device's data. */
  tablesExternes?: Record<string, Fiche[]>;
}

let sectionsFiche: ComponentType<PropsSectionsFiche> | undefined;

/** Plugs in (or, with undefined, removes) the sections shown under every record sheet. */
export function brancherSectionsFiche(composant: ComponentType<PropsSectionsFiche> | undefined): void {
  sectionsFiche = composant;
}

/** Document hand-offs plugged in by the document viewer, when it exists. */
let extensionsDocuments: ExtensionsDocuments | undefined;

export function brancherDocuments(extensions: ExtensionsDocuments | undefined): void {
  extensionsDocuments = extensions;
}

export function documentsBranches(): ExtensionsDocuments | undefined {
  return extensionsDocuments;
}

export function sectionsFicheBranchees(): ComponentType<PropsSectionsFiche> | undefined {
  return sectionsFiche;
}
