// What the working layout offers besides its own bars and dashboard. A new screen is added to
// ECRANS (its key and bar settings are in shell/registre.ts); dashboard tools and cards go to
// ACCUEIL and tasks the shell runs at an interval (team-server pull, collaborator sync, update
// reminder…) to TACHES_PERIODIQUES, dialogs over every screen to COUCHES. App hands them to the
// shell.
import type { EcransDisponibles } from './shell/contexte';
import type { CouchesCoquille, ExtensionsAccueil, TachePeriodique } from './shell/extensions';
import { EcranJournal } from './shell/EcranJournal';
import { EcranModuleCoquille } from './module/EcranModuleCoquille';
import { COUCHES_DONNEES, OutilsDonnees } from './donnees';

export const ECRANS: EcransDisponibles = {
  module: EcranModuleCoquille,
  journal: EcranJournal,
};

// Backup and package buttons: on the dashboard until the settings screen carries them.
export const ACCUEIL: ExtensionsAccueil = { outils: [OutilsDonnees], cartes: [] };

/** Dialogs over every screen: backups and synchronisation conflicts. */
export const COUCHES: CouchesCoquille = COUCHES_DONNEES;

export const TACHES_PERIODIQUES: readonly TachePeriodique[] = [];
