// Runs the byte work of backup files in a worker when one can be started, else in the page in
// short slices. Byte arrays handed over are moved, not copied.
import { Cedeur } from '../commun/ceder';
import { enBase64 } from '../commun/octets';
import { ouvrirFichier, scellerContenu, type ParametresScellement } from './scellement';

export type DemandeTravail =
  | { id: number; op: 'sceller'; octets: ArrayBuffer; parametres: ParametresScellement }
  | { id: number; op: 'ouvrir'; octets: ArrayBuffer; phrase: string }
  | { id: number; op: 'base64'; octets: ArrayBuffer };

type DemandeSansId = DemandeTravail extends infer D ? (D extends DemandeTravail ? Omit<D, 'id'> : never) : never;

interface Reponse {
  id: number;
  ok: boolean;
  octets?: ArrayBuffer;
  texte?: string;
  erreur?: string;
}

let travailleur: Worker | null = null;
let indisponible = false;
let prochainId = 1;
const attentes = new Map<number, { ok(r: Reponse): void; echec(e: Error): void }>();

function obtenirTravailleur(): Worker | null {
  if (indisponible || typeof Worker === 'undefined' || import.meta.env?.MODE === 'test') return null;
  if (travailleur) return travailleur;
  try {
    const w = new Worker(new URL('./octets.worker.ts', import.meta.url), { type: 'module' });
    w.onmessage = (e: MessageEvent<Reponse>) => {
      const a = attentes.get(e.data.id);
      if (!a) return;
      attentes.delete(e.data.id);
      if (e.data.ok) a.ok(e.data);
      else a.echec(new Error(e.data.erreur || 'Traitement du fichier impossible'));
    };
    w.onerror = (e) => {
      e.preventDefault?.();
      // The worker could not start or crashed: the work is done in the page instead.
      indisponible = true;
      travailleur = null;
      w.terminate();
      for (const a of attentes.values()) a.echec(new ErreurTravailleur());
      attentes.clear();
    };
    travailleur = w;
    return w;
  } catch {
    indisponible = true;
    return null;
  }
}

class ErreurTravailleur extends Error {
  constructor() {
    super('travailleur indisponible');
  }
}

/** A buffer holding exactly these bytes that may be moved to the worker without harming the caller. */
function tamponPropre(octets: Uint8Array, cederLePropre: boolean): ArrayBuffer {
  if (cederLePropre && octets.byteOffset === 0 && octets.byteLength === octets.buffer.byteLength && octets.buffer instanceof ArrayBuffer) {
    return octets.buffer;
  }
  return octets.slice().buffer;
}

async function dansTravailleur(demande: DemandeSansId, enPage: () => Promise<Reponse>): Promise<Reponse> {
  const w = obtenirTravailleur();
  if (!w) return enPage();
  const id = prochainId++;
  try {
    return await new Promise<Reponse>((ok, echec) => {
      attentes.set(id, { ok, echec });
      w.postMessage({ ...demande, id }, [demande.octets]);
    });
  } catch (e) {
    if (!(e instanceof ErreurTravailleur)) throw e;
    // The bytes went to the worker that failed: the next attempt runs in the page.
    if (demande.octets.byteLength === 0) throw new Error('Le traitement du fichier a été interrompu : recommencez.');
    return enPage();
  }
}

/**
 * The backup file for `contenu`. With `ceder`, the content's buffer is moved to the worker and
 * must not be used afterwards.
 */
export async function sceller(contenu: Uint8Array, p: ParametresScellement, ceder = false): Promise<Uint8Array> {
  const tampon = tamponPropre(contenu, ceder);
  const r = await dansTravailleur({ op: 'sceller', octets: tampon, parametres: p }, async () => {
    const f = await scellerContenu(new Uint8Array(tampon), p, new Cedeur());
    return { id: 0, ok: true, octets: f.buffer as ArrayBuffer };
  });
  return new Uint8Array(r.octets!);
}

/** The content of a backup file (the file's bytes are left to the caller). */
export async function ouvrir(fichier: Uint8Array, phrase: string, ceder = false): Promise<Uint8Array> {
  const tampon = tamponPropre(fichier, ceder);
  const r = await dansTravailleur({ op: 'ouvrir', octets: tampon, phrase }, async () => {
    const c = await ouvrirFichier(new Uint8Array(tampon), phrase, new Cedeur());
    return { id: 0, ok: true, octets: c.buffer as ArrayBuffer };
  });
  return new Uint8Array(r.octets!);
}

/** Base64 of the bytes, for the desktop host's file command. */
export async function base64(octets: Uint8Array): Promise<string> {
  const tampon = tamponPropre(octets, false);
  const r = await dansTravailleur({ op: 'base64', octets: tampon }, async () => ({ id: 0, ok: true, texte: await enBase64(new Uint8Array(tampon)) }));
  return r.texte!;
}
