// Reads of module tables through the page cache: whole reads in batches (each batch one short
// task of the page), optionally preceded by the first records in a screen's order, and record
// counts from the kept copy or from the base's own count.
import { erreurMagasin, executer, magasin, parcourirStore, requete, verifierTableModule, type Magasin } from './base';
import { cacheDe, TAILLE_LOT_CACHE } from './cache';
import type { Enregistrement } from './tables';

/**
 * Every record of a module table in key order, in batches inside one read-only transaction. The
 * next batch is asked for before the current one is handled, so the engine keeps working while
 * the page takes its turn between batches.
 */
async function lireParLots(m: Magasin, table: string, taille: number): Promise<Enregistrement[]> {
  return executer(m, [table], 'readonly', async (tx) => {
    const tout: Enregistrement[] = [];
    // Frozen batch by batch (the cache keeps and shares these records), so no task is long.
    await parcourirStore(tx.objectStore(table), taille, (lot) => {
      for (const f of lot) tout.push(Object.freeze(f));
    });
    return tout;
  });
}

/** What a screen needs first from a table that is not yet in the page. */
export interface DebutLecture<T = Enregistrement> {
  /**
   * The order of the first records: a declared index of the table (or its key), and a
   * direction. An index the table does not have means key order.
   */
  index: string;
  sens: 'asc' | 'desc';
  /** How many records to hand over first (a table that has no more is simply read whole). */
  nombre: number;
  /** Called once with the first records in that order, before the whole table is read. */
  surDebut(premiers: readonly T[]): void;
}

/** `getAllRecords`, where the engine has it: records with their keys, in either direction. */
interface AvecGetAllRecords {
  getAllRecords?: (options: { query: null; count: number; direction: 'prev' }) => IDBRequest<{ value: unknown }[]>;
}

/** The first `nombre` + 1 records of a module table in the order of `index`, in a transaction of their own. */
async function lirePremiers(m: Magasin, table: string, debut: DebutLecture<unknown>): Promise<Enregistrement[]> {
  return executer(m, [table], 'readonly', async (tx) => {
    const store = tx.objectStore(table);
    const source: IDBObjectStore | IDBIndex = store.indexNames.contains(debut.index) ? store.index(debut.index) : store;
    // One more than asked for tells whether the table holds more than the first part.
    const n = debut.nombre + 1;
    if (debut.sens === 'asc') return (await requete(source.getAll(null, n))) as Enregistrement[];
    // Newest first in one request where the engine offers it, else a cursor step per record.
    const enUneFois = (source as unknown as AvecGetAllRecords).getAllRecords;
    if (typeof enUneFois === 'function') {
      const lus = await requete(enUneFois.call(source, { query: null, count: n, direction: 'prev' }));
      return lus.map((e) => e.value as Enregistrement);
    }
    const liste: Enregistrement[] = [];
    let curseur = await requete(source.openCursor(null, 'prev'));
    while (curseur) {
      liste.push(curseur.value as Enregistrement);
      if (liste.length >= n) break;
      curseur.continue();
      curseur = await requete(curseur.request as IDBRequest<IDBCursorWithValue | null>);
    }
    return liste;
  });
}

/** Every record of a module table (see `lireTable`). */
export function lireTableModule(m: Magasin, table: string): Promise<Enregistrement[]> {
  return cacheDe(m.db).lire(table, () => lireParLots(m, table, TAILLE_LOT_CACHE));
}

/**
 * Every record of a module table in key order, as a read-only array (never to be changed: it is
 * the page's copy) that stays the same object for as long as the table does not change: screens
 * may keep what they derive from it by identity.
 *
 * With `debut`, when the table is not in the page yet, its first records in the order asked for
 * are read first, in a transaction of their own, and handed to `debut.surDebut` before the whole
 * table is read: a screen shows them without waiting for the rest. They are frozen too.
 */
export async function lireTableFigee<T = Enregistrement>(table: string, debut?: DebutLecture<T>): Promise<readonly T[]> {
  const m = await magasin();
  try {
    verifierTableModule(m, table);
    const cache = cacheDe(m.db);
    if (!debut || debut.nombre < 1 || cache.aJour(table)) {
      return (await cache.lireFigee(table, () => lireParLots(m, table, TAILLE_LOT_CACHE))) as readonly T[];
    }
    // Read before the rest, so that the engine and the page serve it first. A failure here is
    // left to the whole read, which decides whether the table can be read.
    const premiers = await lirePremiers(m, table, debut).catch(() => null);
    // A table that fits in the first part is as fast to read whole: no first part then.
    if (premiers && premiers.length > debut.nombre) {
      const partie = premiers.slice(0, debut.nombre);
      for (const f of partie) Object.freeze(f);
      debut.surDebut(partie as readonly T[]);
    }
    return (await cache.lireFigee(table, () => lireParLots(m, table, TAILLE_LOT_CACHE))) as readonly T[];
  } catch (e) {
    throw erreurMagasin(`Lecture de la table ${table} impossible`, e);
  }
}

/**
 * Number of records of a module table for which `garder` holds: counted on the kept copy, or
 * else on a whole read that the cache then keeps. Without `garder`, the base's own count.
 */
export async function compterTable(table: string, garder?: (f: Enregistrement) => boolean): Promise<number> {
  const m = await magasin();
  verifierTableModule(m, table);
  const cache = cacheDe(m.db);
  const connu = cache.compter(table, garder);
  if (connu !== undefined) return connu;
  if (!garder) return executer(m, [table], 'readonly', (tx) => requete(tx.objectStore(table).count()));
  let n = 0;
  for (const f of await lireTableModule(m, table)) if (garder(f)) n++;
  return n;
}

/** Tells `f` the module tables another tab or window of the same profile has just written. */
export async function ecouterEcrituresAilleurs(f: (tables: string[]) => void): Promise<() => void> {
  const m = await magasin();
  return cacheDe(m.db).ecouterEcrituresAilleurs(f);
}

/** Drops every kept copy of the shared store (benchmarks, tests). */
export async function oublierCacheTables(): Promise<void> {
  const m = await magasin();
  cacheDe(m.db).vider();
}
