import { describe, expect, it } from 'vitest';
import { fusionnerTable } from './fusion';

const base = { id: 'a', immatriculation: 'BZV-1', kilometrage: 100, version_enregistrement: 4, op_uuid: 'op-l', modifie_le: '2026-01-01T00:00:00.000Z', cree_le: 'c' };

describe('fusion d’une table', () => {
  it.each<[string, Record<string, unknown>[], Record<string, unknown>, 'ajoutes' | 'remplaces' | 'conflits' | 'ignore']>([
    ['fiche absente localement : ajoutée', [], { ...base }, 'ajoutes'],
    ['version reçue supérieure : remplace', [base], { ...base, version_enregistrement: 5, kilometrage: 1 }, 'remplaces'],
    ['même version, même contenu : ignorée', [base], { ...base }, 'ignore'],
    ['même version, seuls modifie_le et op_uuid diffèrent : ignorée', [base], { ...base, op_uuid: 'op-d', modifie_le: '2027-01-01T00:00:00.000Z' }, 'ignore'],
    ['même version, ordre des champs différent : ignorée', [base], Object.fromEntries(Object.entries(base).reverse()), 'ignore'],
    ['même version, un champ métier différent : conflit', [base], { ...base, kilometrage: 101 }, 'conflits'],
    ['même version, un champ en plus : conflit', [base], { ...base, observations: 'x' }, 'conflits'],
    ['même version, cree_le différent : conflit', [base], { ...base, cree_le: 'autre' }, 'conflits'],
    ['version reçue inférieure, contenu différent : ignorée sans conflit', [base], { ...base, version_enregistrement: 3, kilometrage: 0 }, 'ignore'],
    ['versions absentes des deux côtés (comptées 1), contenu différent : conflit', [{ id: 'a', x: 1 }], { id: 'a', x: 2 }, 'conflits'],
    ['valeur indéfinie locale contre champ absent : ignorée', [{ ...base, observations: undefined }], { ...base }, 'ignore'],
  ])('%s', (_cas, locaux, entrant, attendu) => {
    const d = fusionnerTable(locaux, [entrant], 'flotte_conducteurs');
    const listes = { ajoutes: d.ajoutes, remplaces: d.remplaces, conflits: d.conflits };
    for (const [nom, liste] of Object.entries(listes)) expect(liste.length, nom).toBe(nom === attendu ? 1 : 0);
    if (attendu === 'ajoutes' || attendu === 'remplaces') expect(listes[attendu][0]).toBe(entrant);
    if (attendu === 'conflits') expect(d.conflits[0]).toEqual({ table: 'flotte_conducteurs', id: 'a', local: locaux[0], distant: entrant, source: 'paquet' });
  });

  it('traite les fiches reçues dans l’ordre du paquet et garde les autres fiches locales hors des listes', () => {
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
