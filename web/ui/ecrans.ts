// What the working layout offers besides its own bars and dashboard. A new screen is added to
// ECRANS (its key and bar settings are in shell/registre.ts); dashboard tools and cards go to
// ACCUEIL and tasks the shell runs at an interval (team-server pull, collaborator sync, update
// reminder…) to TACHES_PERIODIQUES, dialogs over every screen to COUCHES. App hands them to the
// shell.
import { h } from 'preact';
import { evaluerRappelMaj } from '../settings/rappels';
import type { EcransDisponibles } from './shell/contexte';
import type { CouchesCoquille, ExtensionsAccueil, TachePeriodique } from './shell/extensions';
import { ecranDifere } from './shell/EcranDifere';
import { COUCHES_DONNEES } from './donnees/CouchesDonnees';
import { brancherSectionsFiche } from './module/extensions';
import { CartesPilotage } from './pilotage/CartesAccueil';
import { OutilsPilotage } from './pilotage/OutilsAccueil';
import { SectionsFiche } from './pilotage/SectionsFiche';
import { CarteVersionInstallee } from './aide/CarteVersionInstallee';

// Every screen besides the dashboard is loaded the first time it is shown (its code stays out of
// what start-up fetches and compiles). Imports name the screen's own file, not its folder's
// index, so that the folder's other screens are not loaded with it.
const EcranModuleCoquille = ecranDifere(() => import('./module/EcranModuleCoquille').then((m) => m.EcranModuleCoquille));
const EcranJournal = ecranDifere(() => import('./shell/EcranJournal').then((m) => m.EcranJournal));
const EcranEquipe = ecranDifere(() => import('./equipe/EcranEquipe').then((m) => m.EcranEquipe));
const EcranFormation = ecranDifere(() => import('./formation/EcranFormation').then((m) => m.EcranFormation));
const EcranVersementsJour = ecranDifere(() => import('./pilotage/EcranVersementsJour').then((m) => m.EcranVersementsJour));
const EcranReleve = ecranDifere(() => import('./pilotage/EcranReleve').then((m) => m.EcranReleve));
const EcranRentabilite = ecranDifere(() => import('./pilotage/EcranRentabilite').then((m) => m.EcranRentabilite));
const EcranAide = ecranDifere(() => import('./aide/EcranAide').then((m) => m.EcranAide));
const EcranAPropos = ecranDifere(() => import('./aide/EcranAPropos').then((m) => m.EcranAPropos));
// The settings screen carries the backup and synchronisation package buttons among its tools.
const Parametres = ecranDifere(async () => {
  const [{ EcranParametres }, { OutilsDonnees }] = await Promise.all([import('./parametres/EcranParametres'), import('./donnees/OutilsDonnees')]);
  return () => h(EcranParametres, { outilsSauvegarde: [OutilsDonnees] });
});
const MisesAJour = ecranDifere(async () => {
  const { EcranMisesAJour } = await import('./aide/EcranMisesAJour');
  return () => h(EcranMisesAJour, { options: {} });
});

export const ECRANS: EcransDisponibles = {
  module: EcranModuleCoquille,
  journal: EcranJournal,
  parametres: Parametres,
  mises_a_jour: MisesAJour,
  formation: EcranFormation,
  aide: EcranAide,
  apropos: EcranAPropos,
  equipe: EcranEquipe,
  versements_jour: EcranVersementsJour,
  releve_conducteur: EcranReleve,
  rentabilite: EcranRentabilite,
};

// Record sheets show a contract's balance and a vehicle's linked records under their fields.
brancherSectionsFiche(SectionsFiche);

export const ACCUEIL: ExtensionsAccueil = { outils: [OutilsPilotage], cartes: [CartesPilotage], avis: [CarteVersionInstallee] };

/** Dialogs over every screen: backups and synchronisation conflicts. */
export const COUCHES: CouchesCoquille = COUCHES_DONNEES;

export const TACHES_PERIODIQUES: readonly TachePeriodique[] = [
  // The update reminder's dot: at start-up, then every minute, on the main device only.
  { nom: 'rappel-mises-a-jour', intervalleMs: 60_000, auDemarrage: true, active: (c) => !c.collaborateur, executer: () => evaluerRappelMaj() },
  // A signed-in collaborator device sends its waiting changes, or else reads the main device's data.
  {
    nom: 'synchro-collaborateur',
    intervalleMs: 4000,
    active: (c) => c.liaison !== undefined,
    executer: (c) => c.liaison?.synchroniser(),
  },
];
