// Navigation history: at most 40 places, each a screen plus the module for "module".
import type { CleEcran } from './registre';

export const TAILLE_HISTORIQUE = 40;

export interface EntreeHistorique {
  ecran: CleEcran;
  moduleId?: string;
}

export function memeEntree(a: EntreeHistorique, b: EntreeHistorique): boolean {
  return a.ecran === b.ecran && (a.moduleId ?? '') === (b.moduleId ?? '');
}

/** The place of a screen: the module id only counts on "module". */
export function place(ecran: CleEcran, moduleId: string): EntreeHistorique {
  return ecran === 'module' ? { ecran, moduleId } : { ecran };
}

/** History after leaving `courant` for `cible`; a reset or "accueil" empties it. */
export function historiqueApres(
  pile: readonly EntreeHistorique[],
  courant: EntreeHistorique,
  cible: EntreeHistorique,
  reinitialiser = false,
): EntreeHistorique[] {
  if (reinitialiser || cible.ecran === 'accueil') return [];
  if (memeEntree(courant, cible)) return [...pile];
  const suite = [...pile, courant];
  return suite.length > TAILLE_HISTORIQUE ? suite.slice(suite.length - TAILLE_HISTORIQUE) : suite;
}

/** Where back goes from `ecranCourant`: the last place, else "accueil", else nowhere. */
export function depiler(
  pile: readonly EntreeHistorique[],
  ecranCourant: CleEcran,
): { pile: EntreeHistorique[]; cible: EntreeHistorique | null } {
  if (pile.length > 0) return { pile: pile.slice(0, -1), cible: pile[pile.length - 1]! };
  if (ecranCourant === 'accueil') return { pile: [], cible: null };
  return { pile: [], cible: { ecran: 'accueil' } };
}
