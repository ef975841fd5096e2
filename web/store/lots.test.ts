import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Magasin } from './base';
import { magasinEssai } from './magasin.fixtures';
import { ConflitVersion, enregistrerFiche, lireTombstones, supprimerFiches, type FicheStockee } from './fiches';
import { lireJournalRecent, verifierJournal } from './journal';
import { appliquerPaquet, ecrireResolution, lireTablesModules, restaurerTablesModules, type Fusionneur } from './lots';
import { ecrireEnregistrements, ecrireMeta, ecrireStructure, lireEnregistrement, lireMeta, lireParametre, lireTable } from './tables';

let m: Magasin;

beforeEach(async () => {
  m = await magasinEssai();
});
afterEach(() => {
  vi.restoreAllMocks();
});

function fiche(id: string, extra: Record<string, unknown> = {}) {
  return { id, op_uuid: 'op-' + id, version_enregistrement: 1, cree_le: 'c', modifie_le: 'm', est_exemple: false, est_formation: false, ...extra };
}

/** Everything a restore or import must leave alone or change together. */
async function etatComplet() {
  return {
    vehicules: await lireTable('vehicules'),
    contrats: await lireTable('contrats'),
    structure: await lireParametre('structure'),
    comptes: await lireTable('comptes'),
    journal: await lireTable('journal'),
    meta: await lireTable('meta'),
  };
}

async function preparer() {
  await enregistrerFiche('vehicules', { id: 'v1', immatriculation: 'local' }, 'chef');
  await enregistrerFiche('contrats', { id: 'c1', numero_contrat: 'CTR-L' }, 'chef');
  await supprimerFiches('vehicules', ['ancien'], 'chef');
  await ecrireStructure({ nomOrganisme: 'Avant' });
  await ecrireEnregistrements('comptes', [{ id: 'p', identifiant: 'chef', role: 'proprietaire', actif: true }]);
  await ecrireMeta('invitations_equipe', [{ code: 'X' }]);
}

/** Makes the n-th put of any object store throw, as a storage failure half-way would. */
function echouerAuPut(n: number) {
  const proto = Object.getPrototypeOf(m.db.transaction(['vehicules'], 'readonly').objectStore('vehicules')) as IDBObjectStore;
  const original = proto.put;
  let appels = 0;
  return vi.spyOn(proto, 'put').mockImplementation(function (this: IDBObjectStore, ...args: Parameters<IDBObjectStore['put']>) {
    if (++appels === n) throw new DOMException('Disque plein', 'QuotaExceededError');
    return original.apply(this, args);
  });
}

describe('restaurerTablesModules', () => {
  it('replaces the tables present, keeps the others, stores the structure and journals, leaving accounts and tombstones alone', async () => {
    await preparer();
    const avant = await etatComplet();
    const sauvegarde = [fiche('b', { immatriculation: 'B', version_enregistrement: 7 }), fiche('f', { est_formation: true })];
    const bilan = await restaurerTablesModules(
      { tables: { vehicules: sauvegarde, contrats: 'pas un tableau', inconnue: [fiche('z')] }, structure: { nomOrganisme: 'Après' } },
      'chef',
    );
    expect(bilan).toEqual({ tablesRestaurees: 1, lignesRestaurees: 2 });
    const apres = await etatComplet();
    expect(apres.vehicules).toEqual(sauvegarde);
    expect(apres.contrats).toEqual(avant.contrats);
    expect(apres.structure).toEqual({ nomOrganisme: 'Après' });
    expect(apres.comptes).toEqual(avant.comptes);
    expect(apres.meta).toEqual(avant.meta);
    const [derniere] = await lireJournalRecent(1);
    expect(derniere).toMatchObject({ utilisateur: 'chef', action: 'RESTAURATION_SAUVEGARDE', cible: 'base_locale', details: 'tables=1;lignes=2' });
    expect(apres.journal).toHaveLength(avant.journal.length + 1);
    expect(await verifierJournal()).toMatchObject({ intact: true });
  });

  it('empties a table given as an empty array and counts it with no record; without a structure, keeps the stored one', async () => {
    await preparer();
    const bilan = await restaurerTablesModules({ tables: { vehicules: [], contrats: [] } }, 'chef');
    expect(bilan).toEqual({ tablesRestaurees: 2, lignesRestaurees: 0 });
    expect(await lireTable('vehicules')).toEqual([]);
    expect(await lireTable('contrats')).toEqual([]);
    expect(await lireParametre('structure')).toEqual({ nomOrganisme: 'Avant' });
  });

  it.each([
    ['a write failing in the second table', 1001, [fiche('x')]],
    ['a failing write of the structure', 1002, [fiche('x')]],
    ['a record without an id', 0, [fiche('x'), { immatriculation: 'sans id' }]],
  ])('leaves everything as it was after %s', async (_cas, n, contrats) => {
    await preparer();
    const avant = await etatComplet();
    if (n > 0) echouerAuPut(n);
    const vehicules = Array.from({ length: 1000 }, (_, i) => fiche('r' + i));
    await expect(
      restaurerTablesModules({ tables: { vehicules, contrats }, structure: { nomOrganisme: 'Jamais' } }, 'chef', undefined, 300),
    ).rejects.toThrow(/^Restauration de la sauvegarde impossible : /);
    vi.restoreAllMocks();
    expect(await etatComplet()).toEqual(avant);
  });

  it('reports its progress batch by batch', async () => {
    const vus: [number, number][] = [];
    await restaurerTablesModules({ tables: { vehicules: Array.from({ length: 25 }, (_, i) => fiche('r' + i)) } }, 'chef', (f, t) => vus.push([f, t]), 10);
    expect(vus).toEqual([
      [10, 25],
      [20, 25],
      [25, 25],
    ]);
  });
});

describe('lireTablesModules', () => {
  it('reads every record of every table in batches, training records included, in key order', async () => {
    const ids = Array.from({ length: 23 }, (_, i) => 'id-' + String(i).padStart(2, '0'));
    await ecrireEnregistrements('vehicules', ids.map((id) => fiche(id, { est_formation: id === 'id-05' })));
    const suivi: number[] = [];
    const t = await lireTablesModules((f) => suivi.push(f), 5);
    expect(t.vehicules!.map((f) => f.id)).toEqual(ids);
    expect(t.contrats).toEqual([]);
    expect(suivi.at(-1)).toBe(23);
  });
});

type Conflit = { id: string };
const fusionSimple: Fusionneur<Conflit> = (locaux, entrants) => {
  const connus = new Map(locaux.map((f) => [f.id, f]));
  const d = { ajoutes: [] as Record<string, unknown>[], remplaces: [] as Record<string, unknown>[], conflits: [] as Conflit[] };
  for (const e of entrants) {
    const l = connus.get(e.id);
    if (!l) d.ajoutes.push(e);
    else if (Number(e.version_enregistrement) > Number(l.version_enregistrement)) d.remplaces.push(e);
    else d.conflits.push({ id: String(e.id) });
  }
  return d;
};

describe('appliquerPaquet', () => {
  it('applies tombstones, additions and replacements together and returns the conflicts without writing them', async () => {
    await preparer();
    await ecrireEnregistrements('vehicules', [fiche('a', { version_enregistrement: 2 }), fiche('d')]);
    const bilan = await appliquerPaquet(
      {
        tables: {
          vehicules: [fiche('a', { version_enregistrement: 3, immatriculation: 'A3' }), fiche('n'), fiche('v1', { version_enregistrement: 1, immatriculation: 'autre' })],
          contrats: [fiche('c2')],
        },
        tombstones: [
          { table: 'vehicules', id: 'd', deleted_at: 't', deleted_by: 'b' },
          { table: 'inconnue', id: 'x', deleted_at: 't', deleted_by: 'b' },
        ],
      },
      'chef',
      fusionSimple,
    );
    expect(bilan).toEqual({ ajoutes: 2, remplaces: 1, supprimes: 1, conflits: [{ id: 'v1' }] });
    expect((await lireTable('vehicules')).map((f) => [f.id, f.immatriculation])).toEqual([
      ['a', 'A3'],
      ['n', undefined],
      ['v1', 'local'],
    ]);
    expect((await lireTombstones()).map((t) => t.id)).toEqual(['ancien', 'd', 'x']);
    expect((await lireJournalRecent(1))[0]).toMatchObject({ action: 'SYNC_TOMBSTONES', details: 'nb=1' });
  });

  it('leaves tables, tombstones and journal as they were when a write fails half-way', async () => {
    await preparer();
    const avant = await etatComplet();
    echouerAuPut(3);
    await expect(
      appliquerPaquet(
        {
          tables: { vehicules: [fiche('n1'), fiche('n2')], contrats: [fiche('n3'), fiche('n4')] },
          tombstones: [{ table: 'vehicules', id: 'v1', deleted_at: 't', deleted_by: 'b' }],
        },
        'chef',
        fusionSimple,
      ),
    ).rejects.toThrow(/^Import du paquet de synchronisation impossible : /);
    vi.restoreAllMocks();
    expect(await etatComplet()).toEqual(avant);
  });
});

describe('enregistrerFiche with the version the form was opened at', () => {
  it('refuses and writes nothing when the record changed since; saves at the same version; recreates a deleted record', async () => {
    const v1 = await enregistrerFiche('vehicules', { id: 'a', immatriculation: 'A' }, 'chef');
    const v2 = await enregistrerFiche('vehicules', { id: 'a', immatriculation: 'collab' }, 'bob');
    const journalAvant = await lireTable('journal');
    const refus = await enregistrerFiche('vehicules', { id: 'a', immatriculation: 'vieux formulaire' }, 'chef', false, { versionAttendue: 1 }).catch(
      (e: unknown) => e,
    );
    expect(refus).toBeInstanceOf(ConflitVersion);
    expect((refus as ConflitVersion).stockee).toEqual(v2);
    expect((refus as ConflitVersion).message).toMatch(/version 2 enregistrée, version 1 ouverte/);
    expect(await lireEnregistrement('vehicules', 'a')).toEqual(v2);
    expect(await lireTable('journal')).toEqual(journalAvant);

    const v3 = await enregistrerFiche('vehicules', { id: 'a', immatriculation: 'à jour' }, 'chef', false, { versionAttendue: 2 });
    expect(v3.version_enregistrement).toBe(3);
    expect(v1.version_enregistrement).toBe(1);

    await supprimerFiches('vehicules', ['a'], 'bob');
    const recree = await enregistrerFiche('vehicules', { id: 'a', immatriculation: 'recréée' }, 'chef', false, { versionAttendue: 3 });
    expect(recree.version_enregistrement).toBe(1);
  });
});

describe('ecrireResolution', () => {
  const choisie = fiche('a', { version_enregistrement: 5, immatriculation: 'choisie' }) as unknown as FicheStockee;
  const journal = { utilisateur: 'chef', action: 'CONFLIT_RESOLU_LOCAL', cible: 'vehicules:a', details: 'version=5' };

  it('replaces the stored record and journals in the same transaction', async () => {
    await ecrireEnregistrements('vehicules', [fiche('a', { version_enregistrement: 4 })]);
    await ecrireResolution('vehicules', choisie, journal);
    expect(await lireEnregistrement('vehicules', 'a')).toEqual(choisie);
    expect((await lireJournalRecent(1))[0]).toMatchObject(journal);
  });

  it('writes nothing when the check refuses the stored record, and passes its error on unchanged', async () => {
    const stockee = fiche('a', { version_enregistrement: 6 });
    await ecrireEnregistrements('vehicules', [stockee]);
    const erreur = new Error('changée entre-temps');
    await expect(
      ecrireResolution('vehicules', choisie, journal, (s) => {
        if (s?.version_enregistrement !== 4) throw erreur;
      }),
    ).rejects.toBe(erreur);
    expect(await lireEnregistrement('vehicules', 'a')).toEqual(stockee);
    expect(await lireJournalRecent()).toEqual([]);
    expect(await lireMeta('tombstones_sync')).toBeUndefined();
  });
});
