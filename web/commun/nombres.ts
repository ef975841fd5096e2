// Number rules shared by the module formulas and the display helpers.

/** Nearest whole number, halves going up (2.5 -> 3, -2.5 -> -2). */
export function arrondi(n: number): number {
  // Math.round rounds halves toward +infinity without the float error of floor(n + 0.5)
  // (0.49999999999999994 + 0.5 is 1; odd integers above 2^52 gain one).
  const r = Math.round(n);
  return Object.is(r, -0) ? 0 : r;
}
