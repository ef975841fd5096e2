// Append-only audit journal, each entry chained to the previous one by SHA-256.
import { sha256 } from '@noble/hashes/sha2.js';
import { bytesToHex, utf8ToBytes } from '@noble/hashes/utils.js';
import { erreurMagasin, executer, instantIso, magasin, nouvelUuid, requete } from './base';
import { tacheSuivante } from '../commun/ceder';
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

/** Entries per read request of a verification: each batch is one short task of the page. */
const LOT_VERIFICATION = 1000;

/** Progress of a verification: entries checked, entries in all. */
export type SuiviVerification = (faites: number, total: number) => void;

/** Chain steps followed between two turns of the page. */
const PAS_PAR_TRANCHE = 50_000;

/** What a verification keeps of an entry once its own digest is checked. */
interface Maillon {
  id: unknown;
  horodatage: unknown;
  hash_precedent: string;
  hash_courant: string;
  /** The entry's digest matches its fields. */
  juste: boolean;
}

/** The index order: instant, then id (both compared as code units). */
function ordreJournal(a: Maillon, b: Maillon): number {
  const x = a.horodatage as string;
  const y = b.horodatage as string;
  if (x !== y) return x < y ? -1 : 1;
  return (a.id as string) < (b.id as string) ? -1 : (a.id as string) > (b.id as string) ? 1 : 0;
}

/**
 * Checks entries in instant order (ties in id order). Older entries may share an instant: their
 * order is the chain's, not the ids'. The first entry that does not follow the expected digest,
 * or whose own digest does not match its fields, is the anomaly.
 */
function premiereAnomalie(maillons: Maillon[]): number | undefined {
  const n = maillons.length;
  let attendu = EMPREINTE_INITIALE;
  for (let i = 0; i < n; i++) {
    let e = maillons[i]!;
    if (e.hash_precedent !== attendu) {
      for (let j = i + 1; j < n && maillons[j]!.horodatage === e.horodatage; j++) {
        if (maillons[j]!.hash_precedent === attendu) {
          maillons[i] = maillons[j]!;
          maillons[j] = e;
          e = maillons[i]!;
          break;
        }
      }
      if (e.hash_precedent !== attendu) return i;
    }
    if (!e.juste) return i;
    attendu = e.hash_courant;
  }
  return undefined;
}

/**
 * Follows the chain from its start, each entry found by the digest it follows. True when the
 * walk passes through every entry, each at or after the previous one's instant: the entries in
 * instant order then chain exactly as `premiereAnomalie` requires, and need no sort.
 */
async function chaineSuivie(maillons: readonly Maillon[], suivants: Map<string, Maillon>): Promise<boolean> {
  let attendu = EMPREINTE_INITIALE;
  let instant = '';
  for (let i = 0; i < maillons.length; i++) {
    const e = suivants.get(attendu);
    if (!e || (e.horodatage as string) < instant) return false;
    // Taken out once followed, so that a loop is never walked twice.
    suivants.delete(attendu);
    instant = e.horodatage as string;
    attendu = e.hash_courant;
    if (i % PAS_PAR_TRANCHE === PAS_PAR_TRANCHE - 1) await tacheSuivante();
  }
  return true;
}

/**
 * Recomputes the whole chain, oldest entry first. The table is read in key order, batch by batch
 * (each batch asked for before the previous one is checked), each entry's own digest checked on
 * the way; the chain order is then found by following the digests from the start, which is much
 * faster than reading through the instant index or sorting. Only when that walk fails (a changed,
 * missing, forked or re-dated entry) are the entries sorted by instant to find the first bad
 * position. `suivi` is told the progress after each batch, and (total, total) at the end.
 */
export async function verifierJournal(suivi?: SuiviVerification): Promise<ResultatVerification> {
  const m = await magasin();
  let maillons: Maillon[];
  let suivants: Map<string, Maillon> | null;
  let instantsTexte = true;
  try {
    [maillons, suivants] = await executer(m, ['journal'], 'readonly', async (tx) => {
      const store = tx.objectStore('journal');
      const compte = requete(store.count());
      compte.catch(() => undefined);
      const liste: Maillon[] = [];
      // Each entry by the digest it follows, while no two entries follow the same one.
      let parPrecedent: Map<string, Maillon> | null = new Map();
      let demande: Promise<EntreeJournal[]> | null = requete(store.getAll(null, LOT_VERIFICATION)) as Promise<EntreeJournal[]>;
      while (demande) {
        const lot: EntreeJournal[] = await demande;
        demande =
          lot.length === LOT_VERIFICATION
            ? (requete(store.getAll(IDBKeyRange.lowerBound(lot[lot.length - 1]!.id, true), LOT_VERIFICATION)) as Promise<EntreeJournal[]>)
            : null;
        demande?.catch(() => undefined);
        for (const e of lot) {
          const maillon: Maillon = {
            id: e.id,
            horodatage: e.horodatage,
            hash_precedent: e.hash_precedent,
            hash_courant: e.hash_courant,
            juste: empreinteVerification(e) === e.hash_courant,
          };
          if (typeof e.horodatage !== 'string') instantsTexte = false;
          if (parPrecedent) {
            if (!maillon.juste || parPrecedent.has(e.hash_precedent)) parPrecedent = null;
            else parPrecedent.set(e.hash_precedent, maillon);
          }
          liste.push(maillon);
        }
        const total = await compte;
        suivi?.(Math.min(liste.length, total), Math.max(liste.length, total));
      }
      if (!instantsTexte) {
        // An instant that is not text: the engine's own index order.
        const rang = new Map<unknown, number>();
        ((await requete(store.index('horodatage').getAllKeys())) as unknown[]).forEach((id, i) => rang.set(id, i));
        // Entries the index leaves out (no valid instant) come last.
        const hors = liste.length;
        liste.sort((a, b) => (rang.get(a.id) ?? hors) - (rang.get(b.id) ?? hors));
      }
      return [liste, parPrecedent] as const;
    });
  } catch (e) {
    throw erreurMagasin("Lecture du journal d'audit impossible", e);
  }
  const n = maillons.length;
  let anomalie: number | undefined;
  if (!(instantsTexte && suivants && (await chaineSuivie(maillons, suivants)))) {
    anomalie = premiereAnomalie(instantsTexte ? maillons.sort(ordreJournal) : maillons);
  }
  suivi?.(n, n);
  return anomalie === undefined ? { intact: true, total: n } : { intact: false, total: n, anomalieIndex: anomalie };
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
