// What the working layout takes from outside the ui folders, and the places where later screens,
// dashboard tools and cards and periodic tasks plug in. The screens, dashboard extensions and
// tasks are listed in ui/ecrans.ts and handed to the shell by App; the document openers come from
// the document engine, which the ui folders do not import: the application (application.tsx) plugs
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

export interface QrDocumentEquipe {
  image: string;
  legende: string;
}

/** The shell's documents: the dashboard's synthesis report, the journal and team access documents. */
export interface DocumentsCoquille {
  /** `tables`: the records to report on (a collaborator's received tables); read from the store when absent. */
  ouvrirRapportSynthese(collaborateur: boolean, tables?: Record<string, Fiche[]>): Promise<void>;
  ouvrirDocumentJournal(entrees: EntreeJournal[], messageVerification: string): void;
  /** Prints without the viewer; resolves with the message shown to the user. */
  imprimerDocumentJournal(entrees: EntreeJournal[], messageVerification: string): Promise<string>;
  /** The help guide in the viewer; `surResultat` hears the message of each save or print. */
  ouvrirGuideAide?(surResultat?: (message: string) => void): void;
  /**
   * The team access document; `urlBase`: the running server's base address, null when it is
   * stopped; `codeQr`: the QR code of the join address printed with it (an SVG data address).
   */
  ouvrirDocumentEquipe?(comptes: readonly CompteDocumentEquipe[], urlBase: string | null, libelleRole: (role: string) => string, codeQr?: QrDocumentEquipe): void;
  imprimerDocumentEquipe?(
    comptes: readonly CompteDocumentEquipe[],
    urlBase: string | null,
    libelleRole: (role: string) => string,
    codeQr?: QrDocumentEquipe,
  ): Promise<string>;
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
  /** Notices above the title (the installed-version card). */
  avis?: readonly ComponentType[];
}

/** A step of the back handler held by a layer: whether it applies, and what back does then. */
export interface EtapeRetourCouche {
  active(): boolean;
  /** Runs when back reaches this step; the request counts as handled even if nothing closes. */
  fermer(): void;
}

/**
 * Layers over every screen of the working layout (the backup dialog, the conflict dialog),
 * with the two steps of the back handler they own, after the unsaved-changes guard and before
 * the menus.
 */
export interface CouchesCoquille {
  /** Rendered after the layout's own content; they read `useCoquille()`. */
  composants?: readonly ComponentType[];
  /** The backup dialog is open: back closes it. */
  sauvegarde?: EtapeRetourCouche;
  /** Synchronisation conflicts are waiting: back empties the queue. */
  conflits?: EtapeRetourCouche;
}

/**
 * A task the working layout runs every `intervalleMs` while it is shown (from an unlock to the
 * next lock). A run is skipped while the previous one has not finished, and when `active` says
 * no. The task reports its own failures (a rejected run is otherwise ignored).
 */
export interface TachePeriodique {
  nom: string;
  intervalleMs: number;
  /** Also run once as soon as the working layout is shown. */
  auDemarrage?: boolean;
  active?(contexte: ContexteCoquille): boolean;
  executer(contexte: ContexteCoquille): unknown;
}
