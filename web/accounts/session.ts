// Session marker (per window session) and the start-up decision of the main device.
import type { Compte } from './compte';

export const CLE_SESSION = 'talmek-session-uid';
export const RAISON_DEMARRAGE = 'Saisissez votre code PIN à 6 chiffres pour accéder à vos données locales.';
export const RAISON_MANUELLE = 'Session verrouillée manuellement.';
export const RAISON_INACTIVITE = "Verrouillage automatique après 15 minutes d'inactivité.";
export const RAISON_ARRIERE_PLAN = 'Verrouillage automatique après 15 minutes en arrière-plan.';

// Storage that refuses access is ignored: the marker is then simply absent.
export function lireMarqueurSession(): string | null {
  try {
    return sessionStorage.getItem(CLE_SESSION);
  } catch {
    return null;
  }
}

export function ecrireMarqueurSession(id: string): void {
  try {
    sessionStorage.setItem(CLE_SESSION, id);
  } catch {
    /* ignored */
  }
}

export function effacerMarqueurSession(): void {
  try {
    sessionStorage.removeItem(CLE_SESSION);
  } catch {
    /* ignored */
  }
}

export type DecisionDemarrage =
  | { etat: 'installation' }
  | { etat: 'deverrouille'; compte: Compte }
  | { etat: 'verrouille'; compte: Compte; raison: string };

/** What the main device shows once the accounts are read. */
export function deciderDemarrage(comptes: Compte[], marqueur: string | null): DecisionDemarrage {
  if (comptes.length === 0) return { etat: 'installation' };
  const enSession = marqueur ? comptes.find((c) => c.id === marqueur && c.actif === true) : undefined;
  if (enSession) return { etat: 'deverrouille', compte: enSession };
  return { etat: 'verrouille', compte: comptes[0]!, raison: RAISON_DEMARRAGE };
}
