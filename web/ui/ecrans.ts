// What the working layout offers besides its own bars and dashboard. A new screen is added to
// ECRANS (its key and bar settings are in shell/registre.ts); dashboard tools and cards go to
// ACCUEIL and tasks the shell runs at an interval (team-server pull, collaborator sync, update
// reminder…) to TACHES_PERIODIQUES, dialogs over every screen to COUCHES. App hands them to the
// shell.
import { h } from 'preact';
import { evaluerRappelMaj } from '../settings/rappels';
import type { EcransDisponibles } from './shell/contexte';
import type { CouchesCoquille, ExtensionsAccueil, TachePeriodique } from './shell/extensions';
import { EcranJournal } from './shell/EcranJournal';
import { EcranModuleCoquille } from './module/EcranModuleCoquille';
import { EcranFormation } from './formation/EcranFormation';
import { COUCHES_DONNEES, OutilsDonnees } from './donnees';
import { EcranParametres } from './parametres/EcranParametres';
import { CarteVersionInstallee } from './aide/CarteVersionInstallee';
import { EcranAide } from './aide/EcranAide';
import { EcranAPropos } from './aide/EcranAPropos';
import { EcranMisesAJour } from './aide/EcranMisesAJour';

// The settings screen carries the backup and synchronisation package buttons among its tools.
function Parametres() {
  return h(EcranParametres, { outilsSauvegarde: [OutilsDonnees] });
}

function MisesAJour() {
  return h(EcranMisesAJour, { options: {} });
}

export const ECRANS: EcransDisponibles = {
  module: EcranModuleCoquille,
  journal: EcranJournal,
  parametres: Parametres,
  mises_a_jour: MisesAJour,
  formation: EcranFormation,
  aide: EcranAide,
  apropos: EcranAPropos,
};

export const ACCUEIL: ExtensionsAccueil = { outils: [], cartes: [], avis: [CarteVersionInstallee] };

/** Dialogs over every screen: backups and synchronisation conflicts. */
export const COUCHES: CouchesCoquille = COUCHES_DONNEES;

export const TACHES_PERIODIQUES: readonly TachePeriodique[] = [
  // The update reminder's dot: at start-up, then every minute, on the main device only.
  { nom: 'rappel-mises-a-jour', intervalleMs: 60_000, auDemarrage: true, active: (c) => !c.collaborateur, executer: () => evaluerRappelMaj() },
];
