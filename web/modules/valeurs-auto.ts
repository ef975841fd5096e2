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
