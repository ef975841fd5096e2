// Version numbers "major.minor.patch", a leading "v" allowed.

/**
 * Reads the first three dot-separated parts as decimal integers: the digits a part begins with
 * ("3-rc1" is 3), 0 when it is missing or does not begin with a digit.
 */
export function partiesVersion(v: string): [number, number, number] {
  const parties = String(v ?? '')
    .trim()
    .replace(/^v/i, '')
    .split('.');
  const lire = (i: number): number => {
    const chiffres = /^\d+/.exec((parties[i] ?? '').trim());
    return chiffres ? Number(chiffres[0]) : 0;
  };
  return [lire(0), lire(1), lire(2)];
}

/** 1 when a is newer than b, -1 when older, 0 when equal on their first three parts. */
export function comparerVersions(a: string, b: string): 1 | 0 | -1 {
  const x = partiesVersion(a);
  const y = partiesVersion(b);
  for (let i = 0; i < 3; i++) {
    if (x[i]! > y[i]!) return 1;
    if (x[i]! < y[i]!) return -1;
  }
  return 0;
}
