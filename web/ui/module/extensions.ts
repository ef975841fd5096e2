// Where the document layer plugs into the module screen: its buttons, the bar above the table
// and the wide table's per-cell layout. The application entry hands them over with
// `brancherDocuments` (EcranModuleCoquille.tsx); without them the screen shows no document button.
import type { ComponentChildren } from 'preact';
import type { DefinitionModule, Fiche } from '../../modules/modele';
import type { UseCellules } from './Tableaux';

/** Extension points for the document hand-offs (viewer, PDF, print, orientation, alignment). */
export interface ExtensionsDocuments {
  /** Extra tools beside "Importer CSV" and "CSV", given the displayed records. */
  outilsListe?(module: DefinitionModule, affichees: Fiche[], fermerOutils: () => void): ComponentChildren;
  /** Extra buttons of the record sheet. */
  actionsFiche?(module: DefinitionModule, fiche: Fiche): ComponentChildren;
  /** Extra buttons of the selection bar, given the selected records in displayed order. */
  actionsSelection?(module: DefinitionModule, selection: Fiche[]): ComponentChildren;
  /** Extra entries of a row's action sheet. */
  actionsLigne?(module: DefinitionModule, fiche: Fiche, fermer: () => void): ComponentChildren;
  /** Shown above the list table (the cell alignment bar), given the displayed records. */
  avantTableau?(module: DefinitionModule, affichees: Fiche[]): ComponentChildren;
  /** Per-cell layout of the wide list table. */
  useCellules?: UseCellules;
  /** Hook: whether the wide table must be shown even on a narrow screen (cell alignment mode). */
  useTableComplete?(config: DefinitionModule): boolean;
}
