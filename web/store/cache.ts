// Page cache of the module tables: a table read once stays in memory for the life of the page, so
// that opening a module again, counting records or publishing a snapshot costs no reading.
//
// Every write of the store goes through `executer`, which tells this cache when a read-write
// transaction starts and when it ends. Each table has a version, raised at both instants; a kept
// copy is served only while its version is the table's current one and no write is in progress.
// A write that described its changes (`noterModifications`: the saved records, the deleted keys)
// is applied to the kept copy once committed; any other write drops the copy, and the next read
// goes to the base. Other tabs and windows of the same profile are told of every committed write
// over a BroadcastChannel named after the base, and drop their copies of the tables named.
import type { Enregistrement } from './tables';

/** Records per read request of a whole-table read: each batch is one short task of the page. */
export const TAILLE_LOT_CACHE = 2000;

interface CopieTable {
  version: number;
  /**
   * The records in key order, frozen. The array is replaced, never changed, once handed out; it
   * is not frozen itself (a frozen array of this size is several times slower to copy).
   */
  lignes: Enregistrement[];
}

interface EtatTable {
  version: number;
  /** Writes of this page begun and not yet ended. */
  enCours: number;
  copie?: CopieTable;
  /** A whole read in progress that a later read may share. */
  lecture?: { version: number; promesse: Promise<Enregistrement[]> };
}

/** The changes of one table, in order: a record put, or a key deleted. */
type Modifications = ({ mise: Enregistrement } | { supprimee: IDBValidKey })[];

/** A write in progress, as seen by the cache. */
export interface EcritureSuivie {
  tables: readonly string[];
  /** Per table: version after the start, and whether the kept copy was current at the start. */
  departs: Map<string, { version: number; copieAJour: boolean }>;
}

/** What the other tabs receive. */
interface AvisEcriture {
  type: 'ecriture';
  tables: string[];
}

const modificationsParTransaction = new WeakMap<IDBTransaction, Map<string, Modifications>>();

function gelee(f: Enregistrement): Enregistrement {
  return Object.isFrozen(f) ? f : Object.freeze(f);
}

/** Position of `cle` in `lignes` (key order on `champ`), or where it would go; -1 when not comparable. */
function position(lignes: Enregistrement[], champ: string, cle: unknown): { i: number; trouve: boolean } | null {
  if (typeof cle !== 'string') return null;
  let bas = 0;
  let haut = lignes.length;
  while (bas < haut) {
    const milieu = (bas + haut) >> 1;
    const c = lignes[milieu]![champ];
    if (typeof c !== 'string') return null;
    if (c < cle) bas = milieu + 1;
    else haut = milieu;
  }
  const c = lignes[bas]?.[champ];
  return { i: bas, trouve: c === cle };
}

/** The copy with the changes applied, or null when they cannot be applied exactly. */
function appliquer(lignes: Enregistrement[], m: Modifications, champ: string): Enregistrement[] | null {
  const resultat = lignes.slice();
  for (const op of m) {
    if ('supprimee' in op) {
      const p = position(resultat, champ, op.supprimee);
      if (!p) return null;
      if (p.trouve) resultat.splice(p.i, 1);
    } else {
      const p = position(resultat, champ, op.mise[champ]);
      if (!p) return null;
      const copie = gelee({ ...op.mise });
      if (p.trouve) resultat[p.i] = copie;
      else resultat.splice(p.i, 0, copie);
    }
  }
  return resultat;
}

export class CacheTables {
  private readonly etats = new Map<string, EtatTable>();
  private readonly canal: BroadcastChannel | null;
  private readonly abonnes = new Set<(tables: string[]) => void>();

  constructor(nomBase: string, private readonly champCle = 'id') {
    this.canal = typeof BroadcastChannel === 'function' ? new BroadcastChannel(`talmek-magasin:${nomBase}`) : null;
    if (this.canal) {
      this.canal.onmessage = (e: MessageEvent<unknown>) => this.recevoir(e.data);
      // Never keeps a Node process (tests) alive.
      (this.canal as BroadcastChannel & { unref?: () => void }).unref?.();
    }
  }

  private etat(table: string): EtatTable {
    let e = this.etats.get(table);
    if (!e) {
      e = { version: 0, enCours: 0 };
      this.etats.set(table, e);
    }
    return e;
  }

  /** A read-write transaction over `tables` begins. */
  debutEcriture(tables: readonly string[]): EcritureSuivie {
    const departs = new Map<string, { version: number; copieAJour: boolean }>();
    for (const t of tables) {
      const e = this.etat(t);
      const copieAJour = !!e.copie && e.copie.version === e.version && e.enCours === 0;
      e.version++;
      e.enCours++;
      departs.set(t, { version: e.version, copieAJour });
    }
    return { tables, departs };
  }

  /** The transaction ended: committed (`validee`) with the changes it described, or aborted. */
  finEcriture(ecriture: EcritureSuivie, validee: boolean, tx: IDBTransaction): void {
    const modifications = modificationsParTransaction.get(tx);
    modificationsParTransaction.delete(tx);
    for (const t of ecriture.tables) {
      const e = this.etat(t);
      const depart = ecriture.departs.get(t)!;
      const seule = depart.copieAJour && e.version === depart.version && e.copie !== undefined;
      e.enCours--;
      e.version++;
      if (!seule) {
        e.copie = undefined;
        continue;
      }
      if (!validee) {
        e.copie!.version = e.version;
        continue;
      }
      const m = modifications?.get(t);
      const lignes = m ? appliquer(e.copie!.lignes, m, this.champCle) : null;
      e.copie = lignes ? { version: e.version, lignes } : undefined;
    }
    if (validee && this.canal) {
      const avis: AvisEcriture = { type: 'ecriture', tables: [...ecriture.tables] };
      try {
        this.canal.postMessage(avis);
      } catch {
        // A closed channel: nothing else listens any more.
      }
    }
  }

  /** Another tab or window wrote: its tables are read again from the base. */
  private recevoir(donnee: unknown): void {
    if (!donnee || typeof donnee !== 'object' || (donnee as AvisEcriture).type !== 'ecriture') return;
    const tables = (donnee as AvisEcriture).tables;
    if (!Array.isArray(tables)) return;
    const nommees = tables.filter((t): t is string => typeof t === 'string');
    for (const t of nommees) {
      const e = this.etat(t);
      e.version++;
      e.copie = undefined;
    }
    for (const f of this.abonnes) f(nommees);
  }

  /** `f` is called with the table names each time another tab or window has written. */
  ecouterEcrituresAilleurs(f: (tables: string[]) => void): () => void {
    this.abonnes.add(f);
    return () => this.abonnes.delete(f);
  }

  /**
   * Every record of `table`, as a read-only array of frozen records: the kept copy itself when
   * current (the same array for as long as the table does not change), or `lire()`, whose result
   * is kept when no write began meanwhile.
   */
  async lireFigee(table: string, lire: () => Promise<Enregistrement[]>): Promise<readonly Enregistrement[]> {
    const e = this.etat(table);
    if (e.enCours === 0 && e.copie && e.copie.version === e.version) return e.copie.lignes;
    if (e.enCours === 0 && e.lecture && e.lecture.version === e.version) return e.lecture.promesse;
    const version = e.version;
    const stable = e.enCours === 0;
    const promesse = lire().then((lignes) => {
      for (const f of lignes) gelee(f);
      if (stable && e.version === version && e.enCours === 0) e.copie = { version, lignes };
      return lignes;
    });
    if (stable) e.lecture = { version, promesse };
    try {
      return await promesse;
    } finally {
      if (e.lecture?.promesse === promesse) e.lecture = undefined;
    }
  }

  /** As `lireFigee`, in an array that is the caller's (the records stay frozen and shared). */
  async lire(table: string, lire: () => Promise<Enregistrement[]>): Promise<Enregistrement[]> {
    return (await this.lireFigee(table, lire)).slice();
  }

  /** Whether a current copy of `table` is kept (a read would cost nothing). */
  aJour(table: string): boolean {
    const e = this.etats.get(table);
    return !!e && e.enCours === 0 && !!e.copie && e.copie.version === e.version;
  }

  /** Number of records of `table` when a current copy is kept, else undefined. */
  compter(table: string, filtre?: (f: Enregistrement) => boolean): number | undefined {
    const e = this.etats.get(table);
    if (!e || e.enCours !== 0 || !e.copie || e.copie.version !== e.version) return undefined;
    if (!filtre) return e.copie.lignes.length;
    let n = 0;
    for (const f of e.copie.lignes) if (filtre(f)) n++;
    return n;
  }

  /** Drops every kept copy (benchmarks, tests). */
  vider(): void {
    for (const e of this.etats.values()) {
      e.version++;
      e.copie = undefined;
    }
  }

  fermer(): void {
    this.canal?.close();
    this.abonnes.clear();
    this.etats.clear();
  }
}

/**
 * Inside a read-write transaction: these are changes it makes to `table` (keys deleted, then
 * records put; further calls add in order). A transaction that writes a table without describing
 * it makes the cache drop its copy of that table.
 */
export function noterModifications(
  tx: IDBTransaction,
  table: string,
  mises: readonly Enregistrement[],
  supprimees: readonly IDBValidKey[] = [],
): void {
  let parTable = modificationsParTransaction.get(tx);
  if (!parTable) {
    parTable = new Map();
    modificationsParTransaction.set(tx, parTable);
  }
  const m = parTable.get(table) ?? [];
  for (const cle of supprimees) m.push({ supprimee: cle });
  for (const f of mises) m.push({ mise: f });
  parTable.set(table, m);
}

const caches = new WeakMap<IDBDatabase, CacheTables>();

/** The cache of one open base (one per connection: another connection is another tab). */
export function cacheDe(db: IDBDatabase): CacheTables {
  let c = caches.get(db);
  if (!c) {
    c = new CacheTables(db.name);
    caches.set(db, c);
  }
  return c;
}

/** Closes the cache of a connection being closed. */
export function fermerCache(db: IDBDatabase): void {
  caches.get(db)?.fermer();
  caches.delete(db);
}
