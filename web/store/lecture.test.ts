import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { utiliserMagasin } from './base';
import { enregistrerFiche } from './fiches';
import { lireTableFigee, type DebutLecture } from './lecture';
import { magasinEssai } from './magasin.fixtures';
import { lireTable, remplacerTable } from './tables';

beforeEach(async () => {
  await magasinEssai();
});
afterEach(async () => {
  await utiliserMagasin(null);
});

/** `n` vehicles whose key, registration and creation orders all differ. */
function vehicules(n: number) {
  return Array.from({ length: n }, (_, i) => ({
    id: `v-${String((i * 37) % n).padStart(4, '0')}`,
    immatriculation: `BZ-${String((i * 53) % n).padStart(4, '0')}`,
    cree_le: new Date(Date.UTC(2026, 0, 1) + ((i * 71) % n) * 1000).toISOString(),
    prix: i,
  }));
}

type Vehicule = ReturnType<typeof vehicules>[number];

/** Reads `vehicules` with a first part, noting the order in which things happened. */
async function lireAvecDebut(debut: Omit<DebutLecture<Vehicule>, 'surDebut'>) {
  const evenements: string[] = [];
  let premiers: readonly Vehicule[] | null = null;
  const tout = await lireTableFigee<Vehicule>('vehicules', {
    ...debut,
    surDebut: (l) => {
      evenements.push('debut');
      premiers = l;
    },
  }).then((l) => {
    evenements.push('tout');
    return l;
  });
  return { evenements, premiers: premiers as readonly Vehicule[] | null, tout };
}

const parCle = (cle: keyof Vehicule, sens: 1 | -1) => (a: Vehicule, b: Vehicule) => (a[cle] < b[cle] ? -sens : a[cle] > b[cle] ? sens : 0);

describe('lireTableFigee with a first part', () => {
  it.each([
    ['a declared index, ascending', 'immatriculation', 'asc', parCle('immatriculation', 1)],
    ['the creation instants, newest first', 'cree_le', 'desc', parCle('cree_le', -1)],
    ['the key, for an index the table does not have', 'sans_index', 'asc', parCle('id', 1)],
  ] as const)('hands over the first records by %s, then the whole table as a plain read gives it', async (_, index, sens, ordre) => {
    const donnees = vehicules(300);
    await remplacerTable('vehicules', donnees);
    const r = await lireAvecDebut({ index, sens, nombre: 40 });
    expect(r.evenements).toEqual(['debut', 'tout']);
    expect(r.premiers!.map((f) => f.id)).toEqual([...donnees].sort(ordre).slice(0, 40).map((f) => f.id));
    expect(r.premiers!.every((f) => Object.isFrozen(f))).toBe(true);
    expect(r.tout).toHaveLength(300);
    expect([...r.tout]).toEqual(await lireTable('vehicules'));
    expect(r.tout.map((f) => f.id)).toEqual([...donnees].sort(parCle('id', 1)).map((f) => f.id));
  });

  it('reads a table already in the page, or one that fits in the first part, without a first part', async () => {
    await remplacerTable('vehicules', vehicules(30));
    const petite = await lireAvecDebut({ index: 'cree_le', sens: 'desc', nombre: 30 });
    expect(petite.evenements).toEqual(['tout']);
    expect(petite.tout).toHaveLength(30);

    await remplacerTable('vehicules', vehicules(100));
    const premiere = await lireAvecDebut({ index: 'cree_le', sens: 'desc', nombre: 10 });
    expect(premiere.evenements).toEqual(['debut', 'tout']);
    const seconde = await lireAvecDebut({ index: 'cree_le', sens: 'desc', nombre: 10 });
    expect(seconde.evenements).toEqual(['tout']);
    expect(seconde.tout).toBe(premiere.tout);

    // A save is applied to the kept copy: still no first part, and the record is there.
    const nouvelle = await enregistrerFiche('vehicules', { immatriculation: 'NEUVE' }, 'u');
    const apres = await lireAvecDebut({ index: 'cree_le', sens: 'desc', nombre: 10 });
    expect(apres.evenements).toEqual(['tout']);
    expect(apres.tout.map((f) => f.id)).toContain(nouvelle.id);
    expect(apres.tout).toHaveLength(101);
  });

  it('reads again, first part included, after a write that replaced the table', async () => {
    await remplacerTable('vehicules', vehicules(100));
    await lireAvecDebut({ index: 'cree_le', sens: 'desc', nombre: 10 });
    const remplacees = vehicules(50).map((f) => ({ ...f, prix: -1 }));
    await remplacerTable('vehicules', remplacees);
    const r = await lireAvecDebut({ index: 'prix', sens: 'asc', nombre: 10 });
    expect(r.evenements).toEqual(['debut', 'tout']);
    expect(r.premiers!.every((f) => f.prix === -1)).toBe(true);
    expect(r.tout.map((f) => f.id)).toEqual([...remplacees].sort(parCle('id', 1)).map((f) => f.id));
  });
});
