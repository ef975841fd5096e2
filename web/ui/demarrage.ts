// Start-up reads (accounts, organisation identity, quick counts). The entry starts them before
// the application's code has loaded, so that opening the database and counting run while that
// code is fetched and compiled; the application root then takes them over.
import { lireComptes } from '../accounts/proprietaire';
import { pontHote } from '../bridge/pont';
import { detectionNecessaire, type PageDetection } from '../collaborateur/reseau';
import { chargerStructure } from '../settings/structure';
import { magasin } from '../store';
import { compterFichesRapide } from './shell/comptages';

/** What the page tells about where it comes from, for the collaborator detection. */
export function pageActuelle(): PageDetection {
  return {
    adresse: location.href,
    marquee: document.querySelector('meta[name="talmek-wifi-host"]') !== null,
    pont: pontHote() !== null,
  };
}

// Start-up milestones, read by the start-up benchmark.
export function marquer(nom: string): void {
  try {
    performance.mark(nom);
  } catch {
    /* no performance timeline */
  }
}

/** Independent start-up reads, run together on the shared store. */
export function lireDemarrage() {
  magasin().then(
    () => marquer('talmek-base-ouverte'),
    () => {},
  );
  const lectures = Promise.all([
    lireComptes().then((c) => (marquer('talmek-comptes-lus'), c)),
    chargerStructure().then((v) => (marquer('talmek-structure-lue'), v)),
    compterFichesRapide().then((v) => (marquer('talmek-comptages-lus'), v)),
  ]);
  // Failures are reported by whoever takes the reads over.
  lectures.catch(() => {});
  return lectures;
}

export type LecturesDemarrage = ReturnType<typeof lireDemarrage>;

/** null: a page that may be a collaborator's asks the main device first and never reads its own store. */
function lecturesSelonPage(): LecturesDemarrage | null {
  return detectionNecessaire(pageActuelle()) ? null : lireDemarrage();
}

let anticipees: { lectures: LecturesDemarrage | null } | undefined;

/** Starts the start-up reads now (application entry, before loading the screens). */
export function anticiperLecturesDemarrage(): void {
  try {
    anticipees = { lectures: lecturesSelonPage() };
  } catch {
    // The application root starts them again and reports the failure.
    anticipees = undefined;
  }
}

/**
 * The start-up reads for the application root: those started in advance, once, or else new ones
 * (a root mounted again reads afresh rather than reuse answers that may have gone stale).
 */
export function prendreLecturesDemarrage(): LecturesDemarrage | null {
  const a = anticipees;
  anticipees = undefined;
  return a ? a.lectures : lecturesSelonPage();
}
