// Table-level access: whole-table reads and writes as they are (backup restore, accounts,
// settings and internal records). No record metadata is touched here.
import { erreurMagasin, executer, magasin, requete, requetesGroupees, verifierTable } from './base';
import { lireTableModule } from './lecture';
import { ajouterJournalDans, type EntreeJournal } from './journal';

/** A journal entry to append in the same transaction as a write. */
export interface EntreeAJournaliser {
  utilisateur: string;
  action: string;
  cible: string;
  details: string;
}

export type Enregistrement = Record<string, unknown>;

/** Every record of a table, in key order (module tables from the page cache when current). */
export async function lireTable<T = Enregistrement>(table: string): Promise<T[]> {
  const m = await magasin();
  try {
    verifierTable(m, table);
    if (m.modules.some((mod) => mod.table === table)) return (await lireTableModule(m, table)) as T[];
    return await executer(m, [table], 'readonly', async (tx) => (await requete(tx.objectStore(table).getAll())) as T[]);
  } catch (e) {
    throw erreurMagasin(`Lecture de la table ${table} impossible`, e);
  }
}

/** One record by its key, or undefined. */
export async function lireEnregistrement<T = Enregistrement>(table: string, cle: string): Promise<T | undefined> {
  const m = await magasin();
  try {
    verifierTable(m, table);
    return await executer(m, [table], 'readonly', async (tx) => (await requete(tx.objectStore(table).get(cle))) as T | undefined);
  } catch (e) {
    throw erreurMagasin(`Lecture de la table ${table} impossible`, e);
  }
}

async function ecrire(
  table: string,
  enregistrements: readonly object[],
  options: { vider: boolean; journal?: EntreeAJournaliser; supprimer?: readonly string[] },
): Promise<EntreeJournal | undefined> {
  const m = await magasin();
  verifierTable(m, table);
  const tables = options.journal && table !== 'journal' ? [table, 'journal'] : [table];
  return executer(m, tables, 'readwrite', async (tx) => {
    const store = tx.objectStore(table);
    if (options.vider) await requete(store.clear());
    await requetesGroupees(options.supprimer ?? [], (cle) => store.delete(cle));
    // put() throws at once on a record without a valid key; executer() then aborts everything.
    await requetesGroupees(enregistrements, (e) => store.put(e));
    if (!options.journal) return undefined;
    const j = options.journal;
    return ajouterJournalDans(tx, j.utilisateur, j.action, j.cible, j.details);
  });
}

/** Writes records as they are; with `journal`, its entry is appended in the same transaction. */
export async function ecrireEnregistrements(
  table: string,
  enregistrements: readonly object[],
  journal?: EntreeAJournaliser,
): Promise<void> {
  try {
    await ecrire(table, enregistrements, { vider: false, journal });
  } catch (e) {
    throw erreurMagasin(`Écriture dans la table ${table} impossible`, e);
  }
}

/** Records to write into one table, as they are. */
export interface EcritureTable {
  table: string;
  enregistrements: readonly object[];
}

/** Refusal of `ecrireTables` when the table that must be empty holds a record. */
export class RefusTableNonVide extends Error {}

/**
 * Writes records into several tables in one transaction, with `journal` appended in it: all or
 * nothing. With `siVide`, the write happens only while that table holds no record; otherwise
 * nothing is written and a `RefusTableNonVide` carrying `siVide.refus` is thrown. The check runs
 * inside the same transaction, so two concurrent callers cannot both pass it.
 */
export async function ecrireTables(
  ecritures: readonly EcritureTable[],
  options: { journal?: EntreeAJournaliser; siVide?: { table: string; refus: string } } = {},
): Promise<void> {
  const m = await magasin();
  const noms = new Set(ecritures.map((e) => e.table));
  if (options.journal) noms.add('journal');
  if (options.siVide) noms.add(options.siVide.table);
  try {
    for (const t of noms) verifierTable(m, t);
    await executer(m, [...noms], 'readwrite', async (tx) => {
      const vide = options.siVide;
      if (vide && (await requete(tx.objectStore(vide.table).count())) > 0) throw new RefusTableNonVide(vide.refus);
      await Promise.all(
        ecritures.map((e) => {
          const store = tx.objectStore(e.table);
          return requetesGroupees(e.enregistrements, (x) => store.put(x));
        }),
      );
      const j = options.journal;
      if (j) await ajouterJournalDans(tx, j.utilisateur, j.action, j.cible, j.details);
    });
  } catch (e) {
    if (e instanceof RefusTableNonVide) throw e;
    throw erreurMagasin(`Écriture dans les tables ${[...noms].join(', ')} impossible`, e);
  }
}

/** Deletes records by key; with `journal`, its entry is appended in the same transaction. */
export async function supprimerEnregistrements(
  table: string,
  cles: readonly string[],
  journal?: EntreeAJournaliser,
): Promise<void> {
  try {
    await ecrire(table, [], { vider: false, journal, supprimer: cles });
  } catch (e) {
    throw erreurMagasin(`Suppression dans la table ${table} impossible`, e);
  }
}

/** Empties a table. */
export async function viderTable(table: string): Promise<void> {
  try {
    await ecrire(table, [], { vider: true });
  } catch (e) {
    throw erreurMagasin(`Vidage de la table ${table} impossible`, e);
  }
}

/** Empties a table and writes the records as they are, in one transaction: all or nothing. */
export async function remplacerTable(table: string, enregistrements: readonly object[]): Promise<void> {
  try {
    await ecrire(table, enregistrements, { vider: true });
  } catch (e) {
    throw erreurMagasin(`Remplacement de la table ${table} impossible`, e);
  }
}

/** Value of a `parametres` record, or undefined. */
export async function lireParametre(cle: string): Promise<unknown> {
  return (await lireEnregistrement<{ valeur?: unknown }>('parametres', cle))?.valeur;
}

/** Writes a `parametres` record; with `journal`, its entry is appended in the same transaction. */
export async function ecrireParametre(cle: string, valeur: unknown, journal?: EntreeAJournaliser): Promise<void> {
  await ecrireEnregistrements('parametres', [{ cle, valeur }], journal);
}

/** Writes the organisation identity record "structure". */
export async function ecrireStructure(valeur: unknown, journal?: EntreeAJournaliser): Promise<void> {
  await ecrireParametre('structure', valeur, journal);
}

/** Value of a `meta` record, or undefined. */
export async function lireMeta(cle: string): Promise<unknown> {
  return (await lireEnregistrement<{ valeur?: unknown }>('meta', cle))?.valeur;
}

/** Writes a `meta` record. */
export async function ecrireMeta(cle: string, valeur: unknown, journal?: EntreeAJournaliser): Promise<void> {
  await ecrireEnregistrements('meta', [{ cle, valeur }], journal);
}

/** Records of another table written in the same transaction as a `meta` change. */
export interface EcritureJointe {
  table: string;
  enregistrements: readonly object[];
}

/**
 * Reads a `meta` value and writes what `changer` makes of it, in one transaction, so that two
 * writers of the same key never undo each other's change. `changer` runs synchronously inside
 * the transaction (it may throw to write nothing and reject); when it returns undefined nothing
 * is written. With `avec`, records of another table are written in the same transaction, and
 * with `journal` its entry (or the entry made from the new value) is appended there too.
 * Resolves with the value written (undefined when nothing was).
 */
export async function modifierMeta<T>(
  cle: string,
  changer: (actuelle: unknown) => T | undefined,
  options: { avec?: EcritureJointe; journal?: EntreeAJournaliser | ((nouvelle: T) => EntreeAJournaliser) } = {},
): Promise<T | undefined> {
  const m = await magasin();
  const tables = new Set(['meta']);
  if (options.avec) {
    verifierTable(m, options.avec.table);
    tables.add(options.avec.table);
  }
  if (options.journal) tables.add('journal');
  try {
    return await executer(m, [...tables], 'readwrite', async (tx) => {
      const store = tx.objectStore('meta');
      const actuelle = ((await requete(store.get(cle))) as { valeur?: unknown } | undefined)?.valeur;
      const nouvelle = changer(actuelle);
      if (nouvelle === undefined) return undefined;
      const ecritures: Promise<unknown>[] = [requete(store.put({ cle, valeur: nouvelle }))];
      if (options.avec) {
        const autre = tx.objectStore(options.avec.table);
        ecritures.push(requetesGroupees(options.avec.enregistrements, (e) => autre.put(e)));
      }
      await Promise.all(ecritures);
      if (options.journal) {
        const j = typeof options.journal === 'function' ? options.journal(nouvelle) : options.journal;
        await ajouterJournalDans(tx, j.utilisateur, j.action, j.cible, j.details);
      }
      return nouvelle;
    });
  } catch (e) {
    throw erreurMagasin(`Écriture de la donnée interne ${cle} impossible`, e);
  }
}
