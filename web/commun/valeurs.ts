// Record values as text, safe for any value. Records can hold values typed elsewhere (a
// collaborator's device, an imported file): an object, an array or a symbol must never stop a
// list, a sort or a document — `String(v)` throws on `{ toString: 'x' }` and on symbols.

/** True for the values a record field may hold: text, finite number, boolean or null. */
export function estValeurScalaire(v: unknown): v is string | number | boolean | null {
  return v === null || typeof v === 'string' || typeof v === 'boolean' || (typeof v === 'number' && Number.isFinite(v));
}

/**
 * A value as text: text as is, numbers, booleans and big integers written out, empty for
 * null, undefined and anything else (objects, arrays, functions, symbols).
 */
export function texteValeur(v: unknown): string {
  switch (typeof v) {
    case 'string':
      return v;
    case 'number':
    case 'boolean':
    case 'bigint':
      return String(v);
    default:
      return '';
  }
}
