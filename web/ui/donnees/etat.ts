// The backup dialog's request: opened by the entry buttons (wherever they are), shown by the
// shell's layer, closed by its buttons or the back action.

export type ModeSauvegarde = 'export' | 'restauration';

export interface DemandeSauvegarde {
  mode: ModeSauvegarde;
  /** The chosen file, in restore mode. */
  fichier?: Blob;
  /** Shows the outcome where the entry buttons are. */
  surMessage?(texte: string): void;
}

let demande: DemandeSauvegarde | null = null;
let occupe = false;
const abonnes = new Set<(d: DemandeSauvegarde | null) => void>();

function annoncer(): void {
  for (const f of abonnes) f(demande);
}

export function ouvrirDialogueSauvegarde(d: DemandeSauvegarde): void {
  if (occupe) return;
  demande = d;
  annoncer();
}

/** Closes the dialog, unless an export or a restore is running (it stays open until it ends). */
export function fermerDialogueSauvegarde(): void {
  if (occupe || !demande) return;
  demande = null;
  annoncer();
}

export function dialogueSauvegarde(): DemandeSauvegarde | null {
  return demande;
}

/** Set by the dialog while it works. */
export function signalerTravailSauvegarde(enCours: boolean): void {
  occupe = enCours;
}

export function ecouterDialogueSauvegarde(f: (d: DemandeSauvegarde | null) => void): () => void {
  abonnes.add(f);
  return () => abonnes.delete(f);
}
