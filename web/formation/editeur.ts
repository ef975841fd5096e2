// The maker's identity printed on training certificates and diplomas.
import { NUMERO_SUPPORT_WHATSAPP } from '../bridge/fichiers';
import { CACHET_EDITEUR, LOGO_EDITEUR, SIGNATURE_MANAGER } from './images-editeur';

/** "22500000000" → "+225 00 00 00 00": country code, then pairs of digits. */
export function numeroAffiche(chiffres: string): string {
  const d = chiffres.replace(/\D/g, '');
  if (d.length <= 3) return '+' + d;
  const paires = d.slice(3).match(/.{1,2}/g) ?? [];
  return ['+' + d.slice(0, 3), ...paires].join(' ');
}

export interface Editeur {
  nom: string;
  slogan: string;
  /** Support WhatsApp number as printed. */
  numeroSupport: string;
  titreManager: string;
  nomManager: string;
  /** City printed in "Fait à …". */
  ville: string;
  /** PNG data URLs with transparency. */
  logo: string;
  signatureManager: string;
  cachet: string;
}

export const EDITEUR: Editeur = {
  nom: 'TALMEK',
  slogan: 'La gestion de flotte claire, même hors ligne.',
  // Read when printed: the support number belongs to the host bridge's WhatsApp wrapper.
  get numeroSupport() {
    return numeroAffiche(NUMERO_SUPPORT_WHATSAPP);
  },
  titreManager: 'Le Manager',
  nomManager: 'Direction Générale TALMEK',
  ville: 'Brazzaville',
  logo: LOGO_EDITEUR,
  signatureManager: SIGNATURE_MANAGER,
  cachet: CACHET_EDITEUR,
};
