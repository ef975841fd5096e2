import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { IDBFactory } from 'fake-indexeddb';
import { EcranInstallation } from './EcranInstallation';
import { CLE_BROUILLON } from './assistant';
import { creerProprietaire, lireComptes } from './proprietaire';
import { hacherSecret } from './crypto';
import { lireParametre, lireTable, ouvrirMagasin, utiliserMagasin } from '../store';
import { structureCourante, structureParDefaut, type Structure } from '../settings/structure';

afterEach(() => {
  cleanup();
  localStorage.clear();
});

const saisir = (testid: string, valeur: string) => fireEvent.input(screen.getByTestId(testid), { target: { value: valeur } });
const creer = () => fireEvent.click(screen.getByTestId('bouton-creer-proprietaire'));
const champ = (libelle: string) => screen.getByLabelText(libelle) as HTMLInputElement;

describe('EcranInstallation', () => {
  it('shows step 1 with its initial values and the country list', () => {
    render(<EcranInstallation onTerminer={() => {}} />);
    expect(screen.getByText("Initialisation de l'appareil maître")).toBeTruthy();
    expect((screen.getByTestId('champ-identifiant') as HTMLInputElement).value).toBe('proprietaire');
    expect((screen.getByTestId('champ-pin') as HTMLInputElement).value).toBe('');
    const pays = screen.getByTestId('champ-pays') as HTMLSelectElement;
    expect(pays.value).toBe('CG');
    expect(pays.options).toHaveLength(13);
    expect(pays.options[12]!.textContent).toBe('République démocratique du Congo (+243 — CDF)');
  });

  it.each([
    ['   ', '123456', "L'identifiant Propriétaire est obligatoire."],
    ['chef', '12345', 'Le code PIN doit comporter exactement 6 chiffres.'],
  ])('refuses identifier %j with PIN %j', async (identifiant, pin, message) => {
    const onTerminer = vi.fn();
    render(<EcranInstallation onTerminer={onTerminer} />);
    saisir('champ-identifiant', identifiant);
    saisir('champ-pin', pin);
    creer();
    expect((await screen.findByRole('alert')).textContent).toBe(message);
    expect(onTerminer).not.toHaveBeenCalled();
    // The message goes once the field is corrected, and is not carried to step 2.
    saisir(identifiant.trim() ? 'champ-pin' : 'champ-identifiant', identifiant.trim() ? '123456' : 'chef');
    expect(screen.queryByRole('alert')).toBeNull();
    creer();
    await waitFor(() => expect(onTerminer).toHaveBeenCalledOnce());
  });

  it('does not carry a step-1 message to step 2', async () => {
    render(<EcranInstallation onTerminer={vi.fn()} />);
    saisir('champ-pin', '12a34');
    creer();
    await screen.findByRole('alert');
    fireEvent.click(screen.getByRole('button', { name: 'Configurer ma structure' }));
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('creates from step 1 alone with the defaults and the chosen country', async () => {
    const onTerminer = vi.fn();
    render(<EcranInstallation onTerminer={onTerminer} />);
    saisir('champ-identifiant', '  Patron ');
    saisir('champ-pin', '9a8b7c6d5e4f3');
    expect((screen.getByTestId('champ-pin') as HTMLInputElement).value).toBe('987654');
    fireEvent.change(screen.getByTestId('champ-pays'), { target: { value: 'CD' } });
    creer();
    await waitFor(() => expect(onTerminer).toHaveBeenCalledOnce());
    const [ident, pin, structure] = onTerminer.mock.calls[0]! as [string, string, Structure];
    expect([ident, pin]).toEqual(['Patron', '987654']);
    expect(structure).toEqual({
      ...structureParDefaut(),
      paysCode: 'CD',
      devise: 'CDF',
      mentionsDroite: 'République démocratique du Congo\nDevise : CDF (CDF)',
    });
    expect(localStorage.getItem(CLE_BROUILLON)).toBeNull();
  });

  it('remembers its progress without the PIN, and uses the step-2 fields', async () => {
    const onTerminer = vi.fn((..._args: unknown[]) => Promise.reject(new Error('Base indisponible')));
    render(<EcranInstallation onTerminer={onTerminer} />);
    saisir('champ-identifiant', 'chef');
    saisir('champ-pin', '112233');
    fireEvent.click(screen.getByText('Configurer ma structure'));
    expect(champ('Ville de signature').value).toBe('Brazzaville');
    expect(champ('Fonction du signataire').value).toBe('Le Directeur');
    fireEvent.input(champ('Nom de votre structure'), { target: { value: ' Moto Express ' } });
    fireEvent.input(champ('Nom complet du signataire'), { target: { value: 'Jean Mavoungou' } });
    fireEvent.input(champ('Fonction du signataire'), { target: { value: '  ' } });
    const stocke = localStorage.getItem(CLE_BROUILLON)!;
    expect(stocke).not.toContain('112233');
    expect(JSON.parse(stocke)).toMatchObject({ etape: 2, identifiant: 'chef', nomOrganisme: ' Moto Express ' });
    creer();
    // a failed creation shows its cause and keeps the progress
    expect((await screen.findByRole('alert')).textContent).toBe('Base indisponible');
    expect(onTerminer.mock.calls[0]![2]).toMatchObject({
      nomOrganisme: 'Moto Express',
      signataireNom: 'Jean Mavoungou',
      signataireFonction: 'Le Responsable',
      villeSignature: 'Brazzaville',
    });
    expect(localStorage.getItem(CLE_BROUILLON)).not.toBeNull();

    cleanup();
    render(<EcranInstallation onTerminer={() => {}} />);
    expect(champ('Nom de votre structure').value).toBe(' Moto Express ');
    fireEvent.click(screen.getByText('Précédent'));
    expect((screen.getByTestId('champ-identifiant') as HTMLInputElement).value).toBe('chef');
    expect((screen.getByTestId('champ-pin') as HTMLInputElement).value).toBe('');
  });

  it('keeps the step-2 details after going back to step 1 and reloading', async () => {
    render(<EcranInstallation onTerminer={() => {}} />);
    fireEvent.click(screen.getByText('Configurer ma structure'));
    fireEvent.input(champ('Nom de votre structure'), { target: { value: 'Moto Express' } });
    fireEvent.input(champ('Ville de signature'), { target: { value: 'Douala' } });
    fireEvent.input(champ('Nom complet du signataire'), { target: { value: 'Jean Mavoungou' } });
    fireEvent.click(screen.getByText('Précédent'));
    expect(localStorage.getItem(CLE_BROUILLON)).not.toContain('112233');

    cleanup(); // the page is reloaded on step 1
    const onTerminer = vi.fn();
    render(<EcranInstallation onTerminer={onTerminer} />);
    saisir('champ-pin', '112233');
    creer();
    await waitFor(() => expect(onTerminer).toHaveBeenCalledOnce());
    expect(onTerminer.mock.calls[0]![2]).toMatchObject({
      nomOrganisme: 'Moto Express',
      villeSignature: 'Douala',
      signataireNom: 'Jean Mavoungou',
      signataireFonction: 'Le Directeur',
    });
  });

  it('falls back to the Republic of the Congo for an unknown stored country', () => {
    localStorage.setItem(CLE_BROUILLON, JSON.stringify({ paysCode: 'XX' }));
    render(<EcranInstallation onTerminer={() => {}} />);
    expect((screen.getByTestId('champ-pays') as HTMLSelectElement).value).toBe('CG');
  });
});

describe('creerProprietaire', { timeout: 60_000 }, () => {
  beforeEach(async () => {
    await utiliserMagasin(await ouvrirMagasin({ fabrique: new IDBFactory(), modules: [] }));
  });
  afterEach(() => utiliserMagasin(null));

  it('stores the owner, the identity and the INITIALISATION entry; refuses a second owner', async () => {
    const structure = { ...structureParDefaut(), nomOrganisme: 'Taxi Plus', signataireNom: '' };
    const c = await creerProprietaire(' Chef ', '246802', structure);
    expect(c).toMatchObject({ identifiant: 'Chef', nom_affiche: 'Chef', nom_complet: 'Chef', role: 'proprietaire', actif: true });
    expect(c.sel_hex).toMatch(/^[0-9a-f]{32}$/);
    expect(c.pin_hash_hex).toBe(await hacherSecret('246802', c.sel_hex));
    expect(c).not.toHaveProperty('mot_de_passe_hash_hex');
    expect(c).not.toHaveProperty('premier_acces');
    expect(await lireComptes()).toEqual([c]);
    expect(await lireParametre('structure')).toEqual(structure);
    expect(structureCourante().nomOrganisme).toBe('Taxi Plus');
    const journal = await lireTable('journal');
    expect(journal).toMatchObject([{ utilisateur: 'Chef', action: 'INITIALISATION', cible: 'appareil_maitre', details: 'Taxi Plus' }]);
    await expect(creerProprietaire('autre', '111111', structure)).rejects.toThrow(/existe déjà/);
    expect(await lireComptes()).toHaveLength(1);
  });

  it('writes nothing when a part of the creation fails, so the set-up can be retried', async () => {
    // A value the store cannot hold makes the identity's write fail after the account's.
    const illisible = { ...structureParDefaut(), nomOrganisme: 'Taxi Plus', logo: () => 0 } as unknown as Structure;
    await expect(creerProprietaire('chef', '246802', illisible)).rejects.toThrow();
    expect(await lireComptes()).toEqual([]);
    expect(await lireTable('journal')).toEqual([]);
    expect(await lireParametre('structure')).toBeUndefined();
    const c = await creerProprietaire('chef', '246802', { ...structureParDefaut(), nomOrganisme: 'Taxi Plus' });
    expect(await lireComptes()).toEqual([c]);
    expect(await lireTable('journal')).toMatchObject([{ action: 'INITIALISATION', details: 'Taxi Plus' }]);
  });

  it('lets only one of two concurrent creations through', async () => {
    const s = structureParDefaut();
    const resultats = await Promise.allSettled([creerProprietaire('un', '111111', s), creerProprietaire('deux', '222222', s)]);
    expect(resultats.map((r) => r.status).sort()).toEqual(['fulfilled', 'rejected']);
    expect(String((resultats.find((r) => r.status === 'rejected') as PromiseRejectedResult).reason)).toMatch(/existe déjà/);
    expect(await lireComptes()).toHaveLength(1);
    expect(await lireTable('journal')).toHaveLength(1);
  });

  it("takes the signatory's name as full name", async () => {
    const c = await creerProprietaire('chef', '246802', { ...structureParDefaut(), signataireNom: 'Marie Kaya' });
    expect(c.nom_complet).toBe('Marie Kaya');
  });
});
