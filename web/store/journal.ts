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

/** Entries per read request of a verification: each batch is one short task of the page. */
const LOT_VERIFICATION = 2000;

/** Progress of a verification: entries checked, entries in all. */
export type SuiviVerification = (faites: number, total: number) => void;

/** Two index keys are the same (text, number, date or array of those). */
function memeCle(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (a instanceof Date && b instanceof Date) return a.getTime() === b.getTime();
  if (Array.isArray(a) && Array.isArray(b)) return a.length === b.length && a.every((x, i) => memeCle(x, b[i]));
  return false;
}

/**
 * Checks entries handed over in instant order (ties in id order), keeping only the entries of
 * the last instant seen. Older entries may share an instant: their order is the chain's, not the
 * ids', settled once the whole group is there. The first entry that does not follow the expected
 * digest, or whose own digest does not match its fields, is the anomaly.
 */
class VerificationSuivie {
  private attendu = EMPREINTE_INITIALE;
  private groupe: EntreeJournal[] = [];
  /** Entries checked. */
  faites = 0;
  anomalie: number | undefined;

  ajouter(lot: readonly EntreeJournal[]): void {
    for (const e of lot) {
      if (this.anomalie !== undefined) return;
      const g = this.groupe;
      if (g.length > 0 && !memeCle(g[0]!.horodatage, e.horodatage)) this.fermerGroupe();
      this.groupe.push(e);
    }
  }

  /** The last group is complete. */
  finir(): void {
    if (this.anomalie === undefined) this.fermerGroupe();
  }

  private fermerGroupe(): void {
    const g = this.groupe;
    this.groupe = [];
    for (let i = 0; i < g.length; i++) {
      let e = g[i]!;
      if (e.hash_precedent !== this.attendu) {
        for (let j = i + 1; j < g.length; j++) {
          if (g[j]!.hash_precedent === this.attendu) {
            g[i] = g[j]!;
            g[j] = e;
            e = g[i]!;
            break;
          }
        }
      }
      if (e.hash_precedent !== this.attendu || empreinteVerification(e) !== e.hash_courant) {
        this.anomalie = this.faites;
        return;
      }
      this.attendu = e.hash_courant;
      this.faites++;
    }
  }
}

/**
 * Recomputes the whole chain, oldest entry first: the entries are read through the instant index
 * (ties in id order) batch by batch and checked as they come, each batch asked for before the
 * previous one is checked; only the entries of the last instant seen are kept, and the reading
 * stops at the first bad entry. `suivi` is told the progress after each batch, and (total, total)
 * at the end.
 */
export async function verifierJournal(suivi?: SuiviVerification): Promise<ResultatVerification> {
  const m = await magasin();
  try {
    return await executer(m, ['journal'], 'readonly', async (tx) => {
      const store = tx.objectStore('journal');
      const index = store.index('horodatage');
      const compte = requete(store.count());
      compte.catch(() => undefined);
      const v = new VerificationSuivie();
      // The last instant handed over and the ids seen at it: a batch begins at that instant
      // again (so that no entry sharing it is missed) and skips those.
      let dernier: { instant: unknown; ids: Set<unknown> } | null = null;
      let demande: Promise<EntreeJournal[]> | null = requete(index.getAll(null, LOT_VERIFICATION)) as Promise<EntreeJournal[]>;
      let lues = 0;
      while (demande) {
        const recu: EntreeJournal[] = await demande;
        demande = null;
        let lot = recu;
        if (recu.length === LOT_VERIFICATION) {
          const h = recu[recu.length - 1]!.horodatage;
          if (memeCle(recu[0]!.horodatage, h)) {
            // A whole batch of one instant: that instant is read whole, the next batch starts after it.
            lot = (await requete(index.getAll(IDBKeyRange.only(h)))) as EntreeJournal[];
            demande = requete(index.getAll(IDBKeyRange.lowerBound(h, true), LOT_VERIFICATION)) as Promise<EntreeJournal[]>;
          } else {
            demande = requete(index.getAll(IDBKeyRange.lowerBound(h), LOT_VERIFICATION)) as Promise<EntreeJournal[]>;
          }
          demande.catch(() => undefined);
        }
        if (dernier) {
          const d = dernier;
          let k = 0;
          while (k < lot.length && memeCle(lot[k]!.horodatage, d.instant) && d.ids.has(lot[k]!.id)) k++;
          if (k > 0) lot = lot.slice(k);
        }
        if (lot.length > 0) {
          const instant = lot[lot.length - 1]!.horodatage;
          const ids: Set<unknown> = dernier && memeCle(dernier.instant, instant) ? dernier.ids : new Set<unknown>();
          for (let k = lot.length - 1; k >= 0 && memeCle(lot[k]!.horodatage, instant); k--) ids.add(lot[k]!.id);
          dernier = { instant, ids };
        }
        v.ajouter(lot);
        lues += lot.length;
        if (v.anomalie !== undefined) break;
        const total = await compte;
        suivi?.(Math.min(lues, total), Math.max(lues, total));
      }
      v.finir();
      const total = Math.max(await compte, lues);
      suivi?.(total, total);
      return v.anomalie === undefined ? { intact: true, total } : { intact: false, total, anomalieIndex: v.anomalie };
    });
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
