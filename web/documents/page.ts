// A4 page geometry, list document columns and per-module table layouts; the remembered
// orientations are re-exported from the device's display preferences.
import type { DefinitionModule } from '../modules/modele';

import type { Orientation } from '../settings/orientations';

export type { Orientation, TypeDocument } from '../settings/orientations';
export type AlignementH = 'left' | 'center' | 'right';
export type AlignementV = 'top' | 'middle' | 'bottom';
export type Densite = 'compact' | 'normal' | 'confort';

export interface ModelePage {
  orientation: Orientation;
  largeurPt: number;
  hauteurPt: number;
  largeurUtilePt: number;
  margePt: number;
  margeCssMm: number;
  maxColonnes: number;
  maxChampsVierge: number;
  taillePolicePt: number;
}

export const PAGE_PAYSAGE: ModelePage = {
  orientation: 'landscape',
  largeurPt: 841.89,
  hauteurPt: 595.28,
  largeurUtilePt: 786,
  margePt: 28,
  margeCssMm: 10,
  maxColonnes: 9,
  maxChampsVierge: 8,
  taillePolicePt: 8.5,
};

export const PAGE_PORTRAIT: ModelePage = {
  orientation: 'portrait',
  largeurPt: 595.28,
  hauteurPt: 841.89,
  largeurUtilePt: 539,
  margePt: 28,
  margeCssMm: 12,
  maxColonnes: 6,
  maxChampsVierge: 5,
  taillePolicePt: 9,
};

export function modelePage(orientation: string | undefined): ModelePage {
  return orientation === 'landscape' ? PAGE_PAYSAGE : PAGE_PORTRAIT;
}

export function libelleOrientation(o: string | undefined): string {
  return o === 'landscape' ? 'Paysage (A4 horizontal)' : 'Portrait (A4 vertical)';
}

export function libelleCourtOrientation(o: string | undefined): string {
  return o === 'landscape' ? 'Paysage' : 'Portrait';
}

/** "A4 Paysage" or "A4 Portrait", as printed in footers. */
export function formatA4(o: string | undefined): string {
  return 'A4 ' + libelleCourtOrientation(o);
}

// ---------------------------------------------------------------------------
// Remembered orientations: kept with the device's display preferences (settings/orientations.ts).

export {
  CLE_ORIENTATIONS,
  lireOrientations,
  memoriserOrientation,
  orientationMemorisee,
  orientationRecommandee,
  orientationsParDefaut,
  retablirOrientations,
  type OrientationsMemorisees,
} from '../settings/orientations';

// ---------------------------------------------------------------------------
// Table layouts

function stockage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

function lireJson(cle: string): unknown {
  try {
    const brut = stockage()?.getItem(cle);
    return brut == null ? undefined : JSON.parse(brut);
  } catch {
    return undefined;
  }
}

function ecrireJson(cle: string, valeur: unknown): void {
  try {
    stockage()?.setItem(cle, JSON.stringify(valeur));
  } catch {
    // Storage full or unavailable: the change is dropped.
  }
}

const estObjet = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

export interface ReglageCellule {
  h?: AlignementH;
  v?: AlignementV;
  pad?: Densite;
}

export interface MiseEnPageTableau {
  densiteGlobale: Densite;
  colonnes: Record<string, ReglageCellule>;
  cellules: Record<string, ReglageCellule>;
}

export interface AlignementResolu {
  h: AlignementH;
  v: AlignementV;
  pad: Densite;
}

export const CLE_MISES_EN_PAGE = 'talmek-table-align-v1';
export const LIGNE_ENTETE = '__header__';

export const PADDING_CSS: Record<Densite, string> = { compact: '6px 9px', normal: '10px 12px', confort: '14px 16px' };
export const PADDING_PDF: Record<Densite, { h: number; v: number }> = {
  compact: { h: 3.5, v: 3 },
  normal: { h: 5, v: 4.8 },
  confort: { h: 7.5, v: 7.2 },
};
export const PAS_VERTICAL_PDF: Record<Densite, number> = { compact: 1.5, normal: 2.5, confort: 4 };

const VALEURS_H: readonly string[] = ['left', 'center', 'right'];
const VALEURS_V: readonly string[] = ['top', 'middle', 'bottom'];
const DENSITES: readonly string[] = ['compact', 'normal', 'confort'];

export const estDensite = (v: unknown): v is Densite => typeof v === 'string' && DENSITES.includes(v);

export function miseEnPageParDefaut(): MiseEnPageTableau {
  return { densiteGlobale: 'normal', colonnes: {}, cellules: {} };
}

export function cleCellule(ligneId: string, colCle: string): string {
  return `${ligneId}::${colCle}`;
}

function normaliserReglage(v: unknown): ReglageCellule | null {
  if (!estObjet(v)) return null;
  const r: ReglageCellule = {};
  if (typeof v.h === 'string' && VALEURS_H.includes(v.h)) r.h = v.h as AlignementH;
  if (typeof v.v === 'string' && VALEURS_V.includes(v.v)) r.v = v.v as AlignementV;
  if (estDensite(v.pad)) r.pad = v.pad;
  return Object.keys(r).length > 0 ? r : null;
}

function normaliserTable(v: unknown): Record<string, ReglageCellule> {
  const r: Record<string, ReglageCellule> = {};
  if (!estObjet(v)) return r;
  for (const [cle, reglage] of Object.entries(v)) {
    const n = normaliserReglage(reglage);
    if (n) r[cle] = n;
  }
  return r;
}

export function normaliserMiseEnPage(v: unknown): MiseEnPageTableau {
  if (!estObjet(v)) return miseEnPageParDefaut();
  return {
    densiteGlobale: estDensite(v.densiteGlobale) ? v.densiteGlobale : 'normal',
    colonnes: normaliserTable(v.colonnes),
    cellules: normaliserTable(v.cellules),
  };
}

function lireToutesMisesEnPage(): Record<string, MiseEnPageTableau> {
  const stocke = lireJson(CLE_MISES_EN_PAGE);
  if (!estObjet(stocke)) return {};
  const r: Record<string, MiseEnPageTableau> = {};
  for (const [id, mep] of Object.entries(stocke)) r[id] = normaliserMiseEnPage(mep);
  return r;
}

export function lireMiseEnPage(moduleId: string): MiseEnPageTableau {
  return lireToutesMisesEnPage()[moduleId] ?? miseEnPageParDefaut();
}

export function enregistrerMiseEnPage(moduleId: string, mep: MiseEnPageTableau): MiseEnPageTableau {
  const n = normaliserMiseEnPage(mep);
  ecrireJson(CLE_MISES_EN_PAGE, { ...lireToutesMisesEnPage(), [moduleId]: n });
  return n;
}

export function reinitialiserMiseEnPage(moduleId: string): MiseEnPageTableau {
  return enregistrerMiseEnPage(moduleId, miseEnPageParDefaut());
}

function fusionner(table: Record<string, ReglageCellule>, cle: string, partiel: ReglageCellule): Record<string, ReglageCellule> {
  const fusion = normaliserReglage({ ...(table[cle] ?? {}), ...partiel });
  const copie = { ...table };
  if (fusion) copie[cle] = fusion;
  else delete copie[cle];
  return copie;
}

export function modifierCellule(mep: MiseEnPageTableau, ligneId: string, colCle: string, partiel: ReglageCellule): MiseEnPageTableau {
  return { ...mep, cellules: fusionner(mep.cellules, cleCellule(ligneId, colCle), partiel) };
}

export function modifierColonne(mep: MiseEnPageTableau, colCle: string, partiel: ReglageCellule): MiseEnPageTableau {
  return { ...mep, colonnes: fusionner(mep.colonnes, colCle, partiel) };
}

export function changerDensite(mep: MiseEnPageTableau, densite: Densite): MiseEnPageTableau {
  return { ...mep, densiteGlobale: estDensite(densite) ? densite : 'normal' };
}

export function compterReglages(mep: MiseEnPageTableau): number {
  return Object.keys(mep.cellules).length + Object.keys(mep.colonnes).length + (mep.densiteGlobale !== 'normal' ? 1 : 0);
}

const MOTS_CALCULE_NUMERIQUE = [
  'total', 'reste', 'valeur', 'montant', 'cout', 'recette', 'solde', 'net', 'brut', 'prix', 'part', 'ecart',
  'arriere', 'avance', 'moyenne', 'note', 'taux', 'qte', 'quantite', 'nb', 'nombre',
];
const MOTS_NUMERIQUE = [
  'montant', 'prix', 'total', 'reste', 'solde', 'tarif', 'cout', 'recette', 'salaire', 'frais', 'ecolage',
  'acompte', 'versement', 'qte', 'quantite', 'moyenne',
];
const DEBUTS_CENTRE = /^(code|ref|reference|numero|num|matricule|immatriculation|prefixe|identifiant|id\b)/;

export function alignementParDefaut(cle: string, type: string | undefined): AlignementH {
  const k = (cle ?? '').toLowerCase();
  const t = (type ?? '').toLowerCase();
  const numerique =
    t === 'montant' ||
    t === 'decimal' ||
    t === 'entier' ||
    (t === 'calcule' ? MOTS_CALCULE_NUMERIQUE.some((m) => k.includes(m)) : MOTS_NUMERIQUE.some((m) => k.includes(m)));
  if (numerique) return 'right';
  if (t === 'date' || t === 'statut' || DEBUTS_CENTRE.test(k.trim()) || ['date', 'statut', 'etat'].some((m) => k.includes(m))) {
    return 'center';
  }
  return 'left';
}

export function resoudreAlignement(mep: MiseEnPageTableau, ligneId: string, colCle: string, type: string | undefined): AlignementResolu {
  const cellule = mep.cellules[cleCellule(ligneId, colCle)] ?? {};
  const colonne = mep.colonnes[colCle] ?? {};
  return {
    h: cellule.h ?? colonne.h ?? alignementParDefaut(colCle, type),
    v: cellule.v ?? colonne.v ?? 'middle',
    pad: cellule.pad ?? colonne.pad ?? mep.densiteGlobale ?? 'normal',
  };
}

// ---------------------------------------------------------------------------
// List document columns

export function colonnesDocument(module: DefinitionModule, orientation: Orientation): string[] {
  const page = modelePage(orientation);
  const cles = [...module.colonnes];
  if (page.orientation === 'landscape') {
    for (const champ of module.champs) {
      if (cles.length >= page.maxColonnes) break;
      if (champ.type === 'textarea' || cles.includes(champ.cle)) continue;
      cles.push(champ.cle);
    }
  }
  return cles.slice(0, page.maxColonnes);
}
