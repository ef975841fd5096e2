import { IDBFactory } from 'fake-indexeddb';
import { describe, expect, it } from 'vitest';
import { MODULES } from '../modules/index';
import { indexModule, magasin, nomBase, ouvrirMagasin, utiliserMagasin, VERSION_SCHEMA } from './base';
import { MODULES_ESSAI } from './magasin.fixtures';

function indexDe(db: IDBDatabase, table: string): string[] {
  const store = db.transaction(table).objectStore(table);
  return [store.keyPath as string, ...Array.from(store.indexNames).sort()];
}

describe('database name', () => {
  it.each([
    ['com.talmek.flotix', 'talmek_com_talmek_flotix'],
    ['a.b-c d', 'talmek_a_b_c_d'],
    ['é9Z', 'talmek__9Z'],
  ])('%s → %s', (paquet, attendu) => {
    expect(nomBase(paquet)).toBe(attendu);
  });

  it('derives the default name from the application identity', () => {
    expect(nomBase()).toBe('talmek_com_talmek_flotix');
  });
});

describe('schema', () => {
  it('opens version 2 with the five fixed tables and one table per module', async () => {
    const fabrique = new IDBFactory();
    const m = await ouvrirMagasin({ fabrique, modules: MODULES_ESSAI });
    expect(m.db.name).toBe('talmek_com_talmek_flotix');
    expect(m.db.version).toBe(VERSION_SCHEMA);
    expect(VERSION_SCHEMA).toBe(2);
    expect(Array.from(m.db.objectStoreNames).sort()).toEqual(
      ['comptes', 'contrats', 'formation', 'journal', 'meta', 'parametres', 'vehicules'].sort(),
    );
    const attendus: [string, string[]][] = [
      ['comptes', ['id', 'actif', 'identifiant', 'role']],
      ['parametres', ['cle']],
      ['journal', ['id', 'action', 'cible', 'horodatage']],
      ['meta', ['cle']],
      ['formation', ['id', 'apprenant_id', 'etat', 'module_id']],
      ['vehicules', ['id', 'cree_le', 'est_exemple', 'est_formation', 'immatriculation', 'prix', 'taxe', 'total']],
      ['contrats', ['id', 'cree_le', 'est_exemple', 'est_formation', 'numero_contrat']],
    ];
    for (const [table, index] of attendus) expect(indexDe(m.db, table), table).toEqual(index);
    m.db.close();
    // Reopening an existing base keeps it as it is.
    const encore = await ouvrirMagasin({ fabrique, modules: MODULES_ESSAI });
    expect(indexDe(encore.db, 'vehicules')).toEqual(attendus[5]![1]);
    encore.db.close();
  });

  it('builds the indexes of the five modules in their order', () => {
    expect(MODULES.map((m) => [m.table, indexModule(m).slice(4)])).toEqual([
      ['flotte_conducteurs', ['immatriculation', 'categorie_vehicule', 'conducteur_nom', 'date_expiration_assurance']],
      ['contrats_transport', ['numero_contrat', 'type_contrat', 'immatriculation', 'conducteur_nom']],
      ['versements_recettes', ['reference_versement', 'compte_affectation', 'immatriculation', 'montant_verse']],
      ['entretien_reparations', ['reference_facture', 'immatriculation', 'type_intervention', 'cout_total']],
      ['accidents_contributions', ['reference_dossier', 'type_dossier', 'immatriculation', 'nature_piece']],
    ]);
    for (const m of MODULES) expect(indexModule(m).slice(0, 4)).toEqual(['id', 'cree_le', 'est_exemple', 'est_formation']);
  });

  it('drops empty and duplicated index entries', () => {
    expect(indexModule(MODULES_ESSAI[1]!)).toEqual(['id', 'cree_le', 'est_exemple', 'est_formation', 'numero_contrat']);
  });
});

describe('shared store', () => {
  it('opens once and can be replaced', async () => {
    const m = await ouvrirMagasin({ fabrique: new IDBFactory(), modules: MODULES_ESSAI });
    await utiliserMagasin(m);
    expect(await magasin()).toBe(m);
    expect(magasin()).toBe(magasin());
    await utiliserMagasin(null);
    const ouvert = await magasin();
    expect(ouvert).not.toBe(m);
    expect(ouvert.db.name).toBe('talmek_com_talmek_flotix');
    await utiliserMagasin(null);
  });
});
