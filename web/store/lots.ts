// Whole-data operations: reading every module table for an export, and the all-or-nothing writes
// of a backup restore, a synchronisation package import and a conflict resolution. Each write is
// one read-write transaction: a failure anywhere leaves every table as it was.
import {
  erreurMagasin,
  executer,
  magasin,
  parcourirStore,
  requete,
  requetesGroupees,
  tablesModules,
  verifierTableModule,
  type Magasin,
} from './base';
import { appliquerTombstonesDans, lireTombstonesDans, type FicheStockee, type Tombstone } from './fiches';
import { ajouterJournalDans } from './journal';
import type { Enregistrement, EntreeAJournaliser } from './tables';

/** Records per read or write request batch: small enough to keep each page task short. */
export const TAILLE_LOT = 100;

/** Progress of a long operation: records done and records in all. */
export type SuiviLots = (faits: number, total: number) => void;

/** The module table names of the open store, in module order. */
export async function nomsTablesModules(): Promise<string[]> {
  return tablesModules(await magasin());
}

/** Records per read request: each batch is one request of the engine and one short task of the page. */
export const TAILLE_LECTURE = 400;

async function lireParLots(store: IDBObjectStore, taille: number): Promise<Enregistrement[]> {
  const tout: Enregistrement[] = [];
  await parcourirStore(store, taille, (lot) => {
    for (const f of lot) tout.push(f);
  });
  return tout;
}

/** What `parcourirTablesModules` hands over: synchronous calls, in module order then key order. */
export interface VisiteurTables {
  /** A table begins; `total` is the number of records of every module table. */
  table?(nom: string, total: number): void;
  lot(nom: string, fiches: Enregistrement[]): void;
  /** When present, receives the tombstone list read in the same transaction, first. */
  tombstones?(liste: Tombstone[]): void;
}

/**
 * Every record of every module table (training records included), batch by batch, inside one
 * read-only transaction, so the copy is consistent even while saves go on; the records of a
 * batch may be dropped once handled.
 */
export async function parcourirTablesModules(visiteur: VisiteurTables, taille = TAILLE_LECTURE): Promise<void> {
  const m = await magasin();
  const tables = tablesModules(m);
  try {
    await executer(m, visiteur.tombstones ? [...tables, 'meta'] : tables, 'readonly', async (tx) => {
      if (visiteur.tombstones) visiteur.tombstones(await lireTombstonesDans(tx));
      const total = (await Promise.all(tables.map((t) => requete(tx.objectStore(t).count())))).reduce((a, b) => a + b, 0);
      for (const t of tables) {
        visiteur.table?.(t, total);
        await parcourirStore(tx.objectStore(t), taille, (lot) => visiteur.lot(t, lot));
      }
    });
  } catch (e) {
    throw erreurMagasin('Lecture des données impossible', e);
  }
}

/** Every record of every module table, by table in module order (see `parcourirTablesModules`). */
export async function lireTablesModules(suivi?: SuiviLots, taille = TAILLE_LECTURE): Promise<Record<string, Enregistrement[]>> {
  const resultat: Record<string, Enregistrement[]> = {};
  let total = 0;
  let faits = 0;
  await parcourirTablesModules(
    {
      table: (t, n) => {
        resultat[t] = [];
        total = n;
      },
      lot: (t, lot) => {
        for (const f of lot) resultat[t]!.push(f);
        suivi?.((faits += lot.length), total);
      },
    },
    taille,
  );
  return resultat;
}

/** Write batches in flight at once: the engine always has work queued while the page takes turns. */
const LOTS_EN_VOL = 8;

/**
 * Writes records as they are in batches, awaiting only this transaction's own requests: a new
 * batch is issued as soon as the oldest of the batches in flight is done.
 */
async function ecrireParLots(
  store: IDBObjectStore,
  fiches: readonly object[],
  taille: number,
  apresLot: (n: number) => void,
): Promise<void> {
  const enVol: { attente: Promise<unknown>; n: number }[] = [];
  for (let i = 0; i < fiches.length; i += taille) {
    const lot = fiches.slice(i, i + taille);
    const attente = requetesGroupees(lot, (f) => store.put(f));
    attente.catch(() => undefined);
    enVol.push({ attente, n: lot.length });
    if (enVol.length >= LOTS_EN_VOL) {
      const plusAncien = enVol.shift()!;
      await plusAncien.attente;
      apresLot(plusAncien.n);
    }
  }
  for (const l of enVol) {
    await l.attente;
    apresLot(l.n);
  }
}

function tablesPresentes(m: Magasin, tables: Record<string, unknown>): string[] {
  return tablesModules(m).filter((t) => Array.isArray(tables[t]));
}

export interface ContenuRestauration {
  /** Module tables to replace, by name; other names and tables that are not arrays are ignored. */
  tables: Record<string, unknown>;
  /** The organisation identity to store under "structure", when present. */
  structure?: object;
}

export interface BilanRestauration {
  tablesRestaurees: number;
  lignesRestaurees: number;
}

/**
 * Replaces the module tables present in `contenu` with its records as they are, stores its
 * structure and appends the journal entry RESTAURATION_SAUVEGARDE, all in one transaction:
 * the whole backup is applied or nothing changes.
 */
export async function restaurerTablesModules(
  contenu: ContenuRestauration,
  utilisateur: string,
  suivi?: SuiviLots,
  taille = TAILLE_LOT,
): Promise<BilanRestauration> {
  const m = await magasin();
  const tables = tablesPresentes(m, contenu.tables);
  const lignes = tables.reduce((n, t) => n + (contenu.tables[t] as unknown[]).length, 0);
  try {
    await executer(m, [...tablesModules(m), 'parametres', 'journal'], 'readwrite', async (tx) => {
      let faits = 0;
      for (const t of tables) {
        const store = tx.objectStore(t);
        await requete(store.clear());
        await ecrireParLots(store, contenu.tables[t] as object[], taille, (n) => suivi?.((faits += n), lignes));
      }
      if (contenu.structure !== undefined) {
        await requete(tx.objectStore('parametres').put({ cle: 'structure', valeur: contenu.structure }));
      }
      await ajouterJournalDans(
        tx,
        utilisateur,
        'RESTAURATION_SAUVEGARDE',
        'base_locale',
        `tables=${tables.length};lignes=${lignes}`,
      );
    });
  } catch (e) {
    throw erreurMagasin('Restauration de la sauvegarde impossible', e);
  }
  return { tablesRestaurees: tables.length, lignesRestaurees: lignes };
}

/** What the merge of one table decides. */
export interface DecisionFusion<C> {
  ajoutes: Enregistrement[];
  remplaces: Enregistrement[];
  conflits: C[];
}

/** Merge of one table: local records (as stored, training ones included), incoming ones, table name. */
export type Fusionneur<C> = (locaux: Enregistrement[], entrants: readonly Enregistrement[], table: string) => DecisionFusion<C>;

export interface ContenuPaquet {
  tables: Record<string, unknown>;
  tombstones: readonly Tombstone[];
}

export interface BilanPaquet<C> {
  ajoutes: number;
  remplaces: number;
  supprimes: number;
  conflits: C[];
}

/**
 * Applies a synchronisation package in one transaction: the tombstones (records deleted,
 * tombstones merged, SYNC_TOMBSTONES journalled when something was deleted), then, table by table
 * in module order, the records `fusionner` chooses to add and to replace, written as they are.
 * Conflicts are returned, nothing is written for them. All of it is applied or nothing.
 */
export async function appliquerPaquet<C>(
  paquet: ContenuPaquet,
  utilisateur: string,
  fusionner: Fusionneur<C>,
  suivi?: SuiviLots,
  taille = TAILLE_LOT,
): Promise<BilanPaquet<C>> {
  const m = await magasin();
  const modules = tablesModules(m);
  const tables = tablesPresentes(m, paquet.tables);
  const total = tables.reduce((n, t) => n + (paquet.tables[t] as unknown[]).length, 0);
  try {
    return await executer(m, [...modules, 'journal', 'meta'], 'readwrite', async (tx) => {
      const bilan: BilanPaquet<C> = { ajoutes: 0, remplaces: 0, supprimes: 0, conflits: [] };
      bilan.supprimes = await appliquerTombstonesDans(tx, modules, paquet.tombstones, utilisateur);
      let faits = 0;
      for (const t of tables) {
        const store = tx.objectStore(t);
        const locaux = await lireParLots(store, TAILLE_LECTURE);
        const entrants = paquet.tables[t] as Enregistrement[];
        const d = fusionner(locaux, entrants, t);
        await ecrireParLots(store, [...d.ajoutes, ...d.remplaces], taille, () => undefined);
        bilan.ajoutes += d.ajoutes.length;
        bilan.remplaces += d.remplaces.length;
        bilan.conflits.push(...d.conflits);
        suivi?.((faits += entrants.length), total);
      }
      return bilan;
    });
  } catch (e) {
    throw erreurMagasin('Import du paquet de synchronisation impossible', e);
  }
}

/**
 * Writes the record chosen to settle a conflict, replacing the stored one, with its journal
 * entry, in one transaction. `controler` sees the stored record first (or undefined) and may
 * throw to refuse the write, for instance when it changed again since the conflict was seen.
 */
export async function ecrireResolution(
  table: string,
  fiche: FicheStockee,
  journal: EntreeAJournaliser,
  controler?: (stockee: FicheStockee | undefined) => void,
): Promise<void> {
  const m = await magasin();
  verifierTableModule(m, table);
  let refus: unknown = null;
  try {
    await executer(m, [table, 'journal'], 'readwrite', async (tx) => {
      const store = tx.objectStore(table);
      const stockee = (await requete(store.get(fiche.id))) as FicheStockee | undefined;
      try {
        controler?.(stockee);
      } catch (e) {
        refus = e;
        throw e;
      }
      await requete(store.put(fiche));
      await ajouterJournalDans(tx, journal.utilisateur, journal.action, journal.cible, journal.details);
    });
  } catch (e) {
    if (refus !== null && e === refus) throw e;
    throw erreurMagasin("Écriture de la version choisie impossible", e);
  }
}
