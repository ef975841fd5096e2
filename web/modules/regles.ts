// Conventions shared by the module rules.
import type { Valeur } from './modele';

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

/** Nearest whole number, halves going up (2.5 -> 3, -2.5 -> -2). */
export function arrondi(n: number): number {
  // Math.round rounds halves toward +infinity without the float error of floor(n + 0.5)
  // (0.49999999999999994 + 0.5 is 1; odd integers above 2^52 gain one).
  const r = Math.round(n);
  return Object.is(r, -0) ? 0 : r;
}

/** A value read as text: missing counts as empty. */
export function texte(v: Valeur): string {
  return v === null || v === undefined ? '' : String(v);
}
