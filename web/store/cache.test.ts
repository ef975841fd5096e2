import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { executer, ouvrirMagasin, requete, utiliserMagasin, type Magasin } from './base';
import {
  ConflitVersion,
  appliquerTombstones,
  effacerExemples,
  enregistrerFiche,
  genererExemples,
  supprimerFiches,
} from './fiches';
import { compterTable, ecouterEcrituresAilleurs } from './lecture';
import { appliquerPaquet, ecrireResolution, restaurerTablesModules, type Fusionneur } from './lots';
import { MODULES_ESSAI } from './magasin.fixtures';
import { ecrireEnregistrements, lireTable, remplacerTable, supprimerEnregistrements, viderTable } from './tables';

let fabrique: IDBFactory;
let m: Magasin;
const NOM = 'talmek_cache_essai';

beforeEach(async () => {
  fabrique = new IDBFactory();
  m = await ouvrirMagasin({ fabrique, nom: NOM, modules: MODULES_ESSAI });
  await utiliserMagasin(m);
});
afterEach(async () => {
  vi.restoreAllMocks();
  await utiliserMagasin(null);
});

/** The table as stored, read on a connection of its own (no cache involved). */
async function enBase(table: string): Promise<unknown[]> {
  const autre = await ouvrirMagasin({ fabrique, nom: NOM, modules: MODULES_ESSAI });
  try {
    return await executer(autre, [table], 'readonly', (tx) => requete(tx.objectStore(table).getAll()));
  } finally {
    autre.db.close();
  }
}

function fiche(id: string, extra: Record<string, unknown> = {}) {
  return { id, op_uuid: 'op-' + id, version_enregistrement: 1, cree_le: 'c', modifie_le: 'm', est_exemple: false, est_formation: false, ...extra };
}

/** Counts the transactions opened on the shared connection from now on. */
function compterTransactions() {
  const espion = vi.spyOn(m.db, 'transaction');
  return () => espion.mock.calls.length;
}

const garderTout: Fusionneur<never> = (locaux, entrants) => {
  const connus = new Set(locaux.map((f) => f.id));
  return {
    ajoutes: entrants.filter((f) => !connus.has(f.id)),
    remplaces: entrants.filter((f) => connus.has(f.id)),
    conflits: [],
  };
};

describe('page cache of module tables', () => {
  beforeEach(async () => {
    await remplacerTable('vehicules', [fiche('b', { immatriculation: 'B' }), fiche('d', { immatriculation: 'D' })]);
    await remplacerTable('contrats', [fiche('k', { numero_contrat: 'K' })]);
  });

  it('serves a table read again without a transaction, as copies of the array with frozen records', async () => {
    const premiere = await lireTable<Record<string, unknown>>('vehicules');
    const transactions = compterTransactions();
    const seconde = await lireTable<Record<string, unknown>>('vehicules');
    expect(transactions()).toBe(0);
    expect(seconde).toEqual(premiere);
    seconde.pop();
    expect(() => {
      seconde[0]!.immatriculation = 'changée';
    }).toThrow(TypeError);
    expect(await lireTable('vehicules')).toEqual(await enBase('vehicules'));
  });

  // Each write path, after both tables were read once: the next reads equal the base exactly.
  const ECRITURES: [string, () => Promise<unknown>][] = [
    ['a new record saved', () => enregistrerFiche('vehicules', { id: 'c', immatriculation: 'C' }, 'chef')],
    ['a record saved again', () => enregistrerFiche('vehicules', { id: 'b', immatriculation: 'B2' }, 'chef')],
    ['a save from the first place in key order', () => enregistrerFiche('vehicules', { id: 'a', immatriculation: 'A' }, 'chef')],
    ['records deleted', () => supprimerFiches('vehicules', ['b', 'absent'], 'chef')],
    ['a training record saved', () => enregistrerFiche('vehicules', { id: 'e', immatriculation: 'E' }, 'chef', true)],
    [
      'a package imported',
      () =>
        appliquerPaquet(
          { tables: { vehicules: [fiche('d', { immatriculation: 'D importé' }), fiche('z')] }, tombstones: [{ table: 'contrats', id: 'k', deleted_at: 'x', deleted_by: 'y' }] },
          'chef',
          garderTout,
        ),
    ],
    ['a backup restored', () => restaurerTablesModules({ tables: { vehicules: [fiche('r', { immatriculation: 'R' })] } }, 'chef')],
    ['examples generated', () => genererExemples('chef')],
    ['examples erased', async () => {
      await genererExemples('chef');
      await lireTable('vehicules');
      await effacerExemples('chef');
    }],
    ['received deletions applied', () => appliquerTombstones([{ table: 'vehicules', id: 'd', deleted_at: 'x', deleted_by: 'y' }], 'chef')],
    ['a pulled change stored over a known record', () => enregistrerFiche('vehicules', fiche('d', { op_uuid: 'op-distant', immatriculation: 'D distant', version_enregistrement: 2 }), 'collab')],
    ['a settled conflict written', () => ecrireResolution('vehicules', fiche('b', { immatriculation: 'choisie' }) as never, { utilisateur: 'chef', action: 'RESOLUTION', cible: 'vehicules:b', details: '' })],
    ['a table replaced', () => remplacerTable('vehicules', [fiche('x')])],
    ['records written as they are', () => ecrireEnregistrements('vehicules', [fiche('b', { immatriculation: 'brut' })])],
    ['records deleted as they are', () => supprimerEnregistrements('vehicules', ['d'])],
    ['a table emptied', () => viderTable('vehicules')],
  ];
  it.each(ECRITURES)('%s is seen by the next read', async (_nom, ecrire) => {
    await lireTable('vehicules');
    await lireTable('contrats');
    await ecrire();
    expect(await lireTable('vehicules')).toEqual(await enBase('vehicules'));
    expect(await lireTable('contrats')).toEqual(await enBase('contrats'));
    expect(await compterTable('vehicules')).toBe((await enBase('vehicules')).length);
  });

  it('applies its own saves and deletions to the kept copy instead of reading the table again', async () => {
    await lireTable('vehicules');
    const enregistree = await enregistrerFiche('vehicules', { id: 'c', immatriculation: 'C' }, 'chef');
    await supprimerFiches('vehicules', ['d'], 'chef');
    const transactions = compterTransactions();
    const lue = await lireTable('vehicules');
    expect(transactions()).toBe(0);
    expect(lue).toEqual(await enBase('vehicules'));
    // The caller's record is not the kept one.
    enregistree.immatriculation = 'modifiée après coup';
    expect((await lireTable<Record<string, unknown>>('vehicules')).find((f) => f.id === 'c')!.immatriculation).toBe('C');
  });

  it('keeps the copy unchanged when a save is refused', async () => {
    await lireTable('vehicules');
    await enregistrerFiche('vehicules', { id: 'b', immatriculation: 'B2' }, 'chef');
    await expect(enregistrerFiche('vehicules', { id: 'b', immatriculation: 'B3' }, 'chef', false, { versionAttendue: 1 })).rejects.toBeInstanceOf(ConflitVersion);
    expect(await lireTable('vehicules')).toEqual(await enBase('vehicules'));
  });

  it('never keeps a read that a write overtook', async () => {
    const enVol = lireTable('vehicules');
    const ecriture = enregistrerFiche('vehicules', { id: 'c', immatriculation: 'C' }, 'chef');
    await Promise.all([enVol, ecriture]);
    expect(await lireTable('vehicules')).toEqual(await enBase('vehicules'));
    // And a read begun while a write is in progress is not kept either.
    const ecriture2 = enregistrerFiche('vehicules', { id: 'e', immatriculation: 'E' }, 'chef');
    const pendant = lireTable('vehicules');
    await Promise.all([ecriture2, pendant]);
    expect(await lireTable('vehicules')).toEqual(await enBase('vehicules'));
  });

  it('counts with a filter on the kept copy, and reads the table once when none is kept', async () => {
    await enregistrerFiche('vehicules', { id: 'f', immatriculation: 'F' }, 'chef', true);
    const horsFormation = (f: Record<string, unknown>) => f.est_formation !== true;
    expect(await compterTable('vehicules', horsFormation)).toBe(2);
    const transactions = compterTransactions();
    expect(await compterTable('vehicules', horsFormation)).toBe(2);
    expect(await compterTable('vehicules')).toBe(3);
    expect(transactions()).toBe(0);
  });

  it('drops its copy when another tab of the same profile writes, and tells the listeners', async () => {
    await lireTable('vehicules');
    await lireTable('contrats');
    const autreOnglet = await ouvrirMagasin({ fabrique, nom: NOM, modules: MODULES_ESSAI });
    const avis = new Promise<string[]>((ok) => {
      void ecouterEcrituresAilleurs(ok);
    });
    // The other tab saves through its own store connection.
    await executer(autreOnglet, ['vehicules'], 'readwrite', (tx) => requete(tx.objectStore('vehicules').put(fiche('o', { immatriculation: 'autre onglet' }))));
    expect(await avis).toEqual(['vehicules']);
    expect(await lireTable('vehicules')).toEqual(await enBase('vehicules'));
    expect((await lireTable<Record<string, unknown>>('vehicules')).map((f) => f.id)).toEqual(['b', 'd', 'o']);
    // The table it did not write is still served from memory.
    const transactions = compterTransactions();
    await lireTable('contrats');
    expect(transactions()).toBe(0);
    autreOnglet.db.close();
  });
});
