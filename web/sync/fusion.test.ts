import { describe, expect, it } from 'vitest';
import { fusionnerTable } from './fusion';

const base = { id: 'a', immatriculation: 'BZV-1', kilometrage: 100, version_enregistrement: 4, op_uuid: 'op-l', modifie_le: '2026-01-01T00:00:00.000Z', cree_le: 'c' };

describe('merge of one table', () => {
  it.each<[string, Record<string, unknown>[], Record<string, unknown>, 'ajoutes' | 'remplaces' | 'conflits' | 'ignore']>([
    ['record missing locally: added', [], { ...base }, 'ajoutes'],
    ['higher incoming version: replaces', [base], { ...base, version_enregistrement: 5, kilometrage: 1 }, 'remplaces'],
    ['same version, same content: ignored', [base], { ...base }, 'ignore'],
    ['same version, only modifie_le and op_uuid differ: ignored', [base], { ...base, op_uuid: 'op-d', modifie_le: '2027-01-01T00:00:00.000Z' }, 'ignore'],
    ['same version, other field order: ignored', [base], Object.fromEntries(Object.entries(base).reverse()), 'ignore'],
    ['same version, one business field differs: conflict', [base], { ...base, kilometrage: 101 }, 'conflits'],
    ['same version, one more field: conflict', [base], { ...base, observations: 'x' }, 'conflits'],
    ['same version, other cree_le: conflict', [base], { ...base, cree_le: 'autre' }, 'conflits'],
    ['lower incoming version, other content: ignored without conflict', [base], { ...base, version_enregistrement: 3, kilometrage: 0 }, 'ignore'],
    ['versions missing on both sides (counted 1), other content: conflict', [{ id: 'a', x: 1 }], { id: 'a', x: 2 }, 'conflits'],
    ['undefined local value against a missing field: ignored', [{ ...base, observations: undefined }], { ...base }, 'ignore'],
  ])('%s', (_cas, locaux, entrant, attendu) => {
    const d = fusionnerTable(locaux, [entrant], 'flotte_conducteurs');
    const listes = { ajoutes: d.ajoutes, remplaces: d.remplaces, conflits: d.conflits };
    for (const [nom, liste] of Object.entries(listes)) expect(liste.length, nom).toBe(nom === attendu ? 1 : 0);
    if (attendu === 'ajoutes' || attendu === 'remplaces') expect(listes[attendu][0]).toBe(entrant);
    if (attendu === 'conflits') expect(d.conflits[0]).toEqual({ table: 'flotte_conducteurs', id: 'a', local: locaux[0], distant: entrant, source: 'paquet' });
  });

  it('handles incoming records in package order and leaves other local records out of the lists', () => {
    const d = fusionnerTable(
      [base, { id: 'b', version_enregistrement: 2 }],
      [{ id: 'n2' }, { ...base, version_enregistrement: 9 }, { id: 'n1' }],
      't',
    );
    expect(d.ajoutes.map((f) => f.id)).toEqual(['n2', 'n1']);
    expect(d.remplaces.map((f) => f.version_enregistrement)).toEqual([9]);
    expect(d.conflits).toEqual([]);
  });
});
