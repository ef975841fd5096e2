// Checks of the PIN login, in order; the first failure wins.
import { hacherSecret } from './crypto';
import { cleIdentifiant, type Compte } from './compte';

export const MSG_IDENTIFIANT_VIDE = 'Sélectionnez ou saisissez votre identifiant.';
export const MSG_PIN_FORMAT = 'Saisissez votre code PIN personnel à 6 chiffres.';
export const MSG_INTROUVABLE = 'Identifiant introuvable sur cet appareil.';
export const MSG_REVOQUE = 'Ce compte a été révoqué par le Propriétaire.';
export const MSG_PIN_INCORRECT = 'Code PIN incorrect. Veuillez réessayer.';

export type ResultatConnexion =
  | { ok: true; compte: Compte }
  | { ok: false; message: string; pinIncorrect: boolean };

/** Keeps only the digits of a typed or pasted text, at most the first six. */
export function filtrerPin(texte: string): string {
  return texte.replace(/\D/g, '').slice(0, 6);
}

export async function verifierConnexion(
  comptes: Compte[],
  identifiant: string,
  pin: string,
): Promise<ResultatConnexion> {
  const cle = cleIdentifiant(identifiant);
  if (cle === '') return { ok: false, message: MSG_IDENTIFIANT_VIDE, pinIncorrect: false };
  if (!/^\d{6}$/.test(pin)) return { ok: false, message: MSG_PIN_FORMAT, pinIncorrect: false };
  const compte = comptes.find((c) => cleIdentifiant(c.identifiant) === cle);
  if (!compte) return { ok: false, message: MSG_INTROUVABLE, pinIncorrect: false };
  if (compte.actif !== true) return { ok: false, message: MSG_REVOQUE, pinIncorrect: false };
  const empreinte = await hacherSecret(pin, compte.sel_hex);
  if (empreinte !== compte.pin_hash_hex) {
    return { ok: false, message: MSG_PIN_INCORRECT, pinIncorrect: true };
  }
  return { ok: true, compte };
}
