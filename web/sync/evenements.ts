// The window event sent after records were written outside the module screens (restore, package
// import, conflict resolution), so that open lists reload.

export const EVT_DONNEES_MODIFIEES = 'talmek-donnees-modifiees';

export function annoncerDonneesModifiees(): void {
  if (typeof window !== 'undefined') window.dispatchEvent(new Event(EVT_DONNEES_MODIFIEES));
}
