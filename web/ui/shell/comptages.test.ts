import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { IDBFactory } from 'fake-indexeddb';
import { enregistrerFiche, genererExemples, ouvrirMagasin, utiliserMagasin } from '../../store';
import { compterFiches, compterFichesRapide } from './comptages';

beforeEach(async () => {
  await utiliserMagasin(await ouvrirMagasin({ fabrique: new IDBFactory() }));
});
afterEach(() => utiliserMagasin(null));

describe('record counts', () => {
  it('count examples and leave training records out of the exact count', async () => {
    await genererExemples('chef');
    await enregistrerFiche('flotte_conducteurs', { immatriculation: 'TR-1' }, 'chef', true);
    const exact = await compterFiches();
    expect(exact).toEqual({ module1: 4, module2: 4, module3: 5, module4: 3, module5: 3 });
    // the quick count includes the training record
    expect(await compterFichesRapide()).toEqual({ ...exact, module1: 5 });
  });
});
