import { beforeEach, describe, expect, it } from 'vitest';
import { magasinEssai } from './magasin.fixtures';
import { enregistrerFiche, lireTombstones, supprimerFiches } from './fiches';
import { lireJournalRecent, verifierJournal } from './journal';
import {
  ecrireEnregistrements,
  ecrireMeta,
  ecrireStructure,
  lireEnregistrement,
  lireMeta,
  lireParametre,
  lireTable,
  remplacerTable,
  viderTable,
} from './tables';

beforeEach(async () => {
  await magasinEssai();
});

describe('table access (restore)', () => {
  it('writes the records as they are, without new metadata or journal entry', async () => {
    await enregistrerFiche('vehicules', { id: 'a', immatriculation: 'local' }, 'u');
    const sauvegarde = [
      { id: 'b', immatriculation: 'B', version_enregistrement: 7, op_uuid: 'op-b', cree_le: 'c', modifie_le: 'm' },
      { id: 'c', immatriculation: 'C', version_enregistrement: 1 },
    ];
    await remplacerTable('vehicules', sauvegarde);
    expect(await lireTable('vehicules')).toEqual(sauvegarde);
    expect(await lireJournalRecent()).toHaveLength(1);

    await viderTable('vehicules');
    expect(await lireTable('vehicules')).toEqual([]);
  });

  it('writes nothing when a record has no valid key (the transaction is aborted)', async () => {
    await enregistrerFiche('vehicules', { id: 'a', immatriculation: 'local' }, 'u');
    const avant = await lireTable('vehicules');
    await expect(remplacerTable('vehicules', [{ id: 'b' }, { immatriculation: 'sans id' }])).rejects.toThrow(
      /^Remplacement de la table vehicules impossible : /,
    );
    expect(await lireTable('vehicules')).toEqual(avant);
    await expect(
      ecrireEnregistrements('vehicules', [{ id: 'c' }, { id: 3.5 }, { id: { x: 1 } }], {
        utilisateur: 'u',
        action: 'RESTAURATION_SAUVEGARDE',
        cible: 'base_locale',
        details: 'tables=1;lignes=3',
      }),
    ).rejects.toThrow(/impossible/);
    expect(await lireTable('vehicules')).toEqual(avant);
    expect(await lireJournalRecent()).toHaveLength(1);
  });

  it('journals in the same transaction when asked', async () => {
    await ecrireStructure({ nomOrganisme: 'Taxis du Fleuve' }, {
      utilisateur: 'alice',
      action: 'MAJ_PARAMETRES',
      cible: 'structure',
      details: 'Taxis du Fleuve',
    });
    expect(await lireParametre('structure')).toEqual({ nomOrganisme: 'Taxis du Fleuve' });
    expect(await lireEnregistrement('parametres', 'structure')).toEqual({ cle: 'structure', valeur: { nomOrganisme: 'Taxis du Fleuve' } });
    expect((await lireJournalRecent())[0]).toMatchObject({ utilisateur: 'alice', action: 'MAJ_PARAMETRES', details: 'Taxis du Fleuve' });
    expect(await verifierJournal()).toEqual({ intact: true, total: 1 });
  });

  it('reads and writes the internal records', async () => {
    expect(await lireMeta('invitations_equipe')).toBeUndefined();
    await ecrireMeta('invitations_equipe', [{ code: 'ABC' }]);
    expect(await lireMeta('invitations_equipe')).toEqual([{ code: 'ABC' }]);
    await supprimerFiches('vehicules', ['x'], 'u');
    expect(await lireTombstones()).toHaveLength(1);
    expect(await lireMeta('invitations_equipe')).toEqual([{ code: 'ABC' }]);
  });

  it('refuses an unknown table', async () => {
    await expect(lireTable('inconnue')).rejects.toThrow('Lecture de la table inconnue impossible : Table inconnue : inconnue');
  });
});
