// Typed dates "JJ/MM/AAAA": mask, live check and full calendar check.

export type ResultatDate = { valide: true; iso: string } | { valide: false; erreur: string };
export type ControleSaisie = { valide: true } | { valide: false; erreur: string };

export const MESSAGE_FORMAT_DATE = 'Format attendu : JJ/MM/AAAA (ex. 20/11/2026).';
export const MESSAGE_JOUR = 'Le jour doit être compris entre 01 et 31.';
export const MESSAGE_MOIS = 'Le mois doit être compris entre 01 et 12.';
export const MESSAGE_ANNEE = "L'année doit être comprise entre 1900 et 2100.";
export const MESSAGE_DATE_OBLIGATOIRE = 'La date est obligatoire (format JJ/MM/AAAA).';

export function joursDansMois(annee: number, mois: number): number {
  return new Date(Date.UTC(annee, mois, 0)).getUTCDate();
}

const deux = (n: number) => String(n).padStart(2, '0');

/** Full check of a typed date; valid dates come back as year-month-day text. */
export function validerDate(texte: string): ResultatDate {
  const t = texte.trim();
  const m = /^(\d{2})\/(\d{2})\/(\d{4})$/.exec(t);
  if (!m) return { valide: false, erreur: MESSAGE_FORMAT_DATE };
  const jour = Number(m[1]);
  const mois = Number(m[2]);
  const annee = Number(m[3]);
  if (mois < 1 || mois > 12) return { valide: false, erreur: MESSAGE_MOIS };
  if (annee < 1900 || annee > 2100) return { valide: false, erreur: MESSAGE_ANNEE };
  if (jour < 1 || jour > joursDansMois(annee, mois)) {
    return { valide: false, erreur: `La date ${t} n'existe pas dans le calendrier.` };
  }
  return { valide: true, iso: `${m[3]}-${m[2]}-${m[1]}` };
}

/** Mask applied on every keystroke: a pasted year-month-day date, or digits with slashes. */
export function masquerDate(saisie: string): string {
  const iso = /^(\d{4})-(\d{2})-(\d{2})/.exec(saisie);
  if (iso) return `${iso[3]}/${iso[2]}/${iso[1]}`;
  const c = saisie.replace(/\D/g, '').slice(0, 8);
  if (c.length <= 2) return c;
  if (c.length <= 4) return c.slice(0, 2) + '/' + c.slice(2);
  return c.slice(0, 2) + '/' + c.slice(2, 4) + '/' + c.slice(4);
}

/** Live check after a keystroke: partial dates pass as long as what is typed can still be right. */
export function controlerSaisieDate(masque: string, obligatoire: boolean): ControleSaisie {
  if (masque === '') return obligatoire ? { valide: false, erreur: MESSAGE_DATE_OBLIGATOIRE } : { valide: true };
  const c = masque.replace(/\D/g, '');
  if (c.length >= 2) {
    const jour = Number(c.slice(0, 2));
    if (jour < 1 || jour > 31) return { valide: false, erreur: MESSAGE_JOUR };
  }
  if (c.length >= 4) {
    const mois = Number(c.slice(2, 4));
    if (mois < 1 || mois > 12) return { valide: false, erreur: MESSAGE_MOIS };
  }
  if (masque.length === 10) {
    const r = validerDate(masque);
    return r.valide ? { valide: true } : r;
  }
  return { valide: true };
}

/** Check on leaving the box. */
export function controlerSortieDate(texte: string, obligatoire: boolean): ControleSaisie {
  if (texte.trim() === '') return obligatoire ? { valide: false, erreur: MESSAGE_DATE_OBLIGATOIRE } : { valide: true };
  const r = validerDate(texte);
  return r.valide ? { valide: true } : r;
}

/** Part of "JJ/MM/AAAA" under the cursor: [start, end) of the day, month or year. */
export function partieSousCurseur(position: number): [number, number] {
  if (position <= 2) return [0, 2];
  if (position <= 5) return [3, 5];
  return [6, 10];
}

/** "JJ/MM/AAAA" of a day. */
export function formaterJour(annee: number, mois: number, jour: number): string {
  return `${deux(jour)}/${deux(mois)}/${String(annee).padStart(4, '0')}`;
}
