// Calendar days as whole numbers (days since 01/01/1970), so that periods, weeks and months are
// compared and counted without Date objects. Entered dates are "JJ/MM/AAAA" texts.

/** A day: whole number of days since 01/01/1970. */
export type Jour = number;

const MS_JOUR = 86_400_000;

function joursDepuisEpoque(annee: number, mois: number, jour: number): Jour {
  // Days from the civil date (proleptic Gregorian calendar), without a Date object.
  const a = mois <= 2 ? annee - 1 : annee;
  const ere = Math.floor(a / 400);
  const ae = a - ere * 400;
  const ja = Math.floor((153 * (mois + (mois > 2 ? -3 : 9)) + 2) / 5) + jour - 1;
  return ere * 146_097 + ae * 365 + Math.floor(ae / 4) - Math.floor(ae / 100) + ja - 719_468;
}

function bissextile(annee: number): boolean {
  return (annee % 4 === 0 && annee % 100 !== 0) || annee % 400 === 0;
}

const LONGUEURS_MOIS = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];

function joursDansMois(annee: number, mois: number): number {
  return mois === 2 && bissextile(annee) ? 29 : LONGUEURS_MOIS[mois - 1]!;
}

function lireJour(t: string): Jour | null {
  if (t.charCodeAt(2) !== 47 || t.charCodeAt(5) !== 47) return null;
  let v = 0;
  const chiffres = [0, 0, 0, 0, 0, 0, 0, 0];
  let k = 0;
  for (const i of [0, 1, 3, 4, 6, 7, 8, 9]) {
    v = t.charCodeAt(i) - 48;
    if (v < 0 || v > 9) return null;
    chiffres[k++] = v;
  }
  const jour = chiffres[0]! * 10 + chiffres[1]!;
  const mois = chiffres[2]! * 10 + chiffres[3]!;
  const annee = chiffres[4]! * 1000 + chiffres[5]! * 100 + chiffres[6]! * 10 + chiffres[7]!;
  if (mois < 1 || mois > 12 || annee < 1900 || annee > 2100 || jour < 1 || jour > joursDansMois(annee, mois)) return null;
  return joursDepuisEpoque(annee, mois, jour);
}

// Records repeat the same few thousand dates: each text is read once.
const dejaLus = new Map<string, Jour | null>();

/**
 * The day of a "JJ/MM/AAAA" text (surrounding spaces allowed), or null when the text is not a
 * real calendar date between 1900 and 2100.
 */
export function jourDeTexte(v: unknown): Jour | null {
  if (typeof v !== 'string') return null;
  const connu = dejaLus.get(v);
  if (connu !== undefined) return connu;
  const t = v.length === 10 ? v : v.trim();
  const j = t.length === 10 ? lireJour(t) : null;
  if (dejaLus.size >= 50_000) dejaLus.clear();
  dejaLus.set(v, j);
  return j;
}

/** Year, month (1–12) and day of month of a day. */
export function partiesJour(j: Jour): { annee: number; mois: number; jour: number } {
  const d = new Date(j * MS_JOUR);
  return { annee: d.getUTCFullYear(), mois: d.getUTCMonth() + 1, jour: d.getUTCDate() };
}

const deux = (n: number) => String(n).padStart(2, '0');

/** "JJ/MM/AAAA" of a day. */
export function texteDeJour(j: Jour): string {
  const p = partiesJour(j);
  return `${deux(p.jour)}/${deux(p.mois)}/${String(p.annee).padStart(4, '0')}`;
}

/** The device's local calendar day of an instant. */
export function jourLocal(maintenant: Date = new Date()): Jour {
  return joursDepuisEpoque(maintenant.getFullYear(), maintenant.getMonth() + 1, maintenant.getDate());
}

/** The local calendar day of an ISO instant text, or null. */
export function jourDeInstant(iso: unknown): Jour | null {
  if (typeof iso !== 'string' || iso === '') return null;
  const d = new Date(iso);
  return Number.isNaN(d.getTime()) ? null : jourLocal(d);
}

/** Day of the week, Monday 0 … Sunday 6 (01/01/1970 was a Thursday). */
export function jourSemaine(j: Jour): number {
  return (((j + 3) % 7) + 7) % 7;
}

/** The Monday of the week holding the day. */
export function debutSemaine(j: Jour): Jour {
  return j - jourSemaine(j);
}

/** First day of the day's month. */
export function debutMois(j: Jour): Jour {
  const p = partiesJour(j);
  return joursDepuisEpoque(p.annee, p.mois, 1);
}

/** Last day of the day's month. */
export function finMois(j: Jour): Jour {
  const p = partiesJour(j);
  return joursDepuisEpoque(p.annee, p.mois, joursDansMois(p.annee, p.mois));
}

/** The same day of the month `n` months later (clamped to the month's length). */
export function ajouterMois(j: Jour, n: number): Jour {
  const p = partiesJour(j);
  const m = p.mois - 1 + n;
  const annee = p.annee + Math.floor(m / 12);
  const mois = (((m % 12) + 12) % 12) + 1;
  return joursDepuisEpoque(annee, mois, Math.min(p.jour, joursDansMois(annee, mois)));
}

/** ISO 8601 week number of a day. */
export function numeroSemaine(j: Jour): number {
  const jeudi = debutSemaine(j) + 3;
  const { annee } = partiesJour(jeudi);
  return Math.floor((jeudi - joursDepuisEpoque(annee, 1, 1)) / 7) + 1;
}

const NOMS_JOURS = ['lundi', 'mardi', 'mercredi', 'jeudi', 'vendredi', 'samedi', 'dimanche'];

/** Weekday index (Monday 0) of a French weekday name, case and accents ignored; -1 otherwise. */
export function indexJourNomme(texte: string): number {
  return NOMS_JOURS.indexOf(sansAccents(texte).trim());
}

const MOTIFS_JOURS = NOMS_JOURS.map((nom) => new RegExp(`(^|[^a-z])${nom}([^a-z]|$)`));
const joursLus = new Map<string, ReadonlySet<number>>();

/** Weekdays (Monday 0) named anywhere in a text such as "Samedi et Dimanche". */
export function joursNommes(texte: unknown): ReadonlySet<number> {
  const brut = typeof texte === 'string' ? texte : '';
  const connu = joursLus.get(brut);
  if (connu) return connu;
  const t = sansAccents(brut);
  const jours = new Set<number>();
  MOTIFS_JOURS.forEach((motif, i) => {
    if (motif.test(t)) jours.add(i);
  });
  if (joursLus.size >= 1_000) joursLus.clear();
  joursLus.set(brut, jours);
  return jours;
}

/** Lower case without combining accents. */
export function sansAccents(t: string): string {
  return t.normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase();
}
