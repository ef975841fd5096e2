// Conventions shared by the module rules.
import type { Valeur } from './modele';

// The rounding rule lives with the display helpers, which round amounts the same way.
export { arrondi } from '../commun/nombres';

/** A value read as a number: missing or empty counts 0; numbers as stored; numeric text parsed. */
export function nombre(v: Valeur): number {
  if (typeof v === 'number') return Number.isFinite(v) ? v : 0;
  if (typeof v === 'string') {
    const t = v.trim();
    if (t === '') return 0;
    const n = Number(t);
    return Number.isFinite(n) ? n : 0;
  }
  if (typeof v === 'boolean') return v ? 1 : 0;
  return 0;
}

/** A value read as text: missing counts as empty. */
export function texte(v: Valeur): string {
  return v === null || v === undefined ? '' : String(v);
}
