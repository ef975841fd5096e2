// Append-only audit journal, each entry chained to the previous one by SHA-256.
import { sha256 } from '@noble/hashes/sha2.js';
import { bytesToHex, utf8ToBytes } from '@noble/hashes/utils.js';
import { erreurMagasin, executer, instantIso, magasin, nouvelUuid, requete } from './base';
import { sha256Hex } from './sha256';

export interface EntreeJournal {
  id: string;
  horodatage: string;
  utilisateur: string;
  action: string;
  cible: string;
  details: string;
  hash_precedent: string;
  hash_courant: string;
}

export interface ResultatVerification {
  intact: boolean;
  total: number;
  anomalieIndex?: number;
}

export const EMPREINTE_INITIALE = '0'.repeat(64);

/** Chain text: the six chained fields joined by "|", unescaped. */
export function texteChaine(e: Omit<EntreeJournal, 'id' | 'hash_courant'>): string {
  return [e.hash_precedent, e.horodatage, e.utilisateur, e.action, e.cible, e.details].join('|');
}

/** SHA-256 of the chain text as lower-case hex; synchronous so it can run inside a transaction. */
export function empreinte(e: Omit<EntreeJournal, 'id' | 'hash_courant'>): string {
  return bytesToHex(sha256(utf8ToBytes(texteChaine(e))));
}

/** The same digest through the allocation-free implementation used to verify long journals. */
function empreinteVerification(e: Omit<EntreeJournal, 'id' | 'hash_courant'>): string {
  return sha256Hex(texteChaine(e));
}

/** Among entries sharing one instant (in id order), the one no other entry of the group follows. */
function queueDeChaine(egaux: EntreeJournal[]): EntreeJournal {
  const suivis = new Set(egaux.map((e) => e.hash_precedent));
  const queues = egaux.filter((e) => !suivis.has(e.hash_courant));
  return queues.length === 1 ? queues[0]! : egaux[egaux.length - 1]!;
}

async function derniereEntree(store: IDBObjectStore): Promise<EntreeJournal | undefined> {
  const index = store.index('horodatage');
  const curseur = await requete(index.openCursor(null, 'prev'));
  if (!curseur) return undefined;
  const dernier = curseur.value as EntreeJournal;
  // Entries written before instants were made strictly increasing may share the last instant.
  const egaux = (await requete(index.getAll(IDBKeyRange.only(dernier.horodatage)))) as EntreeJournal[];
  return egaux.length > 1 ? queueDeChaine(egaux) : dernier;
}

/**
 * Appends an entry inside `tx` (which must hold `journal` in read-write mode): reads the last
 * entry and adds the new one in the same transaction. The new instant is always later than the
 * last entry's, so the chain order and the instant order never disagree.
 */
export async function ajouterJournalDans(
  tx: IDBTransaction,
  utilisateur: string,
  action: string,
  cible: string,
  details: string,
): Promise<EntreeJournal> {
  const store = tx.objectStore('journal');
  const dernier = await derniereEntree(store);
  let ms = Date.now();
  if (dernier) {
    const precedent = Date.parse(dernier.horodatage);
    if (Number.isFinite(precedent) && ms <= precedent) ms = precedent + 1;
  }
  const sansEmpreinte = {
    hash_precedent: dernier?.hash_courant ?? EMPREINTE_INITIALE,
    horodatage: instantIso(ms),
    utilisateur: String(utilisateur),
    action: String(action),
    cible: String(cible),
    details: String(details),
  };
  const entree: EntreeJournal = { id: nouvelUuid(), ...sansEmpreinte, hash_courant: empreinte(sansEmpreinte) };
  await requete(store.add(entree));
  return entree;
}

/** Standalone append, in its own read-write transaction. */
export async function ajouterJournal(
  utilisateur: string,
  action: string,
  cible: string,
  details: string,
): Promise<EntreeJournal> {
  const m = await magasin();
  try {
    return await executer(m, ['journal'], 'readwrite', (tx) =>
      ajouterJournalDans(tx, utilisateur, action, cible, details),
    );
  } catch (e) {
    throw erreurMagasin("Écriture du journal d'audit impossible", e);
  }
}

/**
 * Checks a list of entries in instant order (ties in id order). `empreinteJuste` tells whether an
 * entry's own digest matches its fields (computed here when not given).
 */
export function verifierEntrees(
  entrees: EntreeJournal[],
  empreinteJuste: (e: EntreeJournal) => boolean = (e) => empreinteVerification(e) === e.hash_courant,
): ResultatVerification {
  const n = entrees.length;
  let attendu = EMPREINTE_INITIALE;
  for (let i = 0; i < n; i++) {
    let e = entrees[i]!;
    if (e.hash_precedent !== attendu) {
      // Older entries may share an instant: their order is the chain's, not the ids'.
      for (let j = i + 1; j < n && entrees[j]!.horodatage === e.horodatage; j++) {
        if (entrees[j]!.hash_precedent === attendu) {
          entrees[i] = entrees[j]!;
          entrees[j] = e;
          e = entrees[i]!;
          break;
        }
      }
      if (e.hash_precedent !== attendu) return { intact: false, total: n, anomalieIndex: i };
    }
    if (!empreinteJuste(e)) return { intact: false, total: n, anomalieIndex: i };
    attendu = e.hash_courant;
  }
  return { intact: true, total: n };
}

const LOT_VERIFICATION = 5000;

/** The index order: instant, then id (both compared as code units). */
function ordreJournal(a: EntreeJournal, b: EntreeJournal): number {
  if (a.horodatage !== b.horodatage) return a.horodatage < b.horodatage ? -1 : 1;
  return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
}

/** Recomputes the whole chain, oldest entry first. */
export async function verifierJournal(): Promise<ResultatVerification> {
  const m = await magasin();
  try {
    const fausses = new Set<EntreeJournal>();
    const entrees = await executer(m, ['journal'], 'readonly', async (tx) => {
      const store = tx.objectStore('journal');
      // The table is read in batches by key; each entry's own digest is checked while the next
      // batch is on its way. The chain order is then restored in memory, much faster than
      // reading through the instant index.
      const toutes: EntreeJournal[] = [];
      let lot = (await requete(store.getAll(null, LOT_VERIFICATION))) as EntreeJournal[];
      for (;;) {
        const suivant =
          lot.length === LOT_VERIFICATION
            ? requete(store.getAll(IDBKeyRange.lowerBound(lot[lot.length - 1]!.id, true), LOT_VERIFICATION))
            : null;
        suivant?.catch(() => undefined);
        for (const e of lot) {
          if (empreinteVerification(e) !== e.hash_courant) fausses.add(e);
          toutes.push(e);
        }
        if (!suivant) break;
        lot = (await suivant) as EntreeJournal[];
      }
      if (toutes.every((e) => typeof e.horodatage === 'string')) return toutes.sort(ordreJournal);
      // An instant that is not text: keep the engine's own index order.
      const parId = new Map(toutes.map((e) => [e.id, e]));
      const parIndex = (await requete(store.index('horodatage').getAll())) as EntreeJournal[];
      return parIndex.map((e) => parId.get(e.id) ?? e);
    });
    return verifierEntrees(entrees, (e) => !fausses.has(e));
  } catch (e) {
    throw erreurMagasin("Lecture du journal d'audit impossible", e);
  }
}

/** The newest entries, newest first. */
export async function lireJournalRecent(limite = 80): Promise<EntreeJournal[]> {
  const m = await magasin();
  try {
    return await executer(m, ['journal'], 'readonly', async (tx) => {
      const liste: EntreeJournal[] = [];
      if (limite <= 0) return liste;
      let curseur = await requete(tx.objectStore('journal').index('horodatage').openCursor(null, 'prev'));
      while (curseur) {
        liste.push(curseur.value as EntreeJournal);
        if (liste.length >= limite) break;
        curseur.continue();
        curseur = await requete(curseur.request as IDBRequest<IDBCursorWithValue | null>);
      }
      return liste;
    });
  } catch (e) {
    throw erreurMagasin("Lecture du journal d'audit impossible", e);
  }
}
