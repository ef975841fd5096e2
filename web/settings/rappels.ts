// The update-check reminder (a dot beside every entry leading to the update screen) and the
// notice shown once after a new version was installed. Both live in local storage.
import { comparerVersions } from '../commun/versions';
import { IDENTITE_APPLICATION } from '../modules/identite';

/** Instant (ms, as text) of the last update check the update server answered. */
export const CLE_DERNIERE_VERIFICATION = 'talmek-last-update-check-ms';
/** Instant the reminder was first evaluated on this device without any recorded check. */
export const CLE_ANCRE_RAPPEL = 'talmek-update-anchor-init-ms';
export const CLE_DERNIERE_VERSION_VUE = 'talmek-last-seen-app-version';
export const CLE_AVIS_VERSION = 'talmek-post-update-welcome-version';

/** 720 hours. */
export const PERIODE_RAPPEL_MS = 720 * 3600 * 1000;

export const TEXTE_POINT_RAPPEL = 'Pensez à vérifier les mises à jour si vous le souhaitez';

function stockageLocal(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

function instantPositif(texte: string | null): number | null {
  if (texte === null || texte.trim() === '') return null;
  const n = Number(texte);
  return Number.isFinite(n) && n > 0 ? n : null;
}

/** Records that the update server answered a check now (read by the reminder). */
export function noterVerificationMaj(maintenant: number = Date.now(), stockage: Storage | null = stockageLocal()): void {
  try {
    stockage?.setItem(CLE_DERNIERE_VERIFICATION, String(maintenant));
  } catch {
    // the reminder simply comes back sooner
  }
}

/** The instant of the last answered check, or null. */
export function derniereVerificationMaj(stockage: Storage | null = stockageLocal()): number | null {
  try {
    return instantPositif(stockage?.getItem(CLE_DERNIERE_VERIFICATION) ?? null);
  } catch {
    return null;
  }
}

/**
 * Whether the reminder is due: 720 hours after the last answered check, or, when no check was
 * ever recorded, 720 hours after the first evaluation on this device (which sets that anchor).
 * Any storage error: not due.
 */
export function rappelMajDu(maintenant: number, stockage: Storage | null = stockageLocal()): boolean {
  try {
    if (!stockage) return false;
    const derniere = instantPositif(stockage.getItem(CLE_DERNIERE_VERIFICATION));
    if (derniere !== null) return maintenant - derniere > PERIODE_RAPPEL_MS;
    const brut = stockage.getItem(CLE_ANCRE_RAPPEL);
    if (brut === null) {
      stockage.setItem(CLE_ANCRE_RAPPEL, String(maintenant));
      return false;
    }
    const ancre = instantPositif(brut);
    return ancre !== null && maintenant - ancre > PERIODE_RAPPEL_MS;
  } catch {
    return false;
  }
}

// Whether the dot shows now: set by each evaluation, cleared by an acknowledgement.
let pointVisible = false;
const abonnes = new Set<(visible: boolean) => void>();

function annoncer(): void {
  for (const f of abonnes) f(pointVisible);
}

/** Evaluates the reminder (start-up, then every minute on the main device) and shows or hides the dot. */
export function evaluerRappelMaj(maintenant: number = Date.now(), stockage: Storage | null = stockageLocal()): boolean {
  pointVisible = rappelMajDu(maintenant, stockage);
  annoncer();
  return pointVisible;
}

/** Called as soon as an update check finishes, whatever its outcome: hides the dot until the next evaluation. */
export function acquitterRappelMaj(): void {
  pointVisible = false;
  annoncer();
}

export function pointRappelVisible(): boolean {
  return pointVisible;
}

/** Calls `f` whenever the dot shows or hides; returns the unsubscribe function. */
export function ecouterRappelMaj(f: (visible: boolean) => void): () => void {
  abonnes.add(f);
  return () => abonnes.delete(f);
}

/**
 * The version whose post-update notice is pending, or null: pending while the stored notice
 * version is the current one; a start on a greater version than the last one seen makes it
 * pending; a first start or a downgrade only records the version. Any storage error: null.
 */
export function evaluerAvisMiseAJour(
  version: string = IDENTITE_APPLICATION.version,
  stockage: Storage | null = stockageLocal(),
): string | null {
  try {
    if (!stockage) return null;
    if (stockage.getItem(CLE_AVIS_VERSION) === version) return version;
    const vue = stockage.getItem(CLE_DERNIERE_VERSION_VUE);
    if (vue !== null && vue !== version && comparerVersions(version, vue) > 0) {
      stockage.setItem(CLE_DERNIERE_VERSION_VUE, version);
      stockage.setItem(CLE_AVIS_VERSION, version);
      return version;
    }
    stockage.setItem(CLE_DERNIERE_VERSION_VUE, version);
    return null;
  } catch {
    return null;
  }
}

// Evaluated once per page load; dismissing clears it.
let avis: { version: string | null } | null = null;

/** The pending notice of this start (evaluated on the first call). */
export function avisMiseAJourEnAttente(): string | null {
  if (!avis) avis = { version: evaluerAvisMiseAJour() };
  return avis.version;
}

/** Dismisses the notice: forgets the pending version and records the current one as seen. */
export function fermerAvisMiseAJour(
  version: string = IDENTITE_APPLICATION.version,
  stockage: Storage | null = stockageLocal(),
): void {
  avis = { version: null };
  try {
    stockage?.removeItem(CLE_AVIS_VERSION);
    stockage?.setItem(CLE_DERNIERE_VERSION_VUE, version);
  } catch {
    // shown again at the next start
  }
}

/** Forgets this page load's evaluation (tests). */
export function oublierAvisMiseAJour(): void {
  avis = null;
}
