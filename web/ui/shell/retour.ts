// Back handling: the first applicable step runs, then the handler stops.

export const EVT_RETOUR = 'talmek-back';
export const EVT_RETOUR_VISIONNEUSE = 'talmek-back-viewer';
export const EVT_RETOUR_CALENDRIER = 'talmek-back-cal';
export const EVT_RETOUR_MODULE = 'talmek-back-module';

/** The back action of every "Retour" button of the shell. */
export function demanderRetour(cible: Window = window): void {
  cible.dispatchEvent(new Event(EVT_RETOUR));
}

/** Raises a cancelable event; true when a listener handled it (cancelled it). */
export function leverEvenement(nom: string, cible: Window = window): boolean {
  const e = new Event(nom, { cancelable: true });
  return !cible.dispatchEvent(e);
}

export interface EtatRetour {
  visionneuseCoquilleOuverte: boolean;
  /** A calendar popover of a form is open (it marks itself in the page). */
  calendrierOuvert: boolean;
  gardeOuverte: boolean;
  sauvegardeOuverte: boolean;
  conflitsEnAttente: boolean;
  menuOuvert: boolean;
}

export interface ActionsRetour {
  fermerVisionneuseCoquille(): void;
  fermerGarde(): void;
  fermerSauvegarde(): void;
  viderConflits(): void;
  fermerMenus(): void;
  /** Pops the history and goes there; false when there is nowhere to go. */
  depilerHistorique(): boolean;
}

export type EtapeRetour =
  | 'visionneuse-coquille'
  | 'visionneuse'
  | 'calendrier'
  | 'garde'
  | 'sauvegarde'
  | 'conflits'
  | 'menu'
  | 'module'
  | 'historique'
  | 'aucune';

export function traiterRetour(etat: EtatRetour, actions: ActionsRetour, cible: Window = window): EtapeRetour {
  if (etat.visionneuseCoquilleOuverte) {
    actions.fermerVisionneuseCoquille();
    return 'visionneuse-coquille';
  }
  if (leverEvenement(EVT_RETOUR_VISIONNEUSE, cible)) return 'visionneuse';
  if (etat.calendrierOuvert) {
    cible.dispatchEvent(new Event(EVT_RETOUR_CALENDRIER));
    return 'calendrier';
  }
  if (etat.gardeOuverte) {
    actions.fermerGarde();
    return 'garde';
  }
  if (etat.sauvegardeOuverte) {
    actions.fermerSauvegarde();
    return 'sauvegarde';
  }
  if (etat.conflitsEnAttente) {
    actions.viderConflits();
    return 'conflits';
  }
  if (etat.menuOuvert) {
    actions.fermerMenus();
    return 'menu';
  }
  if (leverEvenement(EVT_RETOUR_MODULE, cible)) return 'module';
  return actions.depilerHistorique() ? 'historique' : 'aucune';
}
