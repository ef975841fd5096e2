// Owner set-up: progress record in local storage (never the PIN) and the structure it yields.
import { mentionsPays, paysParCode, type Structure } from '../settings/structure';

export const CLE_BROUILLON = 'talmek-assistant-draft-v1';

export interface BrouillonInstallation {
  etape: 1 | 2;
  /** Step 2 has been shown: its fields count at creation, even after going back to step 1. */
  etape2Vue: boolean;
  identifiant: string;
  nomOrganisme: string;
  paysCode: string;
  villeSignature: string;
  signataireNom: string;
  signataireFonction: string;
}

export const BROUILLON_INITIAL: BrouillonInstallation = {
  etape: 1,
  etape2Vue: false,
  identifiant: 'proprietaire',
  nomOrganisme: '',
  paysCode: 'CG',
  villeSignature: 'Brazzaville',
  signataireNom: '',
  signataireFonction: 'Le Directeur',
};

const CLES_TEXTE = [
  'identifiant',
  'nomOrganisme',
  'paysCode',
  'villeSignature',
  'signataireNom',
  'signataireFonction',
] as const;

/** The stored progress over the initial values; values of the wrong type are ignored. */
export function lireBrouillon(): BrouillonInstallation {
  const b: BrouillonInstallation = { ...BROUILLON_INITIAL };
  let brut: unknown;
  try {
    const texte = localStorage.getItem(CLE_BROUILLON);
    if (texte === null) return b;
    brut = JSON.parse(texte);
  } catch {
    return b;
  }
  if (typeof brut !== 'object' || brut === null || Array.isArray(brut)) return b;
  const o = brut as Record<string, unknown>;
  if (o.etape === 1 || o.etape === 2) b.etape = o.etape;
  // A record written before this key existed: step 2 was seen if it is the current one.
  b.etape2Vue = typeof o.etape2Vue === 'boolean' ? o.etape2Vue : b.etape === 2;
  for (const cle of CLES_TEXTE) {
    const v = o[cle];
    if (typeof v === 'string') b[cle] = v;
  }
  return b;
}

export function ecrireBrouillon(b: BrouillonInstallation): void {
  const { etape, etape2Vue, identifiant, nomOrganisme, paysCode, villeSignature, signataireNom, signataireFonction } = b;
  try {
    localStorage.setItem(
      CLE_BROUILLON,
      JSON.stringify({ etape, etape2Vue, identifiant, nomOrganisme, paysCode, villeSignature, signataireNom, signataireFonction }),
    );
  } catch {
    /* storage refused: progress is simply not remembered */
  }
}

export function effacerBrouillon(): void {
  try {
    localStorage.removeItem(CLE_BROUILLON);
  } catch {
    /* ignored */
  }
}

export const MSG_IDENTIFIANT_OBLIGATOIRE = "L'identifiant Propriétaire est obligatoire.";
export const MSG_PIN_SIX_CHIFFRES = 'Le code PIN doit comporter exactement 6 chiffres.';

/** The organisation identity the set-up creates from its fields. */
export function structureInstallation(b: BrouillonInstallation): Structure {
  const pays = paysParCode(b.paysCode);
  return {
    nomOrganisme: b.nomOrganisme.trim() || 'Mon Entreprise',
    niveaux: [],
    paysCode: pays.code,
    devise: pays.deviseAffichee,
    mentionsDroite: mentionsPays(pays),
    villeSignature: b.villeSignature.trim() || 'Brazzaville',
    signataireTitre: '',
    signataireNom: b.signataireNom.trim(),
    signataireFonction: b.signataireFonction.trim() || 'Le Responsable',
    afficherLogo: false,
    apposerSignature: false,
    apposerCachet: false,
  };
}
