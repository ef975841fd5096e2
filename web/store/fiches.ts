// Record lifecycle: save with versioning, grouped deletion, tombstones (deletion markers), example data.
import { completerCalculs } from '../modules/fiche';
import type { Fiche } from '../modules/modele';
import {
  erreurMagasin,
  executer,
  instantIso,
  magasin,
  nouvelUuid,
  requete,
  requetesGroupees,
  tablesModules,
  verifierTableModule,
} from './base';
import { ajouterJournalDans } from './journal';

/** The metadata every business record carries. */
export const CHAMPS_META = [
  'id',
  'op_uuid',
  'version_enregistrement',
  'cree_le',
  'modifie_le',
  'est_exemple',
  'est_formation',
] as const;

export type FicheStockee = Fiche & {
  id: string;
  op_uuid: string;
  version_enregistrement: number;
  cree_le: string;
  modifie_le: string;
  est_exemple: boolean;
  est_formation: boolean;
};

/** Tombstone: the trace of a deleted record, kept for synchronisation. */
export interface Tombstone {
  table: string;
  id: string;
  deleted_at: string;
  deleted_by: string;
}

export const CLE_TOMBSTONES = 'tombstones_sync';
export const MAX_TOMBSTONES = 2000;

function cleTombstone(t: Tombstone): string {
  return `${t.table}|${t.id}`;
}

/**
 * Stored list, then new tombstones, keyed by table + id: a new key goes at the end, a known key
 * has its entry replaced in place. The last 2000 entries are kept.
 */
export function fusionnerListeTombstones(existants: Tombstone[], nouveaux: Tombstone[]): Tombstone[] {
  const parCle = new Map<string, Tombstone>();
  for (const t of [...existants, ...nouveaux]) {
    if (t === null || typeof t !== 'object') continue;
    parCle.set(cleTombstone(t), t);
  }
  return [...parCle.values()].slice(-MAX_TOMBSTONES);
}

/** The tombstone list inside `tx` (which must hold `meta`). */
export async function lireTombstonesDans(tx: IDBTransaction): Promise<Tombstone[]> {
  const rec = (await requete(tx.objectStore('meta').get(CLE_TOMBSTONES))) as { valeur?: unknown } | undefined;
  return Array.isArray(rec?.valeur) ? (rec.valeur as Tombstone[]) : [];
}

async function ecrireTombstonesDans(tx: IDBTransaction, liste: Tombstone[]): Promise<void> {
  await requete(tx.objectStore('meta').put({ cle: CLE_TOMBSTONES, valeur: liste }));
}

function texteOuVide(v: unknown): string {
  return v === undefined || v === null ? '' : String(v);
}

/** A record's version as compared by synchronisation: a missing or unusable one counts as 1. */
export function versionDe(fiche: unknown): number {
  const v = fiche && typeof fiche === 'object' ? Number((fiche as Record<string, unknown>).version_enregistrement) : NaN;
  return Number.isFinite(v) && v >= 1 ? v : 1;
}

/**
 * The stored record changed since the caller read it (another window, a pulled collaborator
 * change): nothing was written. `stockee` is the record as it is now.
 */
export class ConflitVersion extends Error {
  constructor(
    readonly table: string,
    readonly stockee: FicheStockee,
    readonly versionAttendue: number,
  ) {
    super(
      `Cette fiche a été modifiée ailleurs (version ${versionDe(stockee)} enregistrée, version ${versionAttendue} ouverte).`,
    );
    this.name = 'ConflitVersion';
  }
}

export interface OptionsEnregistrement {
  /**
   * Version the caller's copy was read at. When the stored record carries another version the
   * save is refused with `ConflitVersion`; a record deleted meanwhile is created again.
   */
  versionAttendue?: number | null;
}

/** Creates or updates one business record; a replayed `op_uuid` returns the stored record untouched. */
export async function enregistrerFiche(
  table: string,
  fiche: Fiche,
  utilisateur: string,
  formation = false,
  options: OptionsEnregistrement = {},
): Promise<FicheStockee> {
  const m = await magasin();
  try {
    verifierTableModule(m, table);
    const maintenant = instantIso();
    const id = texteOuVide(fiche.id) || nouvelUuid();
    const op = texteOuVide(fiche.op_uuid) || nouvelUuid();
    const attendue = options.versionAttendue;
    return await executer(m, [table, 'journal', 'meta'], 'readwrite', async (tx) => {
      const store = tx.objectStore(table);
      const stocke = (await requete(store.get(id))) as FicheStockee | undefined;
      if (stocke && stocke.op_uuid === op) return stocke;
      // Training records and real records never turn into one another.
      if (stocke && (stocke.est_formation === true) !== formation) {
        throw new Error(formation ? 'fiche réelle non modifiable en mode formation' : "fiche d'entraînement non modifiable hors du mode formation");
      }
      if (stocke && attendue !== undefined && attendue !== null && versionDe(stocke) !== attendue) {
        throw new ConflitVersion(table, stocke, attendue);
      }
      const version = (stocke ? Number(stocke.version_enregistrement) || 0 : 0) + 1;
      const fusion: Fiche = { ...stocke, ...fiche };
      const nouvelle: FicheStockee = {
        ...fusion,
        id,
        op_uuid: op,
        version_enregistrement: version,
        cree_le: stocke && typeof stocke.cree_le === 'string' && stocke.cree_le ? stocke.cree_le : maintenant,
        modifie_le: maintenant,
        est_exemple: fusion.est_exemple === true,
        est_formation: formation,
      };
      await requete(store.put(nouvelle));
      if (!formation) {
        const tombstones = await lireTombstonesDans(tx);
        const restants = tombstones.filter((t) => !(t && t.table === table && t.id === id));
        if (restants.length !== tombstones.length) await ecrireTombstonesDans(tx, restants);
        await ajouterJournalDans(
          tx,
          utilisateur,
          stocke ? 'MODIFICATION' : 'CREATION',
          `${table}:${id}`,
          `version=${version}`,
        );
      }
      return nouvelle;
    });
  } catch (e) {
    if (e instanceof ConflitVersion) throw e;
    throw erreurMagasin("Échec de l'enregistrement de la fiche", e);
  }
}

/** Deletes the listed records of one table together, marks each deletion and journals it. */
export async function supprimerFiches(table: string, ids: string[], utilisateur: string): Promise<number> {
  if (ids.length === 0) return 0;
  const m = await magasin();
  try {
    verifierTableModule(m, table);
    const maintenant = instantIso();
    const cles = ids.map((id) => texteOuVide(id));
    await executer(m, [table, 'journal', 'meta'], 'readwrite', async (tx) => {
      const store = tx.objectStore(table);
      await requetesGroupees(cles, (id) => store.delete(id));
      const nouveaux = cles.map((id) => ({ table, id, deleted_at: maintenant, deleted_by: String(utilisateur) }));
      await ecrireTombstonesDans(tx, fusionnerListeTombstones(await lireTombstonesDans(tx), nouveaux));
      await ajouterJournalDans(tx, utilisateur, 'SUPPRESSION_GROUPEE', table, `nb=${ids.length}`);
    });
    return ids.length;
  } catch (e) {
    throw erreurMagasin('Échec de la suppression', e);
  }
}

/** The tombstone list, empty when missing or not a list. */
export async function lireTombstones(): Promise<Tombstone[]> {
  const m = await magasin();
  try {
    return await executer(m, ['meta'], 'readonly', lireTombstonesDans);
  } catch (e) {
    throw erreurMagasin('Lecture des marqueurs de suppression impossible', e);
  }
}

/** Merges tombstones received from another device into the stored list. */
export async function fusionnerTombstones(tombstones: Tombstone[]): Promise<Tombstone[]> {
  const m = await magasin();
  try {
    return await executer(m, ['meta'], 'readwrite', async (tx) => {
      const liste = fusionnerListeTombstones(await lireTombstonesDans(tx), tombstones);
      await ecrireTombstonesDans(tx, liste);
      return liste;
    });
  } catch (e) {
    throw erreurMagasin('Enregistrement des marqueurs de suppression impossible', e);
  }
}

/**
 * Inside `tx` (module tables, `journal` and `meta` in read-write mode): deletes the local records
 * named by received tombstones (whatever their version), merges the tombstones and journals the
 * count when something was deleted. Returns the count.
 */
export async function appliquerTombstonesDans(
  tx: IDBTransaction,
  modules: readonly string[],
  tombstones: readonly Tombstone[],
  utilisateur: string,
): Promise<number> {
  if (tombstones.length === 0) return 0;
  let nb = 0;
  for (const t of tombstones) {
    if (!t || typeof t !== 'object' || !modules.includes(t.table)) continue;
    const id = texteOuVide(t.id);
    if (id === '') continue;
    const store = tx.objectStore(t.table);
    if ((await requete(store.getKey(id))) !== undefined) {
      await requete(store.delete(id));
      nb++;
    }
  }
  await ecrireTombstonesDans(tx, fusionnerListeTombstones(await lireTombstonesDans(tx), [...tombstones]));
  if (nb > 0) await ajouterJournalDans(tx, utilisateur, 'SYNC_TOMBSTONES', 'sync_locale', `nb=${nb}`);
  return nb;
}

/**
 * Deletes the local records named by received tombstones (whatever their version), merges the
 * tombstones and journals the count when something was deleted. Done in one transaction.
 */
export async function appliquerTombstones(tombstones: Tombstone[], utilisateur: string): Promise<number> {
  if (tombstones.length === 0) return 0;
  const m = await magasin();
  const modules = tablesModules(m);
  try {
    return await executer(m, [...modules, 'journal', 'meta'], 'readwrite', (tx) =>
      appliquerTombstonesDans(tx, modules, tombstones, utilisateur),
    );
  } catch (e) {
    throw erreurMagasin('Application des suppressions reçues impossible', e);
  }
}

/** Creates the missing example records of every module, computed fields filled. */
export async function genererExemples(utilisateur: string): Promise<number> {
  const m = await magasin();
  try {
    const maintenant = instantIso();
    return await executer(m, [...tablesModules(m), 'journal'], 'readwrite', async (tx) => {
      let nb = 0;
      for (const mod of m.modules) {
        const store = tx.objectStore(mod.table);
        for (const [i, exemple] of mod.exemples.entries()) {
          const id = `ex-${mod.id}-${i + 1}`;
          if ((await requete(store.getKey(id))) !== undefined) continue;
          const fiche: FicheStockee = {
            ...completerCalculs(mod, { ...exemple }),
            id,
            op_uuid: `op-${id}`,
            version_enregistrement: 1,
            cree_le: maintenant,
            modifie_le: maintenant,
            est_exemple: true,
            est_formation: false,
          };
          await requete(store.put(fiche));
          nb++;
        }
      }
      await ajouterJournalDans(tx, utilisateur, 'GENERATION_EXEMPLES', 'tous_modules', `nb=${nb}`);
      return nb;
    });
  } catch (e) {
    throw erreurMagasin('Génération des exemples impossible', e);
  }
}

/** Deletes every record whose `est_exemple` is exactly true; no tombstone. */
export async function effacerExemples(utilisateur: string): Promise<number> {
  const m = await magasin();
  try {
    return await executer(m, [...tablesModules(m), 'journal'], 'readwrite', async (tx) => {
      let nb = 0;
      for (const table of tablesModules(m)) {
        const store = tx.objectStore(table);
        const fiches = (await requete(store.getAll())) as Fiche[];
        const ids = fiches.filter((f) => f.est_exemple === true).map((f) => f.id as IDBValidKey);
        await requetesGroupees(ids, (id) => store.delete(id));
        nb += ids.length;
      }
      await ajouterJournalDans(tx, utilisateur, 'EFFACEMENT_EXEMPLES', 'tous_modules', `nb=${nb}`);
      return nb;
    });
  } catch (e) {
    throw erreurMagasin('Effacement des exemples impossible', e);
  }
}
