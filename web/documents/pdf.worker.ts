// The PDF writer's module: run as a worker, it renders documents off the page's thread; imported
// by the page (when no worker can be started), it renders on the page's thread. Either way the
// writer and its fonts are the same chunks of the build, loaded on first use.
import { messageErreur } from '../commun/erreurs';
import type { TitreOfficiel } from '../formation';
import type { OptionsDocument } from './definition';
import { rendrePdfBase64, rendreTitreBase64 } from './moteur';

/** Where the page finds the renderers once it has imported this module (the bundler drops a worker's exports). */
export const CLE_RENDU_PDF = Symbol.for('talmek.rendrePdfBase64');

/** The renderers the page takes from this module. */
export interface RendusPdf {
  document: typeof rendrePdfBase64;
  titre: typeof rendreTitreBase64;
}

/** A document definition, or a certificate or diploma (their page is built here). */
type Demande = { id: number; options: OptionsDocument; titre?: undefined } | { id: number; titre: TitreOfficiel; options?: undefined };

interface PorteeTravailleur {
  onmessage: ((e: MessageEvent<Demande>) => void) | null;
  postMessage(m: unknown): void;
}

const dansTravailleur =
  typeof (globalThis as { WorkerGlobalScope?: unknown }).WorkerGlobalScope === 'function' &&
  typeof (globalThis as { importScripts?: unknown }).importScripts === 'function';

if (!dansTravailleur) {
  const rendus: RendusPdf = { document: rendrePdfBase64, titre: rendreTitreBase64 };
  (globalThis as Record<symbol, unknown>)[CLE_RENDU_PDF] = rendus;
} else {
  const portee = self as unknown as PorteeTravailleur;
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
}
