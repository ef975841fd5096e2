// Form display preferences, per device and per account, for the desktop and phone profiles.
import { calculerProfil, pointeurGrossier } from '../commun/profil';

export type ProfilAffichage = 'bureau' | 'telephone';

export interface PreferencesAffichage {
  hauteurChampPx: number;
  espacementLibellePx: number;
  personnaliseParUtilisateur: boolean;
  versionSchema: 2;
}

export const CLES_AFFICHAGE: Record<ProfilAffichage, string> = {
  bureau: 'talmek-form-affichage',
  telephone: 'talmek-form-affichage-android',
};

export const BORNES_HAUTEUR = { min: 40, max: 56 } as const;
export const BORNES_ESPACEMENT = { min: 2, max: 16 } as const;

const DEFAUTS: Record<ProfilAffichage, { hauteur: number; espacement: number }> = {
  bureau: { hauteur: 44, espacement: 8 },
  telephone: { hauteur: 40, espacement: 2 },
};

export function preferencesParDefaut(profil: ProfilAffichage): PreferencesAffichage {
  const d = DEFAUTS[profil];
  return { hauteurChampPx: d.hauteur, espacementLibellePx: d.espacement, personnaliseParUtilisateur: false, versionSchema: 2 };
}

/** Phone profile: at most 639 px wide, or a coarse pointer in a window at most 500 × 920. */
export function profilPour(largeur: number, hauteur: number, grossier: boolean): ProfilAffichage {
  return calculerProfil(largeur, hauteur, grossier).telephone ? 'telephone' : 'bureau';
}

export function profilFenetre(fenetre: Window = window): ProfilAffichage {
  return profilPour(fenetre.innerWidth, fenetre.innerHeight, pointeurGrossier(fenetre));
}

function stockageLocal(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

function cles(profil: ProfilAffichage, compteId?: string | null): string[] {
  const simple = CLES_AFFICHAGE[profil];
  return compteId ? [`${simple}-${compteId}`, simple] : [simple];
}

function borne(v: unknown, min: number, max: number, defaut: number): number {
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN;
  return Number.isFinite(n) ? Math.min(max, Math.max(min, n)) : defaut;
}

/** Values clamped to their ranges; a missing or non-numeric value takes the profile's default. */
export function normaliserPreferences(profil: ProfilAffichage, brut: unknown): PreferencesAffichage {
  const d = DEFAUTS[profil];
  const o = brut && typeof brut === 'object' ? (brut as Record<string, unknown>) : {};
  return {
    hauteurChampPx: borne(o.hauteurChampPx, BORNES_HAUTEUR.min, BORNES_HAUTEUR.max, d.hauteur),
    espacementLibellePx: borne(o.espacementLibellePx, BORNES_ESPACEMENT.min, BORNES_ESPACEMENT.max, d.espacement),
    personnaliseParUtilisateur: o.personnaliseParUtilisateur === true,
    versionSchema: 2,
  };
}

/** Writes the preferences under the plain key and the account's key; storage errors are ignored. */
export function enregistrerPreferencesAffichage(
  profil: ProfilAffichage,
  preferences: Partial<PreferencesAffichage>,
  compteId?: string | null,
  stockage: Storage | null = stockageLocal(),
): PreferencesAffichage {
  const p = normaliserPreferences(profil, preferences);
  try {
    const texte = JSON.stringify(p);
    for (const cle of cles(profil, compteId)) stockage?.setItem(cle, texte);
  } catch {
    // storage full or unavailable: the values still apply for this session
  }
  return p;
}

/**
 * The preferences of a profile: the account's key first, then the plain key, then defaults.
 * On the phone profile an untouched 44/8 pair is the desktop default carried over: it becomes
 * 40/2 and is written back.
 */
export function lirePreferencesAffichage(
  profil: ProfilAffichage,
  compteId?: string | null,
  stockage: Storage | null = stockageLocal(),
): PreferencesAffichage {
  let brut: unknown = null;
  try {
    for (const cle of cles(profil, compteId)) {
      const texte = stockage?.getItem(cle);
      if (texte !== null && texte !== undefined) {
        brut = JSON.parse(texte);
        break;
      }
    }
  } catch {
    brut = null;
  }
  const p = normaliserPreferences(profil, brut);
  if (profil === 'telephone' && p.hauteurChampPx === 44 && p.espacementLibellePx === 8 && !p.personnaliseParUtilisateur) {
    return enregistrerPreferencesAffichage(profil, preferencesParDefaut('telephone'), compteId, stockage);
  }
  return p;
}

export const VARIABLE_HAUTEUR = '--talmek-field-height';
export const VARIABLE_ESPACEMENT = '--talmek-label-gap';

/** Sets the form layout's style variables on the document root. */
export function appliquerPreferencesAffichage(
  p: PreferencesAffichage,
  racine: HTMLElement = document.documentElement,
): void {
  racine.style.setProperty(VARIABLE_HAUTEUR, `${p.hauteurChampPx}px`);
  racine.style.setProperty(VARIABLE_ESPACEMENT, `${p.espacementLibellePx}px`);
}

export interface SuiviAffichage {
  profil(): ProfilAffichage;
  preferences(): PreferencesAffichage;
  /** Re-reads and applies after the current account changed. */
  changerCompte(compteId: string | null): void;
  /** Stores and applies new values (a slider move, a reset). */
  modifier(p: Partial<PreferencesAffichage>): PreferencesAffichage;
  arreter(): void;
}

/** Reads and applies the preferences now, and again whenever the window crosses between profiles. */
export function suivrePreferencesAffichage(compteId: string | null, fenetre: Window = window): SuiviAffichage {
  let compte = compteId;
  let profil = profilFenetre(fenetre);
  let courantes = lirePreferencesAffichage(profil, compte);
  const racine = fenetre.document.documentElement;
  appliquerPreferencesAffichage(courantes, racine);

  const relire = () => {
    courantes = lirePreferencesAffichage(profil, compte);
    appliquerPreferencesAffichage(courantes, racine);
  };
  const surRedimension = () => {
    const nouveau = profilFenetre(fenetre);
    if (nouveau === profil) return;
    profil = nouveau;
    relire();
  };
  fenetre.addEventListener('resize', surRedimension);
  let requetePointeur: MediaQueryList | null = null;
  try {
    requetePointeur = fenetre.matchMedia?.('(pointer: coarse)') ?? null;
    requetePointeur?.addEventListener?.('change', surRedimension);
  } catch {
    requetePointeur = null;
  }

  return {
    profil: () => profil,
    preferences: () => courantes,
    changerCompte(id) {
      compte = id;
      relire();
    },
    modifier(p) {
      courantes = enregistrerPreferencesAffichage(profil, { ...courantes, ...p }, compte);
      appliquerPreferencesAffichage(courantes, racine);
      return courantes;
    },
    arreter() {
      fenetre.removeEventListener('resize', surRedimension);
      requetePointeur?.removeEventListener?.('change', surRedimension);
    },
  };
}
