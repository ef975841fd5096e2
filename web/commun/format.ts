// Display rules shared by screens, lists, summaries and documents: amounts, field values,
// French number words and dates.
import type { Indicateur } from '../modules/modele';
import { arrondi } from './nombres';

const TIRET = '—';

/** A field as the display rules see it. */
export interface ChampAffiche {
  cle: string;
  libelle?: string;
  type: string;
}

// ---------------------------------------------------------------------------
// Reading numbers

const NOMBRE_DECIMAL = /^[+-]?(?:\d+(?:\.\d*)?|\.\d+)(?:e[+-]?\d+)?$/i;

/** Plain decimal text or a number; anything else gives NaN. */
function lireNombre(v: unknown): number {
  if (typeof v === 'number') return v;
  if (typeof v !== 'string') return NaN;
  const t = v.trim();
  return NOMBRE_DECIMAL.test(t) ? Number(t) : NaN;
}

/** Reading of a typed or stored value: spaces of every kind dropped, first comma as the decimal point. */
function lireSaisie(v: unknown): number {
  if (typeof v === 'number') return v;
  if (typeof v !== 'string') return NaN;
  return lireNombre(v.replace(/[ \u00a0\u202f]/g, '').replace(',', '.'));
}

/** Digits of a whole number, grouped by three with ordinary spaces. */
function grouperEntier(n: number): string {
  const chiffres = BigInt(Math.abs(n)).toString();
  const groupes = chiffres.replace(/\B(?=(\d{3})+(?!\d))/g, ' ');
  return n < 0 ? '-' + groupes : groupes;
}

const formatsFrancais = new Map<number, Intl.NumberFormat>();

/**
 * French notation: decimal comma, at most `decimales` decimals (halves away from zero),
 * groups of three separated by an ordinary space.
 */
function notationFrancaise(n: number, decimales: number): string {
  let f = formatsFrancais.get(decimales);
  if (!f) {
    f = new Intl.NumberFormat('fr-FR', {
      maximumFractionDigits: decimales,
      minimumFractionDigits: 0,
      signDisplay: 'negative',
    });
    formatsFrancais.set(decimales, f);
  }
  // The locale's group separator is a no-break or narrow no-break space depending on the engine.
  return f.format(n).replace(/[\u00a0\u202f]/g, ' ');
}

// ---------------------------------------------------------------------------
// Amounts and field recognition

/** Amount text: whole number (halves up), ordinary-space groups, then the currency label. */
export function formaterMontant(valeur: unknown, devise = 'FCFA'): string {
  const n = lireNombre(valeur);
  const r = Number.isFinite(n) ? arrondi(n) : 0;
  return grouperEntier(r) + ' ' + devise;
}

const CLES_NON_MONTANT = [
  'pct', 'pourcent', 'taux', 'nb_', 'nombre_', 'quantite', 'qte', 'duree', 'mois', 'jour',
  'heure', 'age', 'note', 'score', 'km', 'kilometr', 'annee',
];

const CLES_MONTANT = [
  'montant', 'solde', 'total', 'verse', 'attendu', 'arriere', 'avance', 'cout', 'prix', 'valeur',
  'recette', 'charge', 'benefice', 'marge', 'reste', 'acompte', 'tarif', 'frais', 'cotisation',
  'offrande', 'dime', 'loyer', 'salaire', 'caution', 'plafond', 'contrib', 'part_proprietaire',
  'part_conducteur', 'part_chauffeur', 'part_controleur', 'penalite', 'amende',
];

/** Whether a field holds an amount of the organisation's currency. */
export function estChampMontant(cle: string, type: string): boolean {
  if (type === 'montant') return true;
  const k = cle.toLowerCase();
  if (CLES_NON_MONTANT.some((m) => k.includes(m))) return false;
  if (type === 'calcule' || type === 'entier' || type === 'decimal') {
    return CLES_MONTANT.some((m) => k.includes(m));
  }
  return false;
}

/** `mot` standing alone: not touching a letter or digit (underscores separate words in keys). */
function contientMot(texte: string, mot: string): boolean {
  return new RegExp(`(?<![\\p{L}\\p{N}])${mot}(?![\\p{L}\\p{N}])`, 'iu').test(texte);
}

export function estChampKilometrage(cle: string, libelle = ''): boolean {
  const k = cle.toLowerCase();
  if (['tarif', 'prix', 'cout', 'montant'].some((m) => k.includes(m))) return false;
  const t = (cle + ' ' + libelle).toLowerCase();
  return t.includes('kilometr') || contientMot(t, 'km');
}

export function estChampPourcentage(cle: string, libelle = ''): boolean {
  if (cle.toLowerCase().includes('montant')) return false;
  const t = (cle + ' ' + libelle).toLowerCase().trim();
  return (
    t.includes('_pct') ||
    contientMot(t, 'pct') ||
    t.includes('pourcent') ||
    t.startsWith('%') ||
    t.endsWith('(%)') ||
    t.endsWith('()')
  );
}

/** Display text of a field value. */
export function formaterValeurChamp(champ: ChampAffiche, valeur: unknown, devise = 'FCFA'): string {
  const { cle, type } = champ;
  const libelle = champ.libelle ?? '';
  if (estChampMontant(cle, type)) {
    const n = lireSaisie(valeur);
    return formaterMontant(Number.isFinite(n) ? n : 0, devise);
  }
  const brut = valeur === null || valeur === undefined ? '' : String(valeur).trim();
  if (brut === '') return TIRET;
  const n = lireSaisie(valeur);
  const fini = Number.isFinite(n);
  if (fini && estChampKilometrage(cle, libelle)) return grouperEntier(arrondi(n)) + ' km';
  if (fini && (type === 'decimal' || type === 'entier') && estChampPourcentage(cle, libelle)) {
    return notationFrancaise(n, 2) + ' %';
  }
  if (fini && type === 'decimal') return notationFrancaise(n, 2);
  if (fini && type === 'entier') return notationFrancaise(n, 0);
  return brut;
}

/** Display text of a key figure. */
export function formaterIndicateur(
  indicateur: Pick<Indicateur, 'estMontant' | 'unite'>,
  valeur: number,
  devise = 'FCFA',
): string {
  if (indicateur.estMontant) return formaterMontant(valeur, devise);
  const nombreTexte = Number.isFinite(valeur) ? String(valeur) : '0';
  return indicateur.unite ? nombreTexte + ' ' + indicateur.unite : nombreTexte;
}

// ---------------------------------------------------------------------------
// Number words

const UNITES = [
  'zéro', 'un', 'deux', 'trois', 'quatre', 'cinq', 'six', 'sept', 'huit', 'neuf', 'dix',
  'onze', 'douze', 'treize', 'quatorze', 'quinze', 'seize', 'dix-sept', 'dix-huit', 'dix-neuf',
];
const DIZAINES = [
  '', '', 'vingt', 'trente', 'quarante', 'cinquante', 'soixante', 'soixante', 'quatre-vingt',
  'quatre-vingt',
];

/** 0..99; `final` when nothing follows that could take the plural. */
function moinsDeCent(n: number, final: boolean): string {
  if (n < 20) return UNITES[n]!;
  const d = Math.floor(n / 10);
  const u = n % 10;
  const dizaine = DIZAINES[d]!;
  if (d === 7 || d === 9) return n === 71 ? 'soixante et onze' : dizaine + '-' + UNITES[10 + u];
  if (d === 8) return u === 0 ? (final ? 'quatre-vingts' : 'quatre-vingt') : 'quatre-vingt-' + UNITES[u];
  if (u === 0) return dizaine;
  if (u === 1) return dizaine + ' et un';
  return dizaine + '-' + UNITES[u];
}

/** 0..999. */
function moinsDeMille(n: number, final: boolean): string {
  const c = Math.floor(n / 100);
  const reste = n % 100;
  if (c === 0) return moinsDeCent(reste, final);
  const centaine = c === 1 ? 'cent' : UNITES[c] + ' cent' + (reste === 0 && final ? 's' : '');
  return reste === 0 ? centaine : centaine + ' ' + moinsDeCent(reste, final);
}

const MILLIARD = 1_000_000_000n;
const MILLION = 1_000_000n;
const MILLE = 1_000n;

/** Count of a group (below 1000 for millions and thousands; any size for milliards). */
function compte(n: bigint, final: boolean): string {
  return n < MILLE ? moinsDeMille(Number(n), final) : entierEnLettres(n);
}

/** Positive whole number. From 10^12 the milliards are counted with the same rule (mille milliards). */
function entierEnLettres(n: bigint): string {
  if (n === 0n) return UNITES[0]!;
  const milliards = n / MILLIARD;
  const millions = (n % MILLIARD) / MILLION;
  const milliers = (n % MILLION) / MILLE;
  const reste = n % MILLE;
  const parties: string[] = [];
  if (milliards > 0n) parties.push(compte(milliards, true) + (milliards > 1n ? ' milliards' : ' milliard'));
  if (millions > 0n) parties.push(compte(millions, true) + (millions > 1n ? ' millions' : ' million'));
  if (milliers === 1n) parties.push('mille');
  else if (milliers > 0n) parties.push(compte(milliers, false) + ' mille');
  if (reste > 0n) parties.push(moinsDeMille(Number(reste), true));
  return parties.join(' ');
}

/** French words of a whole number (truncated); "moins " in front of a negative one. */
export function nombreEnLettres(nombre: number): string {
  if (!Number.isFinite(nombre)) return UNITES[0]!;
  const entier = Math.trunc(Math.abs(nombre));
  const mots = entierEnLettres(BigInt(entier));
  return nombre < 0 && entier > 0 ? 'moins ' + mots : mots;
}

/** Currency in words. */
export function libelleDevise(devise: string, pluriel = true): string {
  switch ((devise ?? '').trim().toUpperCase()) {
    case 'CDF':
      return pluriel ? 'francs congolais' : 'franc congolais';
    case 'EUR':
    case '€':
      return pluriel ? 'euros' : 'euro';
    case 'USD':
    case '$':
      return pluriel ? 'dollars américains' : 'dollar américain';
    default:
      return pluriel ? 'francs CFA' : 'franc CFA';
  }
}

/** Capitalised amount in words with its currency, e.g. "Trente-deux mille cinq cents francs CFA". */
export function montantEnLettres(montant: unknown, devise = 'FCFA'): string {
  const n = lireNombre(montant);
  const r = Number.isFinite(n) ? arrondi(n) : 0;
  const texte = nombreEnLettres(r) + ' ' + libelleDevise(devise, Math.abs(r) > 1);
  return texte.charAt(0).toUpperCase() + texte.slice(1);
}

// ---------------------------------------------------------------------------
// Dates

const deux = (n: number) => String(n).padStart(2, '0');

/** The device's local date as DD/MM/YYYY. */
export function dateDuJour(maintenant: Date = new Date()): string {
  return `${deux(maintenant.getDate())}/${deux(maintenant.getMonth() + 1)}/${String(maintenant.getFullYear()).padStart(4, '0')}`;
}

/** "YYYY-MM-DD…" → "DD/MM/YYYY"; any other text unchanged. */
export function dateIsoVersAffichage(texte: string): string {
  const m = /^([0-9]{4})-([0-9]{2})-([0-9]{2})/.exec(texte.trim());
  return m ? `${m[3]}/${m[2]}/${m[1]}` : texte;
}
