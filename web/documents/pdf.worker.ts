// Worker rendering large PDF documents off the page's thread.
import { messageErreur } from '../commun/erreurs';
import type { OptionsDocument } from './definition';
import { rendrePdfBase64 } from './moteur';

interface Demande {
  id: number;
  options: OptionsDocument;
}

const portee = self as unknown as {
  onmessage: ((e: MessageEvent<Demande>) => void) | null;
  postMessage(m: unknown): void;
};

portee.onmessage = async (e) => {
  const { id, options } = e.data;
  try {
    let derniere = -1;
    const base64 = await rendrePdfBase64(options, (p) => {
      const pct = Math.floor(p * 100);
      if (pct !== derniere) {
        derniere = pct;
        portee.postMessage({ id, progression: p });
      }
    });
    portee.postMessage({ id, ok: true, base64 });
  } catch (err) {
    portee.postMessage({ id, ok: false, erreur: messageErreur(err) });
  }
};
