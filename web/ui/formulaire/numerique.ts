// Numeric boxes: what a keystroke gives, and what the box shows without the focus.
import { texteValeur } from '../../commun/valeurs';

export type TypeNumerique = 'entier' | 'decimal' | 'montant';

/** The typed text cleaned by the typing rules (still text, before reading it as a number). */
export function nettoyerSaisieNumerique(texte: string, type: TypeNumerique): string {
  const t = texte.replace(/\s/g, '').replace(',', '.');
  return type === 'decimal' ? t.replace(/[^\d.-]/g, '') : t.replace(/[^\d-]/g, '');
}

/** The value of a typed text: a finite number, or empty text. */
export function lireSaisieNumerique(texte: string, type: TypeNumerique): number | '' {
  const t = nettoyerSaisieNumerique(texte, type);
  if (t === '' || t === '-' || t === '.' || t === '-.') return '';
  const n = Number(t);
  return Number.isFinite(n) ? n : '';
}

const grouper = (chiffres: string) => chiffres.replace(/\B(?=(\d{3})+(?!\d))/g, ' ');

/** Display of a numeric value while its box does not have the focus. */
export function afficherNombre(valeur: unknown, type: TypeNumerique): string {
  const brut = texteValeur(valeur);
  if (brut.trim() === '') return '';
  const n = typeof valeur === 'number' ? valeur : Number(brut.trim());
  if (!Number.isFinite(n)) return brut;
  if (type === 'decimal') {
    const arrondi = Math.round(Math.abs(n) * 10_000) / 10_000;
    const [entier, decimales] = arrondi.toFixed(4).split('.');
    const fraction = decimales.replace(/0+$/, '');
    const signe = n < 0 && arrondi !== 0 ? '-' : '';
    return signe + grouper(entier) + (fraction ? ',' + fraction : '');
  }
  const entier = Math.trunc(n);
  const signe = entier < 0 ? '-' : '';
  // Digits, never an exponent: from 10^21 on, String() would write 1.2e+22.
  return signe + grouper(BigInt(Math.abs(entier)).toString());
}

/** Display while the box has the focus: the plain value. */
export function valeurSimple(valeur: unknown): string {
  return texteValeur(valeur);
}

/**
 * Where a caret at `position` in the shown text falls in the plain text: after the same number of
 * characters, the group spaces left out; the end stays the end.
 */
export function positionSimple(affiche: string, simple: string, position: number): number {
  if (affiche === simple) return Math.min(position, simple.length);
  if (position >= affiche.length) return simple.length;
  return Math.min(affiche.slice(0, position).replace(/\s/g, '').length, simple.length);
}
