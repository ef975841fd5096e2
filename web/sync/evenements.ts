// The window event sent after records were written outside the module screens (restore, package
// import, conflict resolution), so that open lists read their records again.

export const EVT_DONNEES_MODIFIEES = 'talmek-donnees-modifiees';

/** What changed, when it is one record (a resolved conflict); absent for whole-data writes. */
export interface DetailDonneesModifiees {
  table?: string;
  id?: string;
}

export function annoncerDonneesModifiees(detail: DetailDonneesModifiees = {}): void {
  if (typeof window !== 'undefined') window.dispatchEvent(new CustomEvent<DetailDonneesModifiees>(EVT_DONNEES_MODIFIEES, { detail }));
}
