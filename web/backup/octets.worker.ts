// Worker doing the byte work of backup files off the page's thread: encryption, compression,
// the container text and Base64 for the desktop host.
import { Cedeur } from '../commun/ceder';
import { enBase64 } from '../commun/octets';
import { ouvrirFichier, scellerContenu } from './scellement';
import type { DemandeTravail } from './travail';

const portee = self as unknown as {
  onmessage: ((e: MessageEvent<DemandeTravail>) => void) | null;
  postMessage(m: unknown, transfert?: Transferable[]): void;
};

// Nothing else runs here: slices may be long.
const cedeur = new Cedeur(1000);

portee.onmessage = async (e) => {
  const d = e.data;
  try {
    if (d.op === 'sceller') {
      const f = await scellerContenu(new Uint8Array(d.octets), d.parametres, cedeur);
      portee.postMessage({ id: d.id, ok: true, octets: f.buffer }, [f.buffer]);
    } else if (d.op === 'ouvrir') {
      const c = await ouvrirFichier(new Uint8Array(d.octets), d.phrase, cedeur);
      portee.postMessage({ id: d.id, ok: true, octets: c.buffer }, [c.buffer]);
    } else {
      portee.postMessage({ id: d.id, ok: true, texte: await enBase64(new Uint8Array(d.octets), cedeur) });
    }
  } catch (err) {
    portee.postMessage({ id: d.id, ok: false, erreur: err instanceof Error ? err.message : String(err) });
  }
};
