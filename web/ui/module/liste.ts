// List computations of the module screen: search, status filter, sort, narrow columns, badges,
// indicators, header counts, totals and the record sheet's pairing.
import { estChampMontant, formaterIndicateur, formaterMontant, formaterValeurChamp } from '../../commun/format';
import type { Champ, DefinitionModule, Fiche, Valeur } from '../../modules/modele';
import type { Cedeur } from '../../commun/ceder';
import { texteValeur } from '../../commun/valeurs';

export const TOUS = 'TOUS';
export type Sens = 'asc' | 'desc';

// Each non-ASCII character decomposed once (NFD) and stripped of its combining marks: the same
// result as decomposing the whole text, without normalising every ASCII-only text again.
const sansMarques = new Map<string, string>();
const NON_ASCII = /[^\u0000-\u007f]/g;
function caractereSansMarques(c: string): string {
  let r = sansMarques.get(c);
  if (r === undefined) {
    r = c.normalize('NFD').replace(/[\u0300-\u036f]/g, '');
    sansMarques.set(c, r);
  }
  return r;
}

/** Accents decomposed and dropped, lower case. */
export function sansAccents(texte: string): string {
  return texte.replace(NON_ASCII, caractereSansMarques).toLowerCase();
}

/** The search text as compared: without accents, lower case, trimmed. */
export function normaliserRecherche(texte: string): string {
  return sansAccents(texte).trim();
}

const texteDe = texteValeur;

// Searchable text of a record, computed once per stored record object.
const textesRecherche = new WeakMap<object, string>();

/** Every value of the record (metadata included) as text, joined by spaces, without accents. */
export function texteRecherche(fiche: Fiche): string {
  let t = textesRecherche.get(fiche);
  if (t === undefined) {
    t = sansAccents(Object.values(fiche).map(texteDe).join(' '));
    textesRecherche.set(fiche, t);
  }
  return t;
}

/** The module's status field: its first "statut" field. */
export function champStatut(module: DefinitionModule): Champ | undefined {
  return module.champs.find((c) => c.type === 'statut');
}

export function champParCle(module: DefinitionModule, cle: string): Champ | undefined {
  return module.champs.find((c) => c.cle === cle);
}

export function estMontant(champ: Champ | undefined): boolean {
  return !!champ && estChampMontant(champ.cle, champ.type);
}

function estNumerique(champ: Champ): boolean {
  return estMontant(champ) || champ.type === 'entier' || champ.type === 'decimal';
}

/** A value read as a number for sorting and totals: empty or unreadable counts 0. */
export function nombreDe(v: Valeur): number {
  if (typeof v === 'number') return Number.isFinite(v) ? v : 0;
  if (typeof v !== 'string' || v.trim() === '') return 0;
  const n = Number(v);
  return Number.isFinite(n) ? n : 0;
}

/** "JJ/MM/AAAA" rewritten as "AAAA-MM-JJ" so that text order is date order; other values unchanged. */
export function dateTriable(v: Valeur): string {
  const t = texteDe(v);
  const m = /^(\d{2})\/(\d{2})\/(\d{4})$/.exec(t);
  return m ? `${m[3]}-${m[2]}-${m[1]}` : t;
}

const collateur = new Intl.Collator('fr');

/** Records newest first by `modifie_le` (compared as text, missing as empty). */
export function trierParModification<T extends Fiche>(fiches: T[]): T[] {
  // Keys taken once per record: on a large table the comparisons dominate.
  const cles = fiches.map((f) => texteDe(f.modifie_le));
  return trierAvecCles(fiches, cles, (x, y) => (x < y ? 1 : x > y ? -1 : 0));
}

export interface CriteresListe {
  recherche: string;
  filtreStatut: string;
  triColonne: string | null;
  triSens: Sens;
}

/** Records kept by the status filter and the accent-insensitive search over every value. */
export function filtrerFiches<T extends Fiche>(
  module: DefinitionModule,
  fiches: T[],
  criteres: Pick<CriteresListe, 'recherche' | 'filtreStatut'>,
): T[] {
  const statut = champStatut(module);
  const q = normaliserRecherche(criteres.recherche);
  if (q === '' && (!statut || criteres.filtreStatut === TOUS)) return fiches;
  return fiches.filter((f) => {
    if (statut && criteres.filtreStatut !== TOUS && f[statut.cle] !== criteres.filtreStatut) return false;
    return q === '' || texteRecherche(f).includes(q);
  });
}

/** Records in sort order (stable: equal values keep their order); without a column, unchanged. */
export function trierFiches<T extends Fiche>(
  module: DefinitionModule,
  fiches: T[],
  criteres: Pick<CriteresListe, 'triColonne' | 'triSens'>,
): T[] {
  const ordre = ordreTri(module, fiches, criteres);
  return ordre ? rangerSelon(fiches, ordre) : fiches;
}

/** `elements` in the order of `ordre` (positions in `elements`). */
export function rangerSelon<T>(elements: readonly T[], ordre: Int32Array): T[] {
  const r = new Array<T>(ordre.length);
  for (let i = 0; i < ordre.length; i++) r[i] = elements[ordre[i]!]!;
  return r;
}

/** The sort's key of each record and how two keys compare, or null without a sort column. */
export function clesTri(
  module: DefinitionModule,
  criteres: Pick<CriteresListe, 'triColonne' | 'triSens'>,
): { cle(f: Fiche): number | string; comparer(a: number | string, b: number | string): number } | null {
  const colonne = criteres.triColonne;
  if (!colonne) return null;
  const sens = criteres.triSens === 'asc' ? 1 : -1;
  const champ = champParCle(module, colonne);
  if (champ && estNumerique(champ)) return { cle: (f) => nombreDe(f[colonne]), comparer: (a, b) => ((a as number) - (b as number)) * sens };
  if (champ?.type === 'date') return { cle: (f) => dateTriable(f[colonne]), comparer: (a, b) => (a < b ? -sens : a > b ? sens : 0) };
  return { cle: (f) => texteDe(f[colonne]), comparer: (a, b) => (a === b ? 0 : collateur.compare(a as string, b as string) * sens) };
}

/**
 * The sort as positions in `fiches` (stable), or null when the list keeps its order. Keys are
 * computed once per record rather than once per comparison.
 */
export function ordreTri(module: DefinitionModule, fiches: readonly Fiche[], criteres: Pick<CriteresListe, 'triColonne' | 'triSens'>): Int32Array | null {
  const c = clesTri(module, criteres);
  if (!c) return null;
  const cles = fiches.map(c.cle);
  return ordreAvecCles(cles, c.comparer);
}

/**
 * The displayed list. Sorting before filtering gives the same list as the other way round (the
 * sort is stable) and lets a search keystroke reuse the sorted records.
 */
export function listeAffichee<T extends Fiche>(module: DefinitionModule, fiches: T[], criteres: CriteresListe): T[] {
  return filtrerFiches(module, trierFiches(module, fiches, criteres), criteres);
}

function trierAvecCles<T, K>(elements: T[], cles: K[], comparer: (a: K, b: K) => number): T[] {
  return rangerSelon(elements, ordreAvecCles(cles, comparer));
}

/** Positions 0…n-1 ordered by their keys, equal keys in position order. */
export function ordreAvecCles<K>(cles: readonly K[], comparer: (a: K, b: K) => number): Int32Array {
  const indices = new Int32Array(cles.length);
  for (let i = 0; i < indices.length; i++) indices[i] = i;
  // Typed arrays sort with the comparator too; the position tie-break keeps the order stable.
  indices.sort((i, j) => comparer(cles[i]!, cles[j]!) || i - j);
  return indices;
}

// ---------------------------------------------------------------------------
// The same sorts cut into short slices (a large table just read): keys taken a slice at a time,
// then a bottom-up merge sort whose merges hand the thread back when their slice is used up.
// Equal keys compare by position, so the result is exactly the plain sort's.

/** Runs sorted at once before merging. */
const SEQUENCE_TRI = 2048;
/** Steps between two looks at the clock. */
const PAS_CEDEUR = 2048;

/** `ordreAvecCles` in slices. */
export async function ordreAvecClesParTranches<K>(cles: readonly K[], comparer: (a: K, b: K) => number, cedeur: Cedeur): Promise<Int32Array> {
  const n = cles.length;
  const cmp = (i: number, j: number) => comparer(cles[i]!, cles[j]!) || i - j;
  let a = new Int32Array(n);
  for (let i = 0; i < n; i++) a[i] = i;
  for (let debut = 0; debut < n; debut += SEQUENCE_TRI) {
    a.subarray(debut, Math.min(n, debut + SEQUENCE_TRI)).sort(cmp);
    await cedeur.siBesoin();
  }
  let b = new Int32Array(n);
  for (let largeur = SEQUENCE_TRI; largeur < n; largeur *= 2) {
    for (let debut = 0; debut < n; debut += 2 * largeur) {
      const milieu = Math.min(n, debut + largeur);
      const fin = Math.min(n, debut + 2 * largeur);
      let i = debut;
      let j = milieu;
      let k = debut;
      while (i < milieu && j < fin) {
        b[k++] = cmp(a[i]!, a[j]!) <= 0 ? a[i++]! : a[j++]!;
        if ((k & (PAS_CEDEUR - 1)) === 0) await cedeur.siBesoin();
      }
      while (i < milieu) b[k++] = a[i++]!;
      while (j < fin) b[k++] = a[j++]!;
    }
    [a, b] = [b, a];
    await cedeur.siBesoin();
  }
  return a;
}

/** Keys of every record, a slice at a time. */
async function clesParTranches<K>(fiches: readonly Fiche[], cle: (f: Fiche) => K, cedeur: Cedeur): Promise<K[]> {
  const cles = new Array<K>(fiches.length);
  for (let i = 0; i < fiches.length; i++) {
    cles[i] = cle(fiches[i]!);
    if ((i & (PAS_CEDEUR - 1)) === PAS_CEDEUR - 1) await cedeur.siBesoin();
  }
  return cles;
}

/** `ordreTri` in slices. */
export async function ordreTriParTranches(
  module: DefinitionModule,
  fiches: readonly Fiche[],
  criteres: Pick<CriteresListe, 'triColonne' | 'triSens'>,
  cedeur: Cedeur,
): Promise<Int32Array | null> {
  const c = clesTri(module, criteres);
  if (!c) return null;
  return ordreAvecClesParTranches(await clesParTranches(fiches, c.cle, cedeur), c.comparer, cedeur);
}

/** `trierParModification` in slices. */
export async function trierParModificationParTranches<T extends Fiche>(fiches: T[], cedeur: Cedeur): Promise<T[]> {
  const cles = await clesParTranches(fiches, (f) => texteDe(f.modifie_le), cedeur);
  return rangerSelon(fiches, await ordreAvecClesParTranches(cles, (x, y) => (x < y ? 1 : x > y ? -1 : 0), cedeur));
}

/** Header click: the sort column reverses its direction; another column sorts ascending. */
export function triApresClic(
  courant: { triColonne: string | null; triSens: Sens },
  colonne: string,
): { triColonne: string; triSens: Sens } {
  if (courant.triColonne === colonne) return { triColonne: colonne, triSens: courant.triSens === 'asc' ? 'desc' : 'asc' };
  return { triColonne: colonne, triSens: 'asc' };
}

// ---------------------------------------------------------------------------
// Indicators and header

export interface IndicateurAffiche {
  libelle: string;
  valeur: string;
}

/** Indicators on the displayed list, without its examples once it holds a real record. */
export function indicateursAffiches(module: DefinitionModule, affichees: Fiche[], devise: string): IndicateurAffiche[] {
  const base = baseIndicateurs(affichees);
  return module.indicateurs.map((ind) => indicateurAffiche(ind, base, devise));
}

/** The records key figures are worked out on: the real ones, or the examples when only they are shown. */
function baseIndicateurs(affichees: Fiche[]): Fiche[] {
  const reelles = affichees.filter((f) => f.est_exemple !== true);
  return reelles.length > 0 ? reelles : affichees;
}

function indicateurAffiche(ind: DefinitionModule['indicateurs'][number], base: Fiche[], devise: string): IndicateurAffiche {
  return { libelle: ind.libelle, valeur: formaterIndicateur(ind, ind.formule(base), devise) };
}

/**
 * Key figures, then the sums of `colonnes`' amount columns (null without any), exactly as
 * `indicateursAffiches` and `totauxColonnes` give them, one figure or one column per task:
 * `ceder` runs between them and may stop the work by returning false (the result is then null).
 */
export async function chiffresParEtapes(
  module: DefinitionModule,
  colonnes: string[],
  affichees: Fiche[],
  devise: string,
  ceder: () => Promise<boolean>,
): Promise<{ indicateurs: IndicateurAffiche[]; totaux: Record<string, string> | null } | null> {
  const base = baseIndicateurs(affichees);
  const indicateurs: IndicateurAffiche[] = [];
  for (const ind of module.indicateurs) {
    if (!(await ceder())) return null;
    indicateurs.push(indicateurAffiche(ind, base, devise));
  }
  const montants = colonnesMontant(module, colonnes);
  if (montants.length === 0) return { indicateurs, totaux: null };
  const totaux: Record<string, string> = {};
  for (const c of montants) {
    if (!(await ceder())) return null;
    totaux[c] = totalColonne(affichees, c, devise);
  }
  return { indicateurs, totaux };
}

/** "n éléments", then " (exemples)" when all are examples, then " · Lecture seule" for a reader. */
export function texteCompte(affichees: Fiche[], peutEcrire: boolean): string {
  const n = affichees.length;
  let t = `${n} ${n > 1 ? 'éléments' : 'élément'}`;
  if (n > 0 && affichees.every((f) => f.est_exemple === true)) t += ' (exemples)';
  if (!peutEcrire) t += ' · Lecture seule';
  return t;
}

// ---------------------------------------------------------------------------
// Status badges

export type CouleurBadge = 'vert' | 'orange' | 'rouge' | 'gris' | 'neutre';

const VERT = ['pay', 'valid', 'term', 'actif', 'service', 'confirm', 'conform', 'vers'];
const ORANGE = ['attent', 'cours', 'bas', 'planif', 'garage', 'répar', 'repar', 'partiel', 'acquis', 'déclar', 'declar', 'suivi'];
const ROUGE = ['annul', 'rejet', 'retard', 'suspend', 'impay'];
const GRIS = ['archiv', 'clos', 'clôtur'];

/**
 * Statuses that the fragment rules would misread: a blocked vehicle ("non conforme" contains
 * "conform") must not look compliant, and a contract in preparation ("préparation" contains
 * "réparation") is pending, not under repair.
 */
function statutParticulier(v: string): { couleur: CouleurBadge; court: string } | undefined {
  const s = sansAccents(v);
  if (s.includes('bloque') || s.includes('non conform')) return { couleur: 'rouge', court: 'Bloqué' };
  if (s.includes('preparation') && !/(^|[^p])reparation/.test(s)) return { couleur: 'orange', court: 'Préparation' };
  return undefined;
}

export function couleurStatut(valeur: Valeur): CouleurBadge {
  const v = texteDe(valeur).toLowerCase();
  const p = statutParticulier(v);
  if (p) return p.couleur;
  if (VERT.some((f) => v.includes(f))) return 'vert';
  if (ORANGE.some((f) => v.includes(f))) return 'orange';
  if (ROUGE.some((f) => v.includes(f))) return 'rouge';
  if (GRIS.some((f) => v.includes(f))) return 'gris';
  return 'neutre';
}

const TEXTES_COURTS: [string[], string][] = [
  [['conforme', 'en regle'], 'Conforme'],
  [['acquisition'], 'Acquisition'],
  [['partiel'], 'Partiel'],
  [['reparation', 'garage', 'immobilis', 'maintenance'], 'Réparation'],
  [['declare', 'signale'], 'Déclaré'],
  [['versee', 'contribution vers'], 'Versée'],
  [['verse', 'encaisse', 'solde'], 'Versé'],
  [['clos', 'cloture', 'archive', 'resolu', 'termine'], 'Clos'],
  [['en service', 'actif', 'active', 'exploitation'], 'Actif'],
  [['attente', 'a valider', 'a prevoir'], 'En attente'],
  [['en cours', 'suivi'], 'En cours'],
  [['retard', 'impaye', 'arriere', 'echu'], 'Retard'],
  [['annule', 'rejete', 'suspendu', 'resilie'], 'Annulé'],
  [['paye', 'regle'], 'Payé'],
  [['valide', 'confirme', 'approuve'], 'Validé'],
];

/** Short status text of the narrow list. */
export function texteCourtStatut(valeur: Valeur): string {
  const brut = texteDe(valeur).trim();
  if (brut === '') return '—';
  const p = statutParticulier(brut.toLowerCase());
  if (p) return p.court;
  const v = sansAccents(brut);
  for (const [fragments, court] of TEXTES_COURTS) if (fragments.some((f) => v.includes(f))) return court;
  if (brut.length <= 12) return brut;
  const premier = brut.split(/[\s\-–—/]+/)[0] ?? '';
  return premier.length >= 4 && premier.length <= 12 ? premier : brut;
}

// ---------------------------------------------------------------------------
// Narrow list

/** The narrow list's columns: first column, other columns, an amount column, status last. */
export function colonnesEtroites(module: DefinitionModule): string[] {
  const colonnes = module.colonnes.length > 0 ? module.colonnes : module.champs.slice(0, 3).map((c) => c.cle);
  const premiere = colonnes[0];
  if (premiere === undefined) return [];
  const statut = colonnes.find((c) => champParCle(module, c)?.type === 'statut');
  const montant = colonnes.find((c) => c !== premiere && estMontant(champParCle(module, c)));
  const places = statut !== undefined && statut !== premiere ? 2 : 3;
  const choisies = [premiere];
  for (const c of colonnes) {
    if (choisies.length >= places) break;
    if (c === premiere || c === statut || c === montant) continue;
    choisies.push(c);
  }
  if (montant !== undefined) {
    if (choisies.length < places) choisies.push(montant);
    else if (choisies.length === 2) choisies[1] = montant;
  }
  if (statut !== undefined && statut !== premiere) choisies.push(statut);
  return choisies;
}

export type Alignement = 'gauche' | 'centre' | 'droite';

export function alignementColonne(champ: Champ | undefined): Alignement {
  if (!champ) return 'gauche';
  if (estMontant(champ) || champ.type === 'entier' || champ.type === 'decimal') return 'droite';
  if (champ.type === 'statut' || champ.type === 'date') return 'centre';
  return 'gauche';
}

const REGLES_ENTETE: [(l: string) => boolean, string][] = [
  [(l) => l.startsWith('statut'), 'Statut'],
  [(l) => l.startsWith('immatriculation'), 'Véhicule'],
  [(l) => ['numero', 'n°', 'reference', 'ref.'].some((p) => l.startsWith(p)), 'Réf.'],
  [(l) => l.startsWith('categorie'), 'Cat.'],
  [(l) => l.startsWith('conducteur'), 'Conducteur'],
  [(l) => l.startsWith('date'), 'Date'],
  [(l) => l.startsWith('montant reellement verse') || l.startsWith('verse'), 'Versé'],
  [(l) => l.startsWith('montant attendu') || l.startsWith('attendu'), 'Attendu'],
  [(l) => l.startsWith('reste a verser') || l.includes('arrier'), 'Arriéré'],
  [(l) => l.startsWith('solde'), 'Solde'],
  [(l) => l.startsWith('cout'), 'Coût'],
  [(l) => l.startsWith('montant') || l.startsWith('total'), 'Montant'],
  [(l) => l.startsWith('prix') || l.startsWith('valeur'), 'Prix'],
];

/** Short column header of the narrow list. */
export function enteteCourt(champ: Champ): string {
  const libelle = champ.libelle.replace(/\s*\([^)]*\)/g, '').replace(/\s+/g, ' ').trim();
  if (champ.type === 'statut') return 'Statut';
  const l = sansAccents(libelle);
  for (const [regle, court] of REGLES_ENTETE) if (regle(l)) return court;
  if (libelle.length <= 12) return libelle;
  const premier = libelle.split(' ')[0] ?? '';
  return premier.length >= 3 && premier.length <= 12 ? premier : libelle;
}

/** Footer sums of the amount columns, or null when no chosen column is an amount. */
export function totauxColonnes(
  module: DefinitionModule,
  colonnes: string[],
  fiches: Fiche[],
  devise: string,
): Record<string, string> | null {
  const montants = colonnesMontant(module, colonnes);
  if (montants.length === 0) return null;
  const totaux: Record<string, string> = {};
  for (const c of montants) totaux[c] = totalColonne(fiches, c, devise);
  return totaux;
}

function colonnesMontant(module: DefinitionModule, colonnes: string[]): string[] {
  return colonnes.filter((c) => estMontant(champParCle(module, c)));
}

function totalColonne(fiches: Fiche[], c: string, devise: string): string {
  let somme = 0;
  for (const f of fiches) {
    const v = f[c];
    const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN;
    if (Number.isFinite(n)) somme += n;
  }
  return formaterMontant(Math.round(somme * 100) / 100, devise);
}

/** Display text of a list cell: amounts formatted (empty counts 0), "—" shown as an empty cell. */
export function texteCellule(champ: Champ | undefined, valeur: Valeur, devise: string): string {
  if (!champ) return texteDe(valeur);
  if (estMontant(champ)) return formaterMontant(nombreDe(valeur), devise);
  const t = formaterValeurChamp(champ, valeur, devise);
  return t === '—' ? '' : t;
}

// ---------------------------------------------------------------------------
// Record sheet

export interface ElementFiche {
  champ: Champ;
  texte: string;
}

/**
 * Rows of the record sheet: a multi-line field or a value longer than 26 characters takes a whole
 * row; other values pair up; a value left alone before a whole row, or at the end, takes a whole row.
 */
export function lignesFiche(module: DefinitionModule, fiche: Fiche, devise: string): ElementFiche[][] {
  const lignes: ElementFiche[][] = [];
  let seul: ElementFiche | null = null;
  for (const champ of module.champs) {
    const e = { champ, texte: formaterValeurChamp(champ, fiche[champ.cle], devise) };
    if (champ.type === 'textarea' || e.texte.length > 26) {
      if (seul) lignes.push([seul]);
      seul = null;
      lignes.push([e]);
    } else if (seul) {
      lignes.push([seul, e]);
      seul = null;
    } else seul = e;
  }
  if (seul) lignes.push([seul]);
  return lignes;
}
