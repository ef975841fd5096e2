// What the working layout offers besides its own bars and dashboard. A new screen is added to
// ECRANS (its key and bar settings are in shell/registre.ts); dashboard tools and cards go to
// ACCUEIL and tasks the shell runs at an interval (team-server pull, collaborator sync, update
// reminder…) to TACHES_PERIODIQUES. App hands all three to the shell.
import type { ComponentType } from 'preact';
import { h } from 'preact';
import { evaluerRappelMaj } from '../settings/rappels';
import type { EcransDisponibles } from './shell/contexte';
import type { ExtensionsAccueil, TachePeriodique } from './shell/extensions';
import { EcranJournal } from './shell/EcranJournal';
import { EcranModuleCoquille } from './module/EcranModuleCoquille';
import { EcranParametres } from './parametres/EcranParametres';
import { CarteVersionInstallee } from './aide/CarteVersionInstallee';
import { EcranAide } from './aide/EcranAide';
import { EcranAPropos } from './aide/EcranAPropos';
import { EcranMisesAJour } from './aide/EcranMisesAJour';

/**
 * Slot of the settings screen's backup tools (encrypted backup export and restore): the
 * components listed here show among its tools. Empty until the backup buttons exist.
 */
export const OUTILS_SAUVEGARDE_PARAMETRES: readonly ComponentType[] = [];

function Parametres() {
  return h(EcranParametres, { outilsSauvegarde: OUTILS_SAUVEGARDE_PARAMETRES });
}

function MisesAJour() {
  return h(EcranMisesAJour, { options: {} });
}

export const ECRANS: EcransDisponibles = {
  module: EcranModuleCoquille,
  journal: EcranJournal,
  parametres: Parametres,
  mises_a_jour: MisesAJour,
  aide: EcranAide,
  apropos: EcranAPropos,
};

export const ACCUEIL: ExtensionsAccueil = { outils: [], cartes: [], avis: [CarteVersionInstallee] };

export const TACHES_PERIODIQUES: readonly TachePeriodique[] = [
  // The update reminder's dot: at start-up, then every minute, on the main device only.
  { nom: 'rappel-mises-a-jour', intervalleMs: 60_000, auDemarrage: true, active: (c) => !c.collaborateur, executer: () => evaluerRappelMaj() },
];
