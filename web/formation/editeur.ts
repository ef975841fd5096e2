// The maker's identity as certificates and diplomas print it, from the build's configuration.
import {
  IMAGES_TITRES_EDITEUR,
  NOM_EDITEUR,
  NOM_MANAGER,
  NUMERO_SUPPORT_AFFICHE,
  SLOGAN_EDITEUR,
  TITRE_MANAGER,
} from '../commun/configuration';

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
  nom: NOM_EDITEUR,
  slogan: SLOGAN_EDITEUR,
  numeroSupport: NUMERO_SUPPORT_AFFICHE,
  titreManager: TITRE_MANAGER,
  nomManager: NOM_MANAGER,
  ville: 'Brazzaville',
  logo: IMAGES_TITRES_EDITEUR.logo,
  signatureManager: IMAGES_TITRES_EDITEUR.signatureManager,
  cachet: IMAGES_TITRES_EDITEUR.cachet,
};
