// Small aggregation helpers for module indicators.
import type { Fiche } from './modele';

/** Number of records for which the test holds. */
export function compter(fiches: Fiche[], test: (f: Fiche) => boolean): number {
  let n = 0;
  for (const f of fiches) if (test(f)) n += 1;
  return n;
}

/** Sum of a per-record number over the records (optionally only those passing the test). */
export function sommer(
  fiches: Fiche[],
  valeur: (f: Fiche) => number,
  test: (f: Fiche) => boolean = () => true,
): number {
  let s = 0;
  for (const f of fiches) if (test(f)) s += valeur(f);
  return s;
}
