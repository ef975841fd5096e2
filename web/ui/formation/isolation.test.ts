// Training records and training results stay apart from the real data wherever real data leaves
// the module screen: record counts, the team snapshot, synchronisation packages and backups.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { IDBFactory } from 'fake-indexeddb';
import { construireSauvegarde, ouvrirSauvegarde, restaurerSauvegarde } from '../../backup/sauvegarde';
import { construireInstantane } from '../../bridge/equipe';
import { enregistrerEvaluation, lireResultats, questionsModule } from '../../formation';
import { MODULES } from '../../modules';
import type { Fiche } from '../../modules/modele';
import { enregistrerFiche, lireTable, ouvrirMagasin, utiliserMagasin } from '../../store';
import { construirePaquet } from '../../sync/paquet';
import { compterFiches } from '../shell/comptages';

const m1 = MODULES[0]!;
const PHRASE = 'phrase secrète';
const ids = (l: readonly { id?: unknown }[] | undefined) => (l ?? []).map((f) => f.id).sort();

async function nouveauMagasin(): Promise<void> {
  await utiliserMagasin(await ouvrirMagasin({ fabrique: new IDBFactory(), modules: MODULES }));
}

beforeEach(async () => {
  await nouveauMagasin();
  await enregistrerFiche(m1.table, { id: 'reelle', immatriculation: 'REEL-1' }, 'chef');
  await enregistrerFiche(m1.table, { id: 'essai', immatriculation: 'ESSAI-1' }, 'chef', true);
  await enregistrerEvaluation(m1, 'Chef', questionsModule(m1).map((q) => q.bonneIndex));
});
afterEach(async () => {
  await utiliserMagasin(null);
});

describe('training data kept apart', () => {
  it('record counts, the team snapshot and sync packages leave training records out', async () => {
    expect((await compterFiches(MODULES))[m1.id]).toBe(1);
    const instantane = JSON.parse(await construireInstantane()) as { tables: Record<string, Fiche[]> };
    expect(ids(instantane.tables[m1.table])).toEqual(['reelle']);
    expect(Object.keys(instantane)).not.toContain('formation');
    const paquet = JSON.parse(new TextDecoder().decode((await construirePaquet()).octets)) as Record<string, unknown> & { tables: Record<string, Fiche[]> };
    expect(ids(paquet.tables[m1.table])).toEqual(['reelle']);
    expect(Object.keys(paquet.tables)).toEqual(MODULES.map((m) => m.table));
  });

  it('a backup keeps training records flagged as such and leaves training results out', async () => {
    const fichier = await construireSauvegarde(PHRASE, { iterations: 1000 });
    const contenu = await ouvrirSauvegarde(fichier.octets, PHRASE);
    expect(Object.keys(contenu.tables)).toEqual(MODULES.map((m) => m.table));
    expect(contenu.tables[m1.table]!.find((f) => f.id === 'essai')).toMatchObject({ est_formation: true });

    // Restored on another device: the training record is still a training record, and the
    // results of that device stay as they were.
    await nouveauMagasin();
    expect(await lireResultats('Chef')).toEqual({});
    await restaurerSauvegarde(fichier.octets, PHRASE, 'chef');
    expect((await compterFiches(MODULES))[m1.id]).toBe(1);
    expect((await lireTable<Fiche>(m1.table)).find((f) => f.id === 'essai')).toMatchObject({ est_formation: true });
    expect(await lireTable('formation')).toEqual([]);
  });
});
