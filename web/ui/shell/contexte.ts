// What the shell hands to the screens it shows.
import { createContext } from 'preact';
import { useContext } from 'preact/hooks';
import type { ComponentType } from 'preact';
import type { Compte, Permissions } from '../../accounts';
import type { Fiche } from '../../modules/modele';
import type { CleEcran } from './registre';

export type VueModule = 'liste' | 'formulaire' | 'fiche' | 'apercu_pdf' | string;

/** The parts of the organisation identity the shell shows. */
export interface IdentiteAffichee {
  nomOrganisme: string;
  nomPays: string;
  devise: string;
}

/** A change a collaborator device sends to the main device (the module screen's mutation). */
export interface MutationLiaison {
  type: 'upsert' | 'delete';
  table: string;
  record?: Fiche;
  id?: string;
  base_version?: number | null;
}

export interface ResultatLiaison {
  ok: boolean;
  conflit?: boolean;
  horsLigne?: boolean;
  record?: Fiche;
  message?: string;
}

/** On a collaborator device: the main device's data as shown, and the way changes go to it. */
export interface LiaisonCollaborateur {
  /** The tables shown (the main device's, with this account's queued changes laid over them). */
  tables: Record<string, Fiche[]>;
  /** True after a successful exchange with the main device. */
  enLigne: boolean;
  /** This account's changes waiting to be sent. */
  enAttente: number;
  envoyerMutation(m: MutationLiaison): Promise<ResultatLiaison>;
  /** Sends the waiting changes, or else reads the main device's data again. */
  synchroniser(): Promise<void>;
}

export interface ContexteCoquille {
  identite: IdentiteAffichee;
  compte: Compte | null;
  permissions: Permissions;
  /** Device working through another device's team server. */
  collaborateur: boolean;
  /** Present on a collaborator device while it is signed in. */
  liaison?: LiaisonCollaborateur;
  /** Record count per module id (training records left out). */
  comptages: Record<string, number>;
  moduleId: string;
  modeFormation: boolean;
  /** Whether a screen exists and may be opened by the current account. */
  ecranDisponible(ecran: CleEcran): boolean;
  ouvrirModule(moduleId: string): void;
  ouvrirEcran(ecran: CleEcran, reinitialiser?: boolean): void;
  rafraichirComptages(): Promise<void>;
  // Module screen callbacks
  onDirtyChange(sale: boolean): void;
  onVueChange(vue: VueModule): void;
  onEntrainerFormulaire(moduleId: string): void;
  /** Turns training mode on and opens the module screen on `moduleId` (training screen). */
  demarrerFormation(moduleId: string): void;
  onDonneesModifiees(): void;
  setModeFormation(actif: boolean): void;
}

export const Coquille = createContext<ContexteCoquille | null>(null);

export function useCoquille(): ContexteCoquille {
  const c = useContext(Coquille);
  if (!c) throw new Error('Écran affiché hors de la coquille');
  return c;
}

/** Screens that exist. A key missing here is neither offered nor opened. */
export type EcransDisponibles = Partial<Record<CleEcran, ComponentType>>;
