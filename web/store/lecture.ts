// Reads of module tables through the page cache: whole reads in batches (each batch one short
// task of the page), record counts from the kept copy or from the base's own count.
import { erreurMagasin, executer, magasin, requete, verifierTableModule, type Magasin } from './base';
import { cacheDe, TAILLE_LOT_CACHE } from './cache';
import type { Enregistrement } from './tables';

/** Every record of a module table in key order, in batches inside one read-only transaction. */
async function lireParLots(m: Magasin, table: string, taille: number): Promise<Enregistrement[]> {
  return executer(m, [table], 'readonly', async (tx) => {
    const store = tx.objectStore(table);
    const cle = store.keyPath as string;
    const tout: Enregistrement[] = [];
    let lot: Enregistrement[];
    let apres: IDBKeyRange | null = null;
    do {
      lot = (await requete(store.getAll(apres, taille))) as Enregistrement[];
      // Frozen batch by batch (the cache keeps and shares these records), so no task is long.
      for (const f of lot) tout.push(Object.freeze(f));
      if (lot.length === taille) apres = IDBKeyRange.lowerBound(lot[lot.length - 1]![cle] as IDBValidKey, true);
    } while (lot.length === taille);
    return tout;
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
 */
export async function lireTableFigee<T = Enregistrement>(table: string): Promise<readonly T[]> {
  const m = await magasin();
  try {
    verifierTableModule(m, table);
    return (await cacheDe(m.db).lireFigee(table, () => lireParLots(m, table, TAILLE_LOT_CACHE))) as readonly T[];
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
