// Opening one record's sheet from elsewhere (a dashboard alert, a line of another record's sheet):
// the request waits until the module screen of that module has its records, then opens the sheet.

export const EVT_OUVRIR_FICHE = 'talmek-ouvrir-fiche';

let demande: { moduleId: string; id: string } | null = null;

/** Asks the module screen of `moduleId` to open the record `id`; the caller then opens the module. */
export function demanderOuvertureFiche(moduleId: string, id: string): void {
  demande = { moduleId, id };
  if (typeof window !== 'undefined') window.dispatchEvent(new Event(EVT_OUVRIR_FICHE));
}

/** The record id waiting to be opened in this module, if any (the request is then dropped). */
export function prendreDemandeOuverture(moduleId: string, ids: (id: string) => boolean): string | null {
  if (!demande || demande.moduleId !== moduleId || !ids(demande.id)) return null;
  const id = demande.id;
  demande = null;
  return id;
}
