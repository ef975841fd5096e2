import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { magasin, lireJournalRecent, lireParametre, ecrireStructure, verifierJournal } from '../store';
import { optimiserLibelle } from '../commun/libelles';
import { magasinEssai } from '../store/magasin.fixtures';
import {
  PAYS,
  brancherDiffusionStructure,
  chargerStructure,
  definirStructureCourante,
  ecouterStructure,
  enregistrerStructure,
  libellePays,
  mentionsPays,
  paysParCode,
  structureCourante,
  structureParDefaut,
  structurePourPays,
  structureSurDefauts,
} from './structure';

beforeEach(async () => {
  await magasinEssai();
  definirStructureCourante(undefined);
});
afterEach(() => {
  brancherDiffusionStructure(null);
});

describe('countries and currencies', () => {
  it('lists the thirteen countries in their order', () => {
    expect(PAYS.map((p) => [p.code, p.indicatif, p.devise, p.deviseAffichee])).toEqual([
      ['CM', '+237', 'XAF', 'FCFA'],
      ['CF', '+236', 'XAF', 'FCFA'],
      ['CG', '+242', 'XAF', 'FCFA'],
      ['GA', '+241', 'XAF', 'FCFA'],
      ['TD', '+235', 'XAF', 'FCFA'],
      ['BJ', '+229', 'XOF', 'FCFA'],
      ['BF', '+226', 'XOF', 'FCFA'],
      ['CI', '+225', 'XOF', 'FCFA'],
      ['ML', '+223', 'XOF', 'FCFA'],
      ['NE', '+227', 'XOF', 'FCFA'],
      ['SN', '+221', 'XOF', 'FCFA'],
      ['TG', '+228', 'XOF', 'FCFA'],
      ['CD', '+243', 'CDF', 'CDF'],
    ]);
    expect(PAYS.map((p) => p.nom)).toEqual([
      'Cameroun',
      'République centrafricaine',
      'République du Congo',
      'Gabon',
      'Tchad',
      'Bénin',
      'Burkina Faso',
      "Côte d'Ivoire",
      'Mali',
      'Niger',
      'Sénégal',
      'Togo',
      'République démocratique du Congo',
    ]);
  });

  it.each([
    ['SN', 'Sénégal'],
    ['CD', 'République démocratique du Congo'],
    ['XX', 'République du Congo'],
    ['', 'République du Congo'],
    [undefined, 'République du Congo'],
  ])('code %s gives %s', (code, nom) => {
    expect(paysParCode(code).nom).toBe(nom);
  });

  it('shows a country with its dialling prefix and currency', () => {
    expect(libellePays(paysParCode('CM'))).toBe('Cameroun (+237 — FCFA)');
  });

  it('choosing the DRC sets the currency and replaces hand-written header lines', () => {
    const s = structurePourPays({ ...structureParDefaut(), mentionsDroite: 'écrit à la main' }, 'CD');
    expect(s).toMatchObject({
      paysCode: 'CD',
      devise: 'CDF',
      mentionsDroite: 'République démocratique du Congo\nDevise : CDF (CDF)',
    });
  });
});

describe('organisation identity', () => {
  it('defaults to the Republic of Congo, with that country\'s currency and header lines, and prints nothing the owner did not give', () => {
    const d = structureParDefaut();
    const pays = paysParCode(d.paysCode);
    expect(pays.nom).toBe('République du Congo');
    expect([d.devise, d.mentionsDroite]).toEqual([pays.deviseAffichee, mentionsPays(pays)]);
    expect(structurePourPays(d, pays.code)).toEqual(d);
    expect(d).toMatchObject({ nomOrganisme: 'Mon Entreprise', villeSignature: 'Brazzaville', signataireFonction: 'Le Responsable' });
    expect([d.niveaux, d.signataireTitre, d.signataireNom]).toEqual([[], '', '']);
    expect([d.afficherLogo, d.apposerSignature, d.apposerCachet]).toEqual([false, false, false]);
    expect(Object.keys(d).filter((k) => k.endsWith('DataUrl'))).toEqual([]);
  });

  it.each([
    ['nothing', undefined, {}],
    ['a value that is not an object', 'texte', {}],
    ['an object without villeSignature', { nomOrganisme: 'Taxis Réunis' }, { nomOrganisme: 'Taxis Réunis', villeSignature: 'Brazzaville' }],
    ['a null key', { villeSignature: null, afficherLogo: true }, { villeSignature: 'Brazzaville', afficherLogo: true }],
    ['an image', { logoDataUrl: 'data:image/png;base64,AA==' }, { logoDataUrl: 'data:image/png;base64,AA==' }],
  ])('lays %s over the defaults key by key', (_cas, stockee, attendu) => {
    expect(structureSurDefauts(stockee)).toEqual({ ...structureParDefaut(), ...attendu });
  });

  it("gives telephone boxes the stored country's dialling prefix", async () => {
    const telephone = { cle: 'telephone_conducteur', libelle: 'Téléphone', type: 'texte' } as const;
    expect(optimiserLibelle(telephone).placeholder).toBe('Ex. +242 06 612 34 56');
    await ecrireStructure(structurePourPays(structureParDefaut(), 'CM'));
    await chargerStructure();
    expect(optimiserLibelle(telephone).placeholder).toBe('Ex. +237 06 612 34 56');
    definirStructureCourante(undefined);
    expect(optimiserLibelle(telephone).placeholder).toBe('Ex. +242 06 612 34 56');
  });

  it('chargerStructure reads the stored value, or keeps the defaults', async () => {
    expect(await chargerStructure()).toEqual(structureParDefaut());
    await ecrireStructure({ nomOrganisme: 'Bus de Pointe-Noire', villeSignature: 'Pointe-Noire' });
    const s = await chargerStructure();
    expect(s).toMatchObject({ nomOrganisme: 'Bus de Pointe-Noire', villeSignature: 'Pointe-Noire', devise: 'FCFA' });
    expect(structureCourante()).toEqual(s);
  });

  it('saves, journals MAJ_PARAMETRES and hands the identity to the team server', async () => {
    const vus: string[] = [];
    const arret = ecouterStructure((s) => vus.push(s.nomOrganisme));
    const diffusee = vi.fn();
    brancherDiffusionStructure(diffusee);
    const nouvelle = { ...structureParDefaut(), nomOrganisme: 'Motos | Express' };
    const r = await enregistrerStructure(nouvelle, 'alice');
    arret();
    expect(r).toEqual({ ok: true, message: 'Identité et préférences documentaires enregistrées.', structure: nouvelle });
    expect(await lireParametre('structure')).toEqual(nouvelle);
    expect(structureCourante()).toEqual(nouvelle);
    expect(vus).toEqual(['Motos | Express']);
    expect(diffusee).toHaveBeenCalledWith(nouvelle);
    expect((await lireJournalRecent())[0]).toMatchObject({
      utilisateur: 'alice',
      action: 'MAJ_PARAMETRES',
      cible: 'structure',
      details: 'Motos | Express',
    });
    expect(await verifierJournal()).toEqual({ intact: true, total: 1 });
  });

  it('answers with the given message, and still succeeds when the hand-over fails', async () => {
    brancherDiffusionStructure(() => Promise.reject(new Error('serveur arrêté')));
    const r = await enregistrerStructure(structureParDefaut(), 'bob', 'Visuel importé et activé pour vos documents A4.');
    expect(r).toMatchObject({ ok: true, message: 'Visuel importé et activé pour vos documents A4.' });
  });

  it('reports a failed write instead of announcing success', async () => {
    (await magasin()).db.close();
    const r = await enregistrerStructure({ ...structureParDefaut(), nomOrganisme: 'X' }, 'bob');
    expect(r.ok).toBe(false);
    expect(r.message).toMatch(/^L'identité n'a pas pu être enregistrée : /);
    expect(structureCourante().nomOrganisme).toBe('X');
  });
});
