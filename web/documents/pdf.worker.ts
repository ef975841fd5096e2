// Worker rendering large PDF documents off the page's thread.
import { messageErreur } from '../commun/erreurs';
import type { TitreOfficiel } from '../formation';
import type { OptionsDocument } from './definition';
import { rendrePdfBase64, rendreTitreBase64 } from './moteur';

/** A document definition, or a certificate or diploma (their page is built here). */
type Demande = { id: number; options: OptionsDocument; titre?: undefined } | { id: number; titre: TitreOfficiel; options?: undefined };

const portee = self as unknown as {
  onmessage: ((e: MessageEvent<Demande>) => void) | null;
  postMessage(m: unknown): void;
};

portee.onmessage = async (e) => {
  const { id } = e.data;
  try {
    let derniere = -1;
    const suivre = (p: number) => {
      const pct = Math.floor(p * 100);
      if (pct !== derniere) {
        derniere = pct;
        portee.postMessage({ id, progression: p });
      }
    };
    const base64 = e.data.titre ? await rendreTitreBase64(e.data.titre, suivre) : await rendrePdfBase64(e.data.options, suivre);
    portee.postMessage({ id, ok: true, base64 });
  } catch (err) {
    portee.postMessage({ id, ok: false, erreur: messageErreur(err) });
  }
};
