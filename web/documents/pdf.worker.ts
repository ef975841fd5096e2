// The PDF writer's module: run as a worker, it renders documents off the page's thread; imported
// by the page (when no worker can be started), it renders on the page's thread. Either way the
// writer and its fonts are the same chunks of the build, loaded on first use.
import { messageErreur } from '../commun/erreurs';
import type { OptionsDocument } from './definition';
import { rendrePdfBase64 } from './moteur';

/** Where the page finds the renderer once it has imported this module (the bundler drops a worker's exports). */
export const CLE_RENDU_PDF = Symbol.for('talmek.rendrePdfBase64');

interface Demande {
  id: number;
  options: OptionsDocument;
}

interface PorteeTravailleur {
  onmessage: ((e: MessageEvent<Demande>) => void) | null;
  postMessage(m: unknown): void;
}

const dansTravailleur =
  typeof (globalThis as { WorkerGlobalScope?: unknown }).WorkerGlobalScope === 'function' &&
  typeof (globalThis as { importScripts?: unknown }).importScripts === 'function';

if (!dansTravailleur) {
  (globalThis as Record<symbol, unknown>)[CLE_RENDU_PDF] = rendrePdfBase64;
} else {
  const portee = self as unknown as PorteeTravailleur;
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
}
