// Append-only audit journal, each entry chained to the previous one by SHA-256.
import { sha256 } from '@noble/hashes/sha2.js';
import { bytesToHex, utf8ToBytes } from '@noble/hashes/utils.js';
import { erreurMagasin, executer, instantIso, magasin, nouvelUuid, requete } from './base';
import { verifierDansTravailleurs } from './journal-travailleurs';
import { EMPREINTE_INITIALE, lireJournalEntier, type Chaine, texteChaine, type EntreeJournal, type ResultatVerification, type SuiviVerification } from './verification-journal';

export {
  EMPREINTE_INITIALE,
  texteChaine,
  type EntreeJournal,
  type ResultatVerification,
  type SuiviVerification,
} from './verification-journal';

/** SHA-256 of the chain text as lower-case hex; synchronous so it can run inside a transaction. */
export function empreinte(e: Omit<EntreeJournal, 'id' | 'hash_courant'>): string {
  return bytesToHex(sha256(utf8ToBytes(texteChaine(e))));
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

/** Entries per read request of a verification in the page: each batch is one short task of the page. */
const LOT_VERIFICATION = 1000;

/**
 * Recomputes the whole chain, oldest entry first, in workers that open the base themselves
 * (`journal-travailleurs.ts`), else in the page. The page reads the table in key order, batch by
 * batch, in one transaction (each batch asked for before the previous one is checked), each
 * entry's own digest checked on the way; the chain order is then found by following the digests
 * from the start, which is much faster than reading through the instant index or sorting. Only
 * when that walk fails (a changed, missing, forked or re-dated entry) are the entries sorted by
 * instant to find the first bad position. `suivi` is told the progress after each batch, and
 * (total, total) at the end.
 */
export async function verifierJournal(suivi?: SuiviVerification): Promise<ResultatVerification> {
  const m = await magasin();
  // Unit tests run the page's check (their engine has no workers).
  const dehors = import.meta.env?.MODE === 'test' ? null : await verifierDansTravailleurs(m.db.name, suivi);
  if (dehors) return dehors;
  let chaine: Chaine;
  try {
    chaine = await executer(m, ['journal'], 'readonly', (tx) => lireJournalEntier(tx.objectStore('journal'), LOT_VERIFICATION, suivi));
  } catch (e) {
    throw erreurMagasin("Lecture du journal d'audit impossible", e);
  }
  return chaine.resultat(suivi);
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
