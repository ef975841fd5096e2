// What the working layout offers besides its own bars and dashboard. A new screen is added to
// ECRANS (its key and bar settings are in shell/registre.ts); dashboard tools and cards go to
// ACCUEIL and tasks the shell runs at an interval (team-server pull, collaborator sync, update
// reminder…) to TACHES_PERIODIQUES. App hands all three to the shell.
import type { EcransDisponibles } from './shell/contexte';
import type { ExtensionsAccueil, TachePeriodique } from './shell/extensions';
import { EcranJournal } from './shell/EcranJournal';
import { EcranModuleCoquille } from './module/EcranModuleCoquille';
import { EcranEquipe } from './equipe/EcranEquipe';

export const ECRANS: EcransDisponibles = {
  module: EcranModuleCoquille,
  journal: EcranJournal,
  equipe: EcranEquipe,
};

export const ACCUEIL: ExtensionsAccueil = { outils: [], cartes: [] };

export const TACHES_PERIODIQUES: readonly TachePeriodique[] = [
  // A signed-in collaborator device sends its waiting changes, or else reads the main device's data.
  {
    nom: 'synchro-collaborateur',
    intervalleMs: 4000,
    active: (c) => c.liaison !== undefined,
    executer: (c) => c.liaison?.synchroniser(),
  },
];
