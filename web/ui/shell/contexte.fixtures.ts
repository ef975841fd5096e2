// The shell context screen tests render under: the owner of "Taxi Plus" (FCFA), every screen
// available, the shell's callbacks as spies.
import { vi } from 'vitest';
import { permissionsDe, type Compte } from '../../accounts';
import type { ContexteCoquille } from './contexte';

export const COMPTE_ESSAI = { id: 'u-1', identifiant: 'chef', nom_complet: 'Marie Kaya', role: 'proprietaire' } as Compte;

export function contexteEssai(extra: Partial<ContexteCoquille> = {}): ContexteCoquille {
  return {
    identite: { nomOrganisme: 'Taxi Plus', nomPays: 'République du Congo', devise: 'FCFA' },
    compte: COMPTE_ESSAI,
    permissions: permissionsDe('proprietaire'),
    collaborateur: false,
    comptages: {},
    moduleId: 'module1',
    modeFormation: false,
    ecranDisponible: () => true,
    ouvrirModule: vi.fn(),
    ouvrirEcran: vi.fn(),
    rafraichirComptages: vi.fn(() => Promise.resolve()),
    onDirtyChange: vi.fn(),
    onVueChange: vi.fn(),
    onEntrainerFormulaire: vi.fn(),
    demarrerFormation: vi.fn(),
    onDonneesModifiees: vi.fn(),
    setModeFormation: vi.fn(),
    ...extra,
  };
}
