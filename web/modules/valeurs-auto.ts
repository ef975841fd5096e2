// Initial-value helpers for generated references; each call reads the clock anew.

function quatreDerniers(ms: number): string {
  return String(ms).slice(-4).padStart(4, '0');
}

/** prefixe + "-" + last four digits of the current time in milliseconds: "VEH-7042". */
export function referenceHorodatee(prefixe: string): string {
  return `${prefixe}-${quatreDerniers(Date.now())}`;
}

/** prefixe + "-" + current year + "-" + last four digits of the current time in milliseconds: "CTR-2027-7042". */
export function referenceAnnuelle(prefixe: string): string {
  const ms = Date.now();
  const annee = String(new Date(ms).getFullYear()).padStart(4, '0');
  return `${prefixe}-${annee}-${quatreDerniers(ms)}`;
}

/**
 * `reference`, or when it is already in `prises` the next one not taken, counting on its last four
 * digits (9999 is followed by 0000); the reference returned is added to `prises`. A reference
 * that does not end in four digits, or whose every variant is taken, is returned as it is.
 */
export function referenceLibre(reference: string, prises: Set<string>): string {
  const m = /^(.*)(\d{4})$/.exec(reference);
  let libre = reference;
  if (m && prises.has(reference)) {
    for (let i = 1; i < 10_000; i++) {
      const essai = m[1]! + String((Number(m[2]) + i) % 10_000).padStart(4, '0');
      if (!prises.has(essai)) {
        libre = essai;
        break;
      }
    }
  }
  prises.add(libre);
  return libre;
}
