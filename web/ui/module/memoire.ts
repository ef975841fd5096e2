// What the module screen keeps between visits: the list state per module (for the life of the
// page) and the unfinished new record (in local storage).
import type { DefinitionModule, Fiche } from '../../modules/modele';
import { TOUS, type Sens } from './liste';

export interface EtatListe {
  recherche: string;
  filtreStatut: string;
  triColonne: string | null;
  triSens: Sens;
  scrollY: number;
}

const etats = new Map<string, EtatListe>();

/** The remembered state of a module's list, or its defaults. */
export function etatListe(module: DefinitionModule): EtatListe {
  const e = etats.get(module.id);
  if (e) return { ...e };
  return {
    recherche: '',
    filtreStatut: TOUS,
    triColonne: module.triDefaut?.colonne ?? null,
    triSens: module.triDefaut?.sens ?? 'desc',
    scrollY: 0,
  };
}

export function memoriserListe(moduleId: string, etat: EtatListe): void {
  etats.set(moduleId, { ...etat });
}

/** Forgets every remembered list (tests). */
export function oublierListes(): void {
  etats.clear();
}

export function cleBrouillon(moduleId: string, modeFormation: boolean): string {
  return 'talmek-draft-' + moduleId + (modeFormation ? '-form' : '-op');
}

export function ecrireBrouillon(moduleId: string, modeFormation: boolean, valeurs: Fiche): void {
  try {
    localStorage.setItem(cleBrouillon(moduleId, modeFormation), JSON.stringify(valeurs));
  } catch {
    // Storage full or unavailable: the draft is a convenience only.
  }
}

export function effacerBrouillon(moduleId: string, modeFormation: boolean): void {
  try {
    localStorage.removeItem(cleBrouillon(moduleId, modeFormation));
  } catch {
    // Ignored, as above.
  }
}

/** Initial values overlaid by every stored draft value that is present and not empty. */
export function avecBrouillon(moduleId: string, modeFormation: boolean, initiales: Fiche): Fiche {
  const valeurs = { ...initiales };
  try {
    const brut = localStorage.getItem(cleBrouillon(moduleId, modeFormation));
    const copie: unknown = brut ? JSON.parse(brut) : null;
    if (copie && typeof copie === 'object' && !Array.isArray(copie)) {
      for (const [cle, v] of Object.entries(copie as Record<string, unknown>)) {
        if (v === null || v === undefined || v === '') continue;
        if (typeof v === 'string' || typeof v === 'number' || typeof v === 'boolean') valeurs[cle] = v;
      }
    }
  } catch {
    // An unreadable draft is ignored.
  }
  return valeurs;
}
