// Application entry. It starts the start-up reads at once, so that opening the database and
// counting the records run while the application's code is fetched and compiled, then loads the
// application (web/application.tsx).
import { anticiperLecturesDemarrage, marquer } from './ui/demarrage';
import { afficherEchecChargement } from './ui/echecChargement';
import './ui/styles.css';

marquer('talmek-entree');
anticiperLecturesDemarrage();
const racine = document.getElementById('root')!;
import('./application').then(
  (a) => {
    // Start-up milestone read by the start-up benchmark: the application's code has run.
    marquer('talmek-script-evalue');
    a.demarrerApplication(racine);
  },
  (e: unknown) => afficherEchecChargement(racine, e),
);
