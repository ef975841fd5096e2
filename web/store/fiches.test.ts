import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MODULES } from '../modules/index';
import type { Fiche } from '../modules/modele';
import type { Magasin } from './base';
import { magasinEssai } from './magasin.fixtures';
import {
  appliquerTombstones,
  effacerExemples,
  enregistrerFiche,
  fusionnerListeTombstones,
  fusionnerTombstones,
  genererExemples,
  lireTombstones,
  supprimerFiches,
  type Tombstone,
} from './fiches';
import { lireJournalRecent, verifierJournal } from './journal';
import { ecrireMeta, lireEnregistrement, lireTable } from './tables';

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
let horloge = Date.parse('2026-11-21T09:14:03.512Z');
let m: Magasin;

beforeEach(async () => {
  horloge = Date.parse('2026-11-21T09:14:03.512Z');
  vi.spyOn(Date, 'now').mockImplementation(() => (horloge += 1000));
  m = await magasinEssai();
});
afterEach(() => {
  vi.restoreAllMocks();
});

async function journal() {
  return (await lireJournalRecent(1000)).reverse();
}

function tombstone(table: string, id: string, deleted_at = '2026-01-01T00:00:00.000Z', deleted_by = 'u'): Tombstone {
  return { table, id, deleted_at, deleted_by };
}

describe('enregistrerFiche', () => {
  it('creates, updates, then recognises a replay of the same op_uuid', async () => {
    const cree = await enregistrerFiche('vehicules', { immatriculation: 'AB-100', prix: 10 }, 'alice');
    expect(cree.id).toMatch(UUID);
    expect(cree.op_uuid).toMatch(UUID);
    expect(cree).toMatchObject({ version_enregistrement: 1, est_exemple: false, est_formation: false });
    expect(cree.cree_le).toBe(cree.modifie_le);
    expect(cree.cree_le).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);

    const { op_uuid: _ancienOp, ...sansOp } = cree;
    const modifie = await enregistrerFiche('vehicules', { ...sansOp, prix: 20 }, 'bob');
    expect(modifie).toMatchObject({ id: cree.id, version_enregistrement: 2, cree_le: cree.cree_le, prix: 20 });
    expect(modifie.op_uuid).not.toBe(cree.op_uuid);
    expect(modifie.modifie_le > cree.modifie_le).toBe(true);

    const rejoue = await enregistrerFiche('vehicules', { ...modifie, prix: 999 }, 'bob');
    expect(rejoue).toEqual(modifie);
    expect(await lireEnregistrement('vehicules', cree.id)).toEqual(modifie);

    expect((await journal()).map((e) => [e.utilisateur, e.action, e.cible, e.details])).toEqual([
      ['alice', 'CREATION', `vehicules:${cree.id}`, 'version=1'],
      ['bob', 'MODIFICATION', `vehicules:${cree.id}`, 'version=2'],
    ]);
  });

  it('keeps omitted fields, replaces emptied ones and recomputes the metadata', async () => {
    await enregistrerFiche('vehicules', { id: 'v1', immatriculation: 'AB-1', prix: 5, est_exemple: true }, 'u');
    const f = await enregistrerFiche(
      'vehicules',
      { id: 'v1', prix: '', version_enregistrement: 40, cree_le: 'x', modifie_le: 'y' },
      'u',
    );
    expect(f).toMatchObject({ immatriculation: 'AB-1', prix: '', version_enregistrement: 2, est_exemple: true });
    expect(f.cree_le).not.toBe('x');
    expect(f.modifie_le).not.toBe('y');
    const g = await enregistrerFiche('vehicules', { id: 'v1', est_exemple: false }, 'u');
    expect(g.est_exemple).toBe(false);
  });

  it('in training: est_formation true, no journal entry and no tombstone change', async () => {
    await supprimerFiches('vehicules', ['f1'], 'u');
    const avant = (await journal()).length;
    const f = await enregistrerFiche('vehicules', { id: 'f1', immatriculation: 'F' }, 'apprenant', true);
    expect(f.est_formation).toBe(true);
    expect(await journal()).toHaveLength(avant);
    expect(await lireTombstones()).toHaveLength(1);

    await supprimerFiches('vehicules', ['f1'], 'apprenant');
    expect((await journal()).at(-1)).toMatchObject({ action: 'SUPPRESSION_GROUPEE', details: 'nb=1' });
  });

  it('a training save never overwrites a real record, nor a real save a training record', async () => {
    const reelle = await enregistrerFiche('vehicules', { id: 'r1', immatriculation: 'REEL' }, 'u');
    await enregistrerFiche('vehicules', { id: 't1', immatriculation: 'ESSAI' }, 'apprenant', true);
    const nbJournal = (await journal()).length;
    await expect(enregistrerFiche('vehicules', { id: 'r1', immatriculation: 'X' }, 'apprenant', true)).rejects.toThrow(
      /^Échec de l'enregistrement de la fiche : fiche réelle non modifiable en mode formation/,
    );
    await expect(enregistrerFiche('vehicules', { id: 't1', immatriculation: 'X' }, 'u')).rejects.toThrow(/fiche d'entraînement non modifiable/);
    const [r1, t1] = await Promise.all([lireEnregistrement<Fiche>('vehicules', 'r1'), lireEnregistrement<Fiche>('vehicules', 't1')]);
    expect(r1).toEqual(reelle);
    expect(t1).toMatchObject({ immatriculation: 'ESSAI', est_formation: true, version_enregistrement: 1 });
    expect(await journal()).toHaveLength(nbJournal);
  });

  it('removes the tombstone of the saved record, and that one only', async () => {
    await supprimerFiches('vehicules', ['a', 'b'], 'u');
    await supprimerFiches('contrats', ['a'], 'u');
    const f = await enregistrerFiche('vehicules', { id: 'a', immatriculation: 'A' }, 'u');
    expect(f.version_enregistrement).toBe(1);
    expect((await lireTombstones()).map((t) => `${t.table}|${t.id}`)).toEqual(['vehicules|b', 'contrats|a']);
  });

  it.each([
    ['an unknown table', 'inconnue', { id: 'x' }, /Table inconnue : inconnue/],
    ['a value that cannot be cloned', 'vehicules', { id: 'x', prix: (() => 1) as unknown as number }, /Échec de l'enregistrement/],
  ])('rejects %s without writing anything', async (_cas, table, fiche, message) => {
    await expect(enregistrerFiche(table, fiche as Fiche, 'u')).rejects.toThrow(message);
    expect(await lireTable('vehicules')).toEqual([]);
    expect(await journal()).toEqual([]);
  });

  it('drops the record and the tombstone change when the journal entry fails', async () => {
    await supprimerFiches('vehicules', ['v1'], 'u');
    const tombstones = await lireTombstones();
    vi.spyOn(globalThis.crypto, 'randomUUID').mockImplementation(() => {
      throw new Error('aléa indisponible');
    });
    await expect(enregistrerFiche('vehicules', { id: 'v1', op_uuid: 'op1' }, 'u')).rejects.toThrow(/aléa indisponible/);
    expect(await lireEnregistrement('vehicules', 'v1')).toBeUndefined();
    expect(await lireTombstones()).toEqual(tombstones);
    expect(await journal()).toHaveLength(1);
  });

  it('asks strict durability of the writing transactions', async () => {
    const espion = vi.spyOn(m.db, 'transaction');
    await enregistrerFiche('vehicules', { id: 'v1' }, 'u');
    await supprimerFiches('vehicules', ['v1'], 'u');
    await lireTable('vehicules');
    const ecritures = espion.mock.calls.filter((c) => c[1] === 'readwrite');
    expect(ecritures).toHaveLength(2);
    for (const c of ecritures) expect(c[2]).toEqual({ durability: 'strict' });
    expect(espion.mock.results.every((r) => (r.value as IDBTransaction).mode !== 'readwrite' || (r.value as IDBTransaction).durability === 'strict')).toBe(true);
  });
});

describe('supprimerFiches', () => {
  it('deletes, marks and journals every given id, even a missing one', async () => {
    await enregistrerFiche('vehicules', { id: 'a' }, 'u');
    await enregistrerFiche('vehicules', { id: 'b' }, 'u');
    await enregistrerFiche('vehicules', { id: 'c' }, 'u');
    expect(await supprimerFiches('vehicules', ['a', 'b', 'absent'], 'chef')).toBe(3);
    expect((await lireTable<Fiche>('vehicules')).map((f) => f.id)).toEqual(['c']);
    const tombstones = await lireTombstones();
    expect(tombstones.map((t) => [t.table, t.id, t.deleted_by])).toEqual([
      ['vehicules', 'a', 'chef'],
      ['vehicules', 'b', 'chef'],
      ['vehicules', 'absent', 'chef'],
    ]);
    expect(new Set(tombstones.map((t) => t.deleted_at)).size).toBe(1);
    expect((await journal()).at(-1)).toMatchObject({
      utilisateur: 'chef',
      action: 'SUPPRESSION_GROUPEE',
      cible: 'vehicules',
      details: 'nb=3',
    });
  });

  it('does nothing for an empty list', async () => {
    expect(await supprimerFiches('vehicules', [], 'u')).toBe(0);
    expect(await journal()).toEqual([]);
    expect(await lireTombstones()).toEqual([]);
  });

  it('keeps one tombstone, at its first place, after two deletions', async () => {
    await supprimerFiches('vehicules', ['a'], 'premier');
    await supprimerFiches('vehicules', ['b'], 'premier');
    await supprimerFiches('vehicules', ['a'], 'second');
    const liste = await lireTombstones();
    expect(liste.map((t) => [t.id, t.deleted_by])).toEqual([
      ['a', 'second'],
      ['b', 'premier'],
    ]);
    expect(liste[0]!.deleted_at > liste[1]!.deleted_at).toBe(true);
  });

  it('drops the oldest tombstone beyond 2000', async () => {
    await fusionnerTombstones(Array.from({ length: 2000 }, (_, i) => tombstone('vehicules', `m${i}`)));
    await supprimerFiches('vehicules', ['neuf'], 'u');
    const liste = await lireTombstones();
    expect(liste).toHaveLength(2000);
    expect(liste[0]!.id).toBe('m1');
    expect(liste.at(-1)!.id).toBe('neuf');
  });

  it('drops the whole deletion when the journal entry fails', async () => {
    await enregistrerFiche('vehicules', { id: 'a' }, 'u');
    vi.spyOn(globalThis.crypto, 'randomUUID').mockImplementation(() => {
      throw new Error('aléa indisponible');
    });
    await expect(supprimerFiches('vehicules', ['a'], 'u')).rejects.toThrow(/^Échec de la suppression : aléa/);
    expect(await lireEnregistrement('vehicules', 'a')).toBeDefined();
    expect(await lireTombstones()).toEqual([]);
    expect(await journal()).toHaveLength(1);
  });
});

describe('tombstones', () => {
  it.each([
    ['is missing', undefined],
    ['is not a list', { a: 1 }],
  ])('lireTombstones gives an empty list when the stored value %s', async (_cas, valeur) => {
    if (valeur !== undefined) await ecrireMeta('tombstones_sync', valeur);
    expect(await lireTombstones()).toEqual([]);
  });

  it.each([
    {
      cas: 'a key already seen is replaced in its place, a new one goes last',
      existants: [tombstone('t', 'a', 'A1'), tombstone('t', 'b', 'B1')],
      nouveaux: [tombstone('t', 'b', 'B2'), tombstone('u', 'a', 'UA'), tombstone('t', 'a', 'A2')],
      attendu: ['t|a|A2', 't|b|B2', 'u|a|UA'],
    },
    {
      cas: 'duplicates among the new ones keep the last',
      existants: [],
      nouveaux: [tombstone('t', 'x', '1'), tombstone('t', 'x', '2')],
      attendu: ['t|x|2'],
    },
  ])('merge: $cas', ({ existants, nouveaux, attendu }) => {
    expect(fusionnerListeTombstones(existants, nouveaux).map((t) => `${t.table}|${t.id}|${t.deleted_at}`)).toEqual(attendu);
  });

  it('fusionnerTombstones stores the merged list, capped at 2000', async () => {
    await fusionnerTombstones([tombstone('t', 'a')]);
    const liste = await fusionnerTombstones(Array.from({ length: 2001 }, (_, i) => tombstone('t', `n${i}`)));
    expect(liste).toHaveLength(2000);
    expect(liste[0]!.id).toBe('n1');
    expect(await lireTombstones()).toEqual(liste);
  });

  it('appliquerTombstones deletes the local records named and merges every tombstone', async () => {
    await enregistrerFiche('vehicules', { id: 'v1' }, 'u');
    await enregistrerFiche('vehicules', { id: 'v2' }, 'u');
    await enregistrerFiche('contrats', { id: 'c1' }, 'u');
    await enregistrerFiche('vehicules', { id: 'v1' }, 'u'); // version 2: deleted all the same
    const recus = [
      tombstone('vehicules', 'v1'),
      tombstone('contrats', 'c1'),
      tombstone('vehicules', 'absent'),
      tombstone('journal', 'v2'),
      tombstone('vehicules', ''),
    ];
    expect(await appliquerTombstones(recus, 'sync')).toBe(2);
    expect((await lireTable<Fiche>('vehicules')).map((f) => f.id)).toEqual(['v2']);
    expect(await lireTable('contrats')).toEqual([]);
    expect(await lireTombstones()).toEqual(recus);
    expect((await journal()).at(-1)).toMatchObject({
      utilisateur: 'sync',
      action: 'SYNC_TOMBSTONES',
      cible: 'sync_locale',
      details: 'nb=2',
    });
  });

  it('appliquerTombstones journals nothing when nothing is deleted', async () => {
    expect(await appliquerTombstones([], 'sync')).toBe(0);
    expect(await appliquerTombstones([tombstone('autre', 'x'), tombstone('vehicules', 'absent')], 'sync')).toBe(0);
    expect(await journal()).toEqual([]);
    expect(await lireTombstones()).toHaveLength(2);
  });
});

describe('examples', () => {
  it('generates the missing examples with their computed fields, then 0 the second time', async () => {
    expect(await genererExemples('chef')).toBe(3);
    const vehicules = await lireTable<Fiche>('vehicules');
    expect(vehicules).toEqual([
      expect.objectContaining({ id: 'ex-module1-1', immatriculation: 'AB-001', prix: 1000, taxe: 100, total: 1100 }),
      expect.objectContaining({ id: 'ex-module1-2', prix: 250, taxe: 25, total: 275 }),
    ]);
    const [contrat] = await lireTable<Fiche>('contrats');
    expect(contrat).toEqual({
      numero_contrat: 'CTR-1',
      montant: 500,
      id: 'ex-module2-1',
      op_uuid: 'op-ex-module2-1',
      version_enregistrement: 1,
      cree_le: contrat!.modifie_le,
      modifie_le: contrat!.modifie_le,
      est_exemple: true,
      est_formation: false,
    });
    expect(await genererExemples('chef')).toBe(0);
    expect((await journal()).map((e) => [e.utilisateur, e.action, e.cible, e.details])).toEqual([
      ['chef', 'GENERATION_EXEMPLES', 'tous_modules', 'nb=3'],
      ['chef', 'GENERATION_EXEMPLES', 'tous_modules', 'nb=0'],
    ]);
  });

  it('creates a deleted example again without touching its tombstone', async () => {
    await genererExemples('u');
    await supprimerFiches('vehicules', ['ex-module1-2'], 'u');
    expect(await genererExemples('u')).toBe(1);
    expect(await lireEnregistrement('vehicules', 'ex-module1-2')).toBeDefined();
    expect((await lireTombstones()).map((t) => t.id)).toEqual(['ex-module1-2']);
  });

  it('clears only the records marked as examples, leaving no tombstone', async () => {
    await genererExemples('u');
    await enregistrerFiche('vehicules', { id: 'ex-module1-1', est_exemple: false }, 'u'); // saved from a form
    await enregistrerFiche('contrats', { id: 'reel' }, 'u');
    await supprimerFiches('contrats', ['ancien'], 'u');
    const tombstones = await lireTombstones();
    expect(await effacerExemples('chef')).toBe(2);
    expect((await lireTable<Fiche>('vehicules')).map((f) => f.id)).toEqual(['ex-module1-1']);
    expect((await lireTable<Fiche>('contrats')).map((f) => f.id)).toEqual(['reel']);
    expect(await lireTombstones()).toEqual(tombstones);
    expect((await journal()).at(-1)).toMatchObject({ action: 'EFFACEMENT_EXEMPLES', cible: 'tous_modules', details: 'nb=2' });
    expect(await verifierJournal()).toEqual({ intact: true, total: (await journal()).length });
  });

  it('creates the 19 examples of the five modules in an empty store', async () => {
    await magasinEssai({ modules: MODULES });
    expect(await genererExemples('proprietaire')).toBe(19);
    const ids: string[] = [];
    for (const mod of MODULES) {
      const fiches = await lireTable<Fiche>(mod.table);
      ids.push(...fiches.map((f) => String(f.id)));
      for (const f of fiches) {
        for (const champ of mod.champs.filter((c) => c.type === 'calcule')) {
          expect(typeof f[champ.cle], `${f.id} ${champ.cle}`).toBe('number');
        }
      }
    }
    const attendus = [4, 4, 5, 3, 3].flatMap((n, i) => Array.from({ length: n }, (_, k) => `ex-module${i + 1}-${k + 1}`));
    expect(ids.sort()).toEqual(attendus.sort());
    expect(await genererExemples('proprietaire')).toBe(0);
    expect((await journal()).map((e) => e.details)).toEqual(['nb=19', 'nb=0']);
  });
});
