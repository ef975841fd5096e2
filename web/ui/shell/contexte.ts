// What the shell hands to the screens it shows.
import { createContext } from 'preact';
import { useContext } from 'preact/hooks';
import type { ComponentType } from 'preact';
import type { Compte, Permissions } from '../../accounts';
import type { CleEcran } from './registre';

export type VueModule = 'liste' | 'formulaire' | 'fiche' | 'apercu_pdf' | string;

/** The parts of the organisation identity the shell shows. */
export interface IdentiteAffichee {
  nomOrganisme: string;
  nomPays: string;
  devise: string;
}

export interface ContexteCoquille {
  identite: IdentiteAffichee;
  compte: Compte | null;
  permissions: Permissions;
  /** Device working through another device's team server. */
  collaborateur: boolean;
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
