// Local object store: database name, table layout, opening, shared handle and transactions.
import { IDENTITE_APPLICATION } from '../modules/identite';
import { MODULES } from '../modules/index';
import type { DefinitionModule } from '../modules/modele';
import { cacheDe, fermerCache } from './cache';
import { requete } from './requetes';

export { parcourirStore, requete } from './requetes';

export const VERSION_SCHEMA = 2;

/** "talmek_" + the package identifier with every character other than an ASCII letter or digit as "_". */
export function nomBase(identifiantPaquet: string = IDENTITE_APPLICATION.identifiantPaquet): string {
  return 'talmek_' + identifiantPaquet.replace(/[^A-Za-z0-9]/g, '_');
}

export interface DefinitionTable {
  nom: string;
  /** Primary key, then secondary indexes. */
  index: string[];
}

export const TABLES_FIXES: readonly DefinitionTable[] = [
  { nom: 'comptes', index: ['id', 'identifiant', 'role', 'actif'] },
  { nom: 'parametres', index: ['cle'] },
  { nom: 'journal', index: ['id', 'horodatage', 'action', 'cible'] },
  { nom: 'meta', index: ['cle'] },
  { nom: 'formation', index: ['id', 'apprenant_id', 'module_id', 'etat'] },
];

/** `id`, `cree_le`, `est_exemple`, `est_formation`, then the first four list columns; empties and repeats dropped. */
export function indexModule(module: DefinitionModule): string[] {
  const liste: string[] = [];
  for (const nom of ['id', 'cree_le', 'est_exemple', 'est_formation', ...module.colonnes.slice(0, 4)]) {
    if (nom && !liste.includes(nom)) liste.push(nom);
  }
  return liste;
}

export function schema(modules: readonly DefinitionModule[]): DefinitionTable[] {
  return [...TABLES_FIXES, ...modules.map((m) => ({ nom: m.table, index: indexModule(m) }))];
}

export type Durabilite = 'strict' | 'relaxed' | 'default';

export interface Magasin {
  db: IDBDatabase;
  modules: readonly DefinitionModule[];
  /** Durability asked of every writing transaction. */
  durabilite: Durabilite;
}

export interface OptionsMagasin {
  fabrique?: IDBFactory;
  nom?: string;
  modules?: readonly DefinitionModule[];
  durabilite?: Durabilite;
}

/** A store error: a French description, " : " and the engine's cause. */
export function erreurMagasin(description: string, cause: unknown): Error {
  const detail =
    cause instanceof Error || cause instanceof DOMException
      ? cause.message || cause.name
      : cause === undefined || cause === null
        ? 'cause inconnue'
        : String(cause);
  return new Error(`${description} : ${detail}`, { cause });
}

/**
 * Issues one request per element without waiting between them, then waits for all. When a
 * request throws synchronously, the ones already issued are left with a handler (they fail
 * when the caller aborts the transaction) and the throw is returned as a rejection.
 */
export function requetesGroupees<E>(elements: Iterable<E>, creer: (e: E) => IDBRequest): Promise<unknown[]> {
  const attentes: Promise<unknown>[] = [];
  try {
    for (const e of elements) {
      const p = requete(creer(e));
      p.catch(() => undefined);
      attentes.push(p);
    }
  } catch (e) {
    return Promise.reject(e);
  }
  return Promise.all(attentes);
}

export function ouvrirMagasin(options: OptionsMagasin = {}): Promise<Magasin> {
  const fabrique = options.fabrique ?? globalThis.indexedDB;
  const modules = options.modules ?? MODULES;
  const tables = schema(modules);
  return new Promise<Magasin>((resolve, reject) => {
    let demande: IDBOpenDBRequest;
    try {
      demande = fabrique.open(options.nom ?? nomBase(), VERSION_SCHEMA);
    } catch (e) {
      reject(erreurMagasin("Ouverture de la base locale impossible", e));
      return;
    }
    demande.onupgradeneeded = () => {
      const db = demande.result;
      const tx = demande.transaction!;
      for (const t of tables) {
        const [cle, ...secondaires] = t.index;
        const store = db.objectStoreNames.contains(t.nom)
          ? tx.objectStore(t.nom)
          : db.createObjectStore(t.nom, { keyPath: cle });
        for (const nom of secondaires) {
          if (!store.indexNames.contains(nom)) store.createIndex(nom, nom, { unique: false });
        }
      }
    };
    demande.onsuccess = () => {
      const db = demande.result;
      // Another connection wants to upgrade or delete the base: let it.
      db.onversionchange = () => db.close();
      resolve({ db, modules, durabilite: options.durabilite ?? 'strict' });
    };
    demande.onerror = () => reject(erreurMagasin("Ouverture de la base locale impossible", demande.error));
    demande.onblocked = () => {
      /* waits for the other connections to close */
    };
  });
}

let partage: Promise<Magasin> | null = null;

/** The store shared by every screen, opened on first use. */
export function magasin(): Promise<Magasin> {
  if (!partage) {
    partage = ouvrirMagasin();
    partage.catch(() => {
      partage = null;
    });
  }
  return partage;
}

/** Makes `m` the shared store (tests, benchmarks), closing the previous one. */
export async function utiliserMagasin(m: Magasin | null): Promise<void> {
  const ancien = partage;
  partage = m ? Promise.resolve(m) : null;
  if (ancien) {
    const a = await ancien.catch(() => null);
    if (a && a !== m) {
      fermerCache(a.db);
      a.db.close();
    }
  }
}

export function tablesModules(m: Magasin): string[] {
  return m.modules.map((mod) => mod.table);
}

export function verifierTableModule(m: Magasin, table: string): void {
  if (!m.modules.some((mod) => mod.table === table)) throw new Error(`Table inconnue : ${table}`);
}

export function verifierTable(m: Magasin, table: string): void {
  if (!m.db.objectStoreNames.contains(table)) throw new Error(`Table inconnue : ${table}`);
}

/**
 * Runs `travail` in one transaction over `tables`. Inside, only this transaction's own requests
 * may be awaited. Any failure, including a request that throws synchronously, aborts the whole
 * transaction; the result is returned only once the transaction has committed.
 */
export async function executer<T>(
  m: Magasin,
  tables: string[],
  mode: IDBTransactionMode,
  travail: (tx: IDBTransaction) => Promise<T>,
): Promise<T> {
  const tx =
    mode === 'readwrite'
      ? m.db.transaction(tables, mode, { durability: m.durabilite })
      : m.db.transaction(tables, mode);
  // The page cache learns of every write, and of its outcome before the caller does.
  const ecriture = mode === 'readwrite' ? cacheDe(m.db).debutEcriture(tables) : null;
  const fin = new Promise<void>((resolve, reject) => {
    tx.oncomplete = () => {
      if (ecriture) cacheDe(m.db).finEcriture(ecriture, true, tx);
      resolve();
    };
    tx.onabort = () => {
      if (ecriture) cacheDe(m.db).finEcriture(ecriture, false, tx);
      reject(tx.error ?? new DOMException('Transaction annulée', 'AbortError'));
    };
  });
  let resultat: T;
  try {
    resultat = await travail(tx);
  } catch (e) {
    try {
      tx.abort();
    } catch {
      // already committed or aborted
    }
    await fin.catch(() => undefined);
    throw e;
  }
  await fin;
  return resultat;
}

export function instantIso(ms: number = Date.now()): string {
  return new Date(ms).toISOString();
}

/** A random UUID in canonical form; also where `crypto.randomUUID` is missing (non-secure pages). */
export function nouvelUuid(): string {
  const c = globalThis.crypto;
  if (typeof c.randomUUID === 'function') return c.randomUUID();
  const o = c.getRandomValues(new Uint8Array(16));
  o[6] = (o[6]! & 0x0f) | 0x40;
  o[8] = (o[8]! & 0x3f) | 0x80;
  const h = Array.from(o, (b) => b.toString(16).padStart(2, '0')).join('');
  return `${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20)}`;
}
