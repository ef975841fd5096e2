// What the working layout takes from outside the ui folders, and the places where later screens,
// dashboard tools and cards and periodic tasks plug in. The screens, dashboard extensions and
// tasks are listed in ui/ecrans.ts and handed to the shell by App; the document openers come from
// the document engine, which the ui folders do not import: the application entry (main.tsx) plugs
// them in, as it does for the module screen's document buttons (`brancherDocuments`).
import type { ComponentType } from 'preact';
import type { Fiche } from '../../modules/modele';
import type { EntreeJournal } from '../../store';
import type { ContexteCoquille } from './contexte';

/** An account as the team access document lists it. */
export interface CompteDocumentEquipe {
  identifiant: string;
  nom_complet: string;
  role: string;
  actif: boolean;
  premier_acces?: boolean;
}

/** The shell's documents: the dashboard's synthesis report, the journal and team access documents. */
export interface DocumentsCoquille {
  /** `tables`: the records to report on (a collaborator's received tables); read from the store when absent. */
  ouvrirRapportSynthese(collaborateur: boolean, tables?: Record<string, Fiche[]>): Promise<void>;
  ouvrirDocumentJournal(entrees: EntreeJournal[], messageVerification: string): void;
  /** Prints without the viewer; resolves with the message shown to the user. */
  imprimerDocumentJournal(entrees: EntreeJournal[], messageVerification: string): Promise<string>;
  /** `urlBase`: the running server's base address, null when it is stopped. */
  ouvrirDocumentEquipe(comptes: readonly CompteDocumentEquipe[], urlBase: string | null, libelleRole: (role: string) => string): void;
  imprimerDocumentEquipe(comptes: readonly CompteDocumentEquipe[], urlBase: string | null, libelleRole: (role: string) => string): Promise<string>;
}

let documents: DocumentsCoquille | undefined;

/** Plugs in (or, with undefined, removes) the document openers; their buttons show only when present. */
export function brancherDocumentsCoquille(ouvreurs: DocumentsCoquille | undefined): void {
  documents = ouvreurs;
}

export function documentsCoquille(): DocumentsCoquille | undefined {
  return documents;
}

/** What the dashboard shows besides its own content: components that read `useCoquille()`. */
export interface ExtensionsAccueil {
  /** Buttons of the dashboard's action row, after its own. */
  outils?: readonly ComponentType[];
  /** Cards between the key figures and the quick access to the modules. */
  cartes?: readonly ComponentType[];
}

/**
 * A task the working layout runs every `intervalleMs` while it is shown (from an unlock to the
 * next lock). A run is skipped while the previous one has not finished, and when `active` says
 * no. The task reports its own failures (a rejected run is otherwise ignored).
 */
export interface TachePeriodique {
  nom: string;
  intervalleMs: number;
  active?(contexte: ContexteCoquille): boolean;
  executer(contexte: ContexteCoquille): unknown;
}
