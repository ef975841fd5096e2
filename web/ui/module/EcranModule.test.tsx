import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/preact';
import { IDBFactory } from 'fake-indexeddb';
import { MODULES, moduleParId } from '../../modules';
import type { Fiche } from '../../modules/modele';
import { ecrireEnregistrements, genererExemples, lireJournalRecent, lireTable, ouvrirMagasin, utiliserMagasin } from '../../store';
import { EcranModule, type PropsEcranModule } from './EcranModule';
import type { Mutation, ResultatMutation } from './ecriture';
import { colonnesEtroites, indicateursAffiches, listeAffichee, texteCompte, totauxColonnes, TOUS, trierParModification } from './liste';
import { cleBrouillon, oublierListes } from './memoire';
import { ecrireParametreModule } from '../../settings/parametres-modules';
import { TAILLE_DEBUT } from './useDonnees';
import { SEUIL_CHIFFRES_DIFFERES, SEUIL_TRI_DIFFERE } from './useListe';

const m1 = moduleParId('module1')!;

beforeEach(async () => {
  await utiliserMagasin(await ouvrirMagasin({ fabrique: new IDBFactory(), modules: MODULES }));
  oublierListes();
  localStorage.clear();
  Object.defineProperty(window, 'innerWidth', { configurable: true, value: 1280 });
  window.scrollTo = () => {};
});
afterEach(cleanup);

function monter(p: Partial<PropsEcranModule> = {}) {
  const rappels = { onDonneesModifiees: vi.fn(), onDirtyChange: vi.fn(), onVueChange: vi.fn() };
  const props: PropsEcranModule = {
    config: m1,
    utilisateur: 'awa',
    role: 'proprietaire',
    devise: 'FCFA',
    structure: { nomOrganisme: 'Transports Awa' },
    modeFormation: false,
    ...rappels,
    ...p,
  };
  const r = render(<EcranModule {...props} />);
  return { ...r, ...rappels, props };
}

const lignes = () => screen.queryAllByTestId('ligne-fiche');
const message = () => screen.getByTestId('message-module').textContent ?? '';
const champ = (cle: string) => document.querySelector<HTMLInputElement>(`[id$="-${cle}"]`)!;
const saisir = (el: Element, valeur: string) => fireEvent.input(el, { target: { value: valeur } });
const retour = () => {
  let traite = false;
  act(() => {
    traite = !window.dispatchEvent(new Event('talmek-back-module', { cancelable: true }));
  });
  return traite;
};

async function remplirVehicule(immat: string) {
  fireEvent.click(screen.getByTestId('bouton-ajouter'));
  await screen.findByTestId('formulaire-fiche');
  saisir(champ('immatriculation'), immat);
  saisir(champ('marque_modele'), 'Toyota Hiace');
  saisir(champ('conducteur_nom'), 'Éloïse Bakala');
}

describe('module screen on the main device', () => {
  it('lists the examples with their header, indicators and badges', async () => {
    await genererExemples('awa');
    monter();
    await waitFor(() => expect(lignes()).toHaveLength(m1.exemples.length));
    expect(screen.getByTestId('compte-module').textContent).toBe(`${m1.exemples.length} éléments (exemples)`);
    expect(within(screen.getByTestId('indicateurs')).getByText('Véhicules en flotte').nextSibling?.textContent).toBe(
      String(m1.exemples.length),
    );
    expect(screen.getAllByText('EXEMPLE')).toHaveLength(m1.exemples.length);
    // Default sort: registration ascending, marked in the header.
    expect(screen.getByRole('button', { name: 'Immatriculation [A-Z]' })).toBeTruthy();
    saisir(screen.getByTestId('recherche-module'), 'BON ETAT');
    await waitFor(() => expect(lignes().length).toBe(m1.exemples.filter((e) => e.etat_technique === 'Bon état').length));
    // Typing on, then back: an extended search narrows the list, a shorter one widens it again.
    for (const [texte, n] of [['b', 4], ['bz', 3], ['bz-8', 1], ['bz', 3]] as const) {
      saisir(screen.getByTestId('recherche-module'), texte);
      await waitFor(() => expect([texte, lignes().length]).toEqual([texte, n]));
    }
    saisir(screen.getByTestId('recherche-module'), 'zzz introuvable');
    fireEvent.click(await screen.findByText('Effacer les filtres'));
    await waitFor(() => expect(lignes()).toHaveLength(m1.exemples.length));
  });

  it('creates a record through the form, keeping a draft until it is saved', async () => {
    const { onDonneesModifiees, onDirtyChange } = monter();
    await screen.findByTestId('module-vide');
    await remplirVehicule('TR-4410-CG');
    expect(onDirtyChange).toHaveBeenLastCalledWith(true);
    const brouillon = JSON.parse(localStorage.getItem(cleBrouillon('module1', false))!);
    expect(brouillon.immatriculation).toBe('TR-4410-CG');
    // A double click saves once.
    const bouton = screen.getByRole('button', { name: 'Enregistrer' });
    fireEvent.click(bouton);
    fireEvent.click(bouton);
    await waitFor(() => expect(lignes()).toHaveLength(1));
    expect(message()).toBe('Enregistrement créé avec succès.');
    expect(document.activeElement).toBe(screen.getByTestId('bouton-ajouter'));
    expect(onDonneesModifiees).toHaveBeenCalledTimes(1);
    expect(localStorage.getItem(cleBrouillon('module1', false))).toBeNull();
    const stockees = await lireTable<Fiche>('flotte_conducteurs');
    expect(stockees).toHaveLength(1);
    expect(stockees[0]).toMatchObject({ immatriculation: 'TR-4410-CG', est_exemple: false, version_enregistrement: 1 });
    expect(screen.getByTestId('compte-module').textContent).toBe('1 élément');
  });

  it('refuses a second maintenance record with the same invoice number while the parameter asks it', async () => {
    await ecrireEnregistrements('entretien_reparations', [{ id: 'i1', reference_facture: 'FAC-2026-0001', immatriculation: 'BZ-1', est_exemple: false }]);
    monter({ config: moduleParId('module4')! });
    await waitFor(() => expect(lignes()).toHaveLength(1));
    const remplir = async () => {
      fireEvent.click(screen.getByTestId('bouton-ajouter'));
      await screen.findByTestId('formulaire-fiche');
      for (const [cle, v] of [['reference_facture', ' fac-2026-0001 '], ['immatriculation', 'BZ-2'], ['prestataire', 'Garage Moukala'], ['cout_pieces', '0'], ['cout_main_oeuvre', '0']]) {
        saisir(champ(cle), v);
      }
      fireEvent.change(champ('type_intervention'), { target: { value: 'Vidange et filtres' } });
      fireEvent.click(screen.getByRole('button', { name: 'Enregistrer' }));
    };
    await remplir();
    await screen.findByText('Le numéro « fac-2026-0001 » est déjà enregistré : doublon refusé.');
    expect(await lireTable('entretien_reparations')).toHaveLength(1);
    // With the parameter off, the same number is accepted.
    ecrireParametreModule('module4', 'anti_doublon_facture', false);
    fireEvent.click(screen.getByRole('button', { name: 'Enregistrer' }));
    await waitFor(async () => expect(await lireTable('entretien_reparations')).toHaveLength(2));
  });

  it("heads the columns with the organisation's currency", async () => {
    await ecrireEnregistrements('versements_recettes', [{ id: 'v1', reference_versement: 'VER-1', montant_verse: 20_000, est_exemple: false }]);
    monter({ config: moduleParId('module3')!, devise: 'CDF' });
    await screen.findByRole('button', { name: /^Montant réellement versé \(CDF\)/ });
    expect(screen.getByTestId('ecran-module').textContent).not.toContain('FCFA');
  });

  it('lists and sorts a stored record whose values are objects', async () => {
    // Written as another device could send it: no value of it may stop the screen.
    const abimee: Record<string, unknown> = { id: 'abimee', immatriculation: { toString: 'x' }, marque_modele: [1], conducteur_nom: 'Awa' };
    await ecrireEnregistrements('flotte_conducteurs', [abimee]);
    monter();
    await waitFor(() => expect(screen.getByTestId('compte-module').textContent).toBe('1 élément'));
    expect(document.querySelector('[data-testid="ecran-module"]')!.getAttribute('data-etat')).toBe('pret');
    expect(lignes()[0]!.textContent).toContain('Awa');
    for (const entete of screen.getAllByRole('columnheader').filter((e) => e.getAttribute('aria-sort') !== null)) {
      fireEvent.click(entete.querySelector('button') ?? entete);
    }
    expect(lignes()).toHaveLength(1);
  });

  it('restores an abandoned draft, and asks before leaving a changed form', async () => {
    monter();
    await screen.findByTestId('module-vide');
    await remplirVehicule('DR-1');
    expect(retour()).toBe(true);
    const dialogue = await screen.findByTestId('dialogue-quitter');
    fireEvent.click(within(dialogue).getByText('Continuer la saisie'));
    expect(champ('immatriculation').value).toBe('DR-1');
    fireEvent.click(screen.getAllByRole('button', { name: 'Annuler' })[0]!);
    fireEvent.click(within(await screen.findByTestId('dialogue-quitter')).getByText('Abandonner'));
    await screen.findByTestId('module-vide');
    // The focus is not left on the page's body: back on the "+" button.
    await waitFor(() => expect(document.activeElement).toBe(screen.getByTestId('bouton-ajouter')));
    expect(retour()).toBe(false);
    fireEvent.click(screen.getByText('Créer le premier élément'));
    await screen.findByTestId('formulaire-fiche');
    expect(champ('immatriculation').value).toBe('DR-1');
  });

  it('edits from the sheet and deletes after the in-app confirmation', async () => {
    await genererExemples('awa');
    const { onVueChange } = monter();
    await waitFor(() => expect(lignes().length).toBeGreaterThan(1));
    const premiere = lignes()[0]!;
    const id = premiere.getAttribute('data-id')!;
    within(premiere).getByText('Ouvrir').focus();
    fireEvent.click(within(premiere).getByText('Ouvrir'));
    const fiche = await screen.findByTestId('fiche-detail');
    expect(onVueChange).toHaveBeenLastCalledWith('fiche', 'Fiche — Véhicule & conducteur');
    expect(within(fiche).getByText('Version 1')).toBeTruthy();
    fireEvent.click(within(fiche).getByText('Modifier'));
    await screen.findByTestId('formulaire-fiche');
    saisir(champ('marque_modele'), 'Modèle corrigé');
    // A double click updates once (a second write would meet the new version as a conflict).
    fireEvent.click(screen.getByRole('button', { name: 'Mettre à jour' }));
    fireEvent.click(screen.getByRole('button', { name: 'Mettre à jour' }));
    await waitFor(() => expect(message()).toBe('Modifications enregistrées.'));
    // Back on the list, the focus is on the button of the row that was opened.
    await waitFor(() => expect(document.activeElement?.closest('[data-testid="ligne-fiche"]')?.getAttribute('data-id')).toBe(id));
    expect(document.activeElement?.textContent).toBe('Ouvrir');
    const modifiee = (await lireTable<Fiche>('flotte_conducteurs')).find((f) => f.id === id)!;
    expect([modifiee.marque_modele, modifiee.version_enregistrement, modifiee.est_exemple]).toEqual(['Modèle corrigé', 2, false]);
    // Grouped deletion of two selected records, once the list is back.
    await waitFor(() => expect(lignes().length).toBeGreaterThan(1));
    const avant = lignes().length;
    fireEvent.click(within(lignes()[0]!).getByRole('checkbox'));
    fireEvent.click(within(lignes()[1]!).getByRole('checkbox'));
    fireEvent.click(screen.getByText('Supprimer (2)'));
    const dialogue = await screen.findByTestId('dialogue-suppression');
    expect(dialogue.textContent).toContain('2 élément(s) sélectionné(s)');
    expect(retour()).toBe(true);
    expect(screen.queryByTestId('dialogue-suppression')).toBeNull();
    fireEvent.click(screen.getByText('Supprimer (2)'));
    const confirmer = within(await screen.findByTestId('dialogue-suppression')).getByRole('button', { name: 'Confirmer la suppression' });
    fireEvent.click(confirmer);
    fireEvent.click(confirmer);
    await waitFor(() => expect(message()).toBe('2 élément(s) supprimé(s) définitivement.'));
    expect(lignes()).toHaveLength(avant - 2);
    const journal = await lireJournalRecent();
    expect(journal[0]!.action).toBe('SUPPRESSION_GROUPEE');
    expect(journal[1]!.action).not.toBe('SUPPRESSION_GROUPEE');
  });

  it('quick-creates a vehicle from a contract form through the write path and selects it', async () => {
    const { onDonneesModifiees } = monter({ config: moduleParId('module2')! });
    await screen.findByTestId('module-vide');
    fireEvent.click(screen.getByTestId('bouton-ajouter'));
    await screen.findByTestId('formulaire-fiche');
    fireEvent.click(screen.getByRole('button', { name: 'Créer rapidement : Véhicule & conducteur' }));
    const dialogue = await screen.findByTestId('creation-rapide');
    // A back request closes the dialog first.
    expect(retour()).toBe(true);
    expect(screen.queryByTestId('creation-rapide')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Créer rapidement : Véhicule & conducteur' }));
    const d = await screen.findByTestId('creation-rapide');
    expect(d).not.toBe(dialogue);
    for (const [cle, v] of [['immatriculation', 'QC-1'], ['marque_modele', 'Bajaj'], ['conducteur_nom', 'Awa']]) {
      saisir(d.querySelector(`[id$="-${cle}"]`)!, v);
    }
    fireEvent.click(within(d).getByText('Créer et sélectionner'));
    fireEvent.click(within(d).getByText('Créer et sélectionner'));
    await waitFor(() => expect(screen.queryByTestId('creation-rapide')).toBeNull());
    expect(champ('immatriculation').value).toBe('QC-1');
    expect((await lireTable<Fiche>('flotte_conducteurs')).map((f) => f.immatriculation)).toEqual(['QC-1']);
    expect(onDonneesModifiees).toHaveBeenCalledTimes(1);
    await waitFor(() => expect(message()).toContain('QC-1'));
  });

  it('remembers search, filter and sort per module for the life of the page', async () => {
    await genererExemples('awa');
    const premier = monter();
    await waitFor(() => expect(lignes().length).toBeGreaterThan(0));
    saisir(screen.getByTestId('recherche-module'), 'taxi');
    fireEvent.change(screen.getByTestId('filtre-statut'), { target: { value: 'En service (Conforme)' } });
    fireEvent.click(screen.getByRole('button', { name: 'Immatriculation [A-Z]' }));
    premier.unmount();
    monter({ config: moduleParId('module2')! });
    expect((screen.getByTestId('recherche-module') as HTMLInputElement).value).toBe('');
    cleanup();
    monter();
    expect((screen.getByTestId('recherche-module') as HTMLInputElement).value).toBe('taxi');
    expect((screen.getByTestId('filtre-statut') as HTMLSelectElement).value).toBe('En service (Conforme)');
    expect(await screen.findByRole('button', { name: 'Immatriculation [Z-A]' })).toBeTruthy();
  });

  it('shows a reader neither creation, import, edit nor delete controls', async () => {
    await genererExemples('awa');
    monter({ role: 'lecteur' });
    await waitFor(() => expect(lignes().length).toBeGreaterThan(0));
    expect(screen.getByTestId('compte-module').textContent).toMatch(/ · Lecture seule$/);
    expect(screen.queryByTestId('bouton-ajouter')).toBeNull();
    expect(screen.queryByText('Importer CSV')).toBeNull();
    expect(screen.queryByTestId('bouton-modifier-ligne')).toBeNull();
    fireEvent.click(within(lignes()[0]!).getByRole('checkbox'));
    expect(screen.queryByText(/^Supprimer/)).toBeNull();
    fireEvent.click(within(lignes()[0]!).getByText('Ouvrir'));
    const fiche = await screen.findByTestId('fiche-detail');
    expect(within(fiche).queryByText('Modifier')).toBeNull();
    expect(within(fiche).queryByText('Supprimer')).toBeNull();
  });

  it('narrow screens: three columns, short status, totals, tools drawer and row actions', async () => {
    Object.defineProperty(window, 'innerWidth', { configurable: true, value: 360 });
    await genererExemples('awa');
    monter({ config: moduleParId('module3')! });
    const table = await screen.findByTestId('table-etroite');
    expect([...table.querySelectorAll('thead th')].map((th) => th.textContent)).toEqual(['', 'Réf.', 'Versé', 'Statut', 'Actions']);
    expect(within(table).getByTestId('pied-totaux').textContent).toMatch(/^Total \(\d+\)/);
    expect(screen.queryByText('CSV')).toBeNull();
    fireEvent.click(screen.getByTestId('bouton-outils'));
    expect(screen.getByTestId('bouton-outils').textContent).toBe('Outils ▴');
    expect(retour()).toBe(true);
    expect(screen.queryByText('CSV')).toBeNull();
    fireEvent.click(within(lignes()[0]!).getByRole('button', { name: 'Actions' }));
    const feuille = await screen.findByTestId('actions-ligne');
    expect(within(feuille).getByText('Ouvrir la fiche détaillée')).toBeTruthy();
    expect(retour()).toBe(true);
    expect(screen.queryByTestId('actions-ligne')).toBeNull();
  });
});

describe('module screen on a table larger than its first part', () => {
  const m3 = moduleParId('module3')!;
  const STATUTS = m3.champs.find((c) => c.type === 'statut')!.options!;
  /** Payments whose key, creation, modification and payment-date orders all differ. */
  function versements(n: number): Fiche[] {
    return Array.from({ length: n }, (_, i) => ({
      id: `v-${String((i * 37) % n).padStart(4, '0')}`,
      op_uuid: `op-${i}`,
      version_enregistrement: 1,
      cree_le: new Date(Date.UTC(2026, 0, 1) + ((i * 71) % n) * 60_000).toISOString(),
      modifie_le: new Date(Date.UTC(2026, 0, 1) + ((i * 29) % n) * 60_000).toISOString(),
      est_exemple: i % 50 === 0,
      est_formation: i % 9 === 0,
      reference_versement: `VRS-${i}`,
      conducteur_nom: i % 7 === 0 ? 'Bénédicte Kéléko' : 'Arsène Itoua',
      date_versement: `${String((i % 28) + 1).padStart(2, '0')}/${String((i % 12) + 1).padStart(2, '0')}/2026`,
      montant_verse: (i * 7919) % 40_000,
      reste_a_verser: i % 3 === 0 ? String(i) : i,
      statut: STATUTS[i % STATUTS.length]!,
    }));
  }

  it('shows the first rows while the rest is read, then exactly the list a whole read gives', async () => {
    Object.defineProperty(window, 'innerWidth', { configurable: true, value: 360 });
    const toutes = versements(4 * TAILLE_DEBUT);
    await ecrireEnregistrements(m3.table, toutes);
    const ecran = () => document.querySelector<HTMLElement>('[data-testid="ecran-module"]');
    // What the screen shows at each change, until the whole table is there.
    const vus: { etat: string; lignes: number; compte: string; indicateurs: boolean; totaux: boolean; csvActif: boolean }[] = [];
    let recherchePendantChargement = false;
    const observateur = new MutationObserver(() => {
      const e = ecran();
      if (!e) return;
      vus.push({
        etat: e.dataset.etat ?? '',
        lignes: lignes().length,
        compte: screen.queryByTestId('compte-module')?.textContent ?? '',
        indicateurs: !!screen.queryByTestId('indicateurs'),
        totaux: !!screen.queryByTestId('pied-totaux'),
        csvActif: (screen.queryByRole('button', { name: 'CSV' }) as HTMLButtonElement | null)?.disabled === false,
      });
      // A search typed while the rest is read applies to the whole table in the end; the tools
      // drawer opened meanwhile shows its export disabled.
      if (e.dataset.etat === 'partiel' && lignes().length > 0 && !recherchePendantChargement) {
        recherchePendantChargement = true;
        saisir(screen.getByTestId('recherche-module'), 'BENEDICTE');
        fireEvent.click(screen.getByTestId('bouton-outils'));
      }
    });
    observateur.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
    monter({ config: m3 });
    await waitFor(() => expect(ecran()?.dataset.etat).toBe('pret'));
    observateur.disconnect();

    const partiels = vus.filter((v) => v.etat === 'partiel' && v.lignes > 0);
    expect(partiels.length).toBeGreaterThan(0);
    expect(vus.findIndex((v) => v.etat === 'partiel' && v.lignes > 0)).toBeLessThan(vus.findIndex((v) => v.etat === 'pret'));
    // While partial: no count, figures, totals or export that would cover only part of the table.
    for (const v of partiels) expect(v).toMatchObject({ compte: 'Chargement de toutes les fiches…', indicateurs: false, totaux: false, csvActif: false });
    expect(recherchePendantChargement).toBe(true);
    expect((screen.getByRole('button', { name: 'CSV' }) as HTMLButtonElement).disabled).toBe(false);

    const reelles = trierParModification(toutes.filter((f) => f.est_formation !== true));
    const criteres = { recherche: '', filtreStatut: TOUS, triColonne: m3.triDefaut.colonne, triSens: m3.triDefaut.sens };
    const attendues = (recherche: string) => listeAffichee(m3, reelles, { ...criteres, recherche });
    const verifierListe = async (recherche: string) => {
      const a = attendues(recherche);
      await waitFor(() => expect(screen.getByTestId('compte-module').textContent).toBe(texteCompte(a, true)));
      expect(lignes().map((l) => l.getAttribute('data-id'))).toEqual(a.slice(0, lignes().length).map((f) => f.id));
      expect(lignes().length).toBeGreaterThan(0);
      const totaux = totauxColonnes(m3, colonnesEtroites(m3), a, 'FCFA')!;
      const pied = screen.getByTestId('pied-totaux').textContent ?? '';
      expect(pied).toContain(`Total (${a.length})`);
      for (const t of Object.values(totaux)) expect(pied).toContain(t);
      const figures = within(screen.getByTestId('indicateurs'));
      for (const i of indicateursAffiches(m3, a, 'FCFA')) expect(figures.getByText(i.libelle).nextSibling?.textContent).toBe(i.valeur);
    };
    await verifierListe('BENEDICTE');
    expect(attendues('BENEDICTE').length).toBeLessThan(reelles.length);
    saisir(screen.getByTestId('recherche-module'), '');
    await verifierListe('');
    expect(attendues('').length).toBe(reelles.length);
  });
});

describe('module screen on a list longer than its figures are worked out at once', () => {
  const m3 = moduleParId('module3')!;
  const NOMS = ['Bénédicte Kéléko', 'Arsène Itoua', 'Grâce Ngoma'];
  const versements = (n: number): Fiche[] =>
    Array.from({ length: n }, (_, i) => ({
      id: `v-${i}`,
      modifie_le: new Date(Date.UTC(2026, 0, 1) + ((i * 29) % n) * 60_000).toISOString(),
      est_exemple: i % 50 === 0,
      reference_versement: `VRS-${i}`,
      conducteur_nom: NOMS[i % 3]!,
      compte_affectation: i % 4 ? 'Compte A — Exploitation' : 'Compte B — Acquisition',
      date_versement: `${String((i % 28) + 1).padStart(2, '0')}/${String((i % 12) + 1).padStart(2, '0')}/2026`,
      montant_attendu: 32_500,
      montant_verse: (i * 7919) % 40_000,
      reste_a_verser: i % 5 === 0 ? String(i) : i,
      statut: m3.champs.find((c) => c.type === 'statut')!.options![i % 7]!,
    }));

  it('shows "Calcul…" until the figures and totals are worked out, then exactly those of the displayed records', async () => {
    Object.defineProperty(window, 'innerWidth', { configurable: true, value: 360 });
    const toutes = versements(SEUIL_CHIFFRES_DIFFERES + 2_500);
    const figures = () => screen.queryByTestId('indicateurs');
    const vus: { occupe: boolean; valeurs: string[]; pied: string }[] = [];
    const observateur = new MutationObserver(() => {
      const f = figures();
      if (f) vus.push({ occupe: f.getAttribute('aria-busy') === 'true', valeurs: [...f.querySelectorAll('.chiffre-valeur')].map((v) => v.textContent ?? ''), pied: screen.queryByTestId('pied-totaux')?.textContent ?? '' });
    });
    observateur.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
    // A collaborator device: the table is given whole, without a store read.
    monter({ config: m3, tablesExternes: { [m3.table]: toutes }, onMutationExterne: vi.fn() });
    const criteres = { recherche: '', filtreStatut: TOUS, triColonne: m3.triDefaut.colonne, triSens: m3.triDefaut.sens };
    const reelles = trierParModification(toutes);
    // Long lists (the whole table, searches that keep most records), then a short one, worked
    // out at once; a text typed before finds its figures again at once.
    const cas = [['', true, true], ['c', true, true], ['comp', true, true], ['c', true, false], ['grace', false, false]] as const;
    for (const [recherche, longue, enCalcul] of cas) {
      const a = listeAffichee(m3, reelles, { ...criteres, recherche });
      expect([recherche, a.length > SEUIL_CHIFFRES_DIFFERES]).toEqual([recherche, longue]);
      if (recherche !== '') saisir(screen.getByTestId('recherche-module'), recherche);
      await waitFor(() => expect(screen.getByTestId('compte-module').textContent).toBe(texteCompte(a, true)));
      const attendus = indicateursAffiches(m3, a, 'FCFA').map((i) => i.valeur);
      const totaux = totauxColonnes(m3, colonnesEtroites(m3), a, 'FCFA')!;
      await waitFor(() => expect(figures()?.getAttribute('aria-busy')).toBeNull(), { timeout: 5_000 });
      expect([...figures()!.querySelectorAll('.chiffre-valeur')].map((v) => v.textContent)).toEqual(attendus);
      const pied = screen.getByTestId('pied-totaux').textContent ?? '';
      expect(pied).toBe(`Total (${a.length})${Object.values(totaux).join('')}`);
      // Never a figure or total other than the exact one: "Calcul…" meanwhile, on long lists only.
      for (const v of vus) {
        if (v.occupe) expect(v.valeurs.every((x) => x === 'Calcul…') && v.pied.includes('Calcul…')).toBe(true);
        else if (v.pied.startsWith(`Total (${a.length})`)) expect(v.valeurs).toEqual(attendus);
      }
      expect([recherche, vus.some((v) => v.occupe)]).toEqual([recherche, enCalcul]);
      vus.length = 0;
    }
    observateur.disconnect();
  });

  it('sorts a long list in slices on a header click, and a second click before it is ready reverses it', async () => {
    const toutes = versements(SEUIL_TRI_DIFFERE + 1_500);
    monter({ config: m3, tablesExternes: { [m3.table]: toutes }, onMutationExterne: vi.fn() });
    await waitFor(() => expect(lignes().length).toBeGreaterThan(0));
    const occupe = () => screen.getByTestId('indicateurs').getAttribute('aria-busy') === 'true';
    await waitFor(() => expect(occupe()).toBe(false));
    const figures = () => [...screen.getByTestId('indicateurs').querySelectorAll('.chiffre-valeur')].map((v) => v.textContent);
    const avant = figures();
    const colonne = 'montant_verse';
    const entete = () => screen.getAllByRole('columnheader').find((e) => e.querySelector('button')?.textContent?.startsWith('Montant'))!;
    fireEvent.click(within(entete()).getByRole('button'));
    // Still the old order while the sort is worked out, and the header says so.
    expect(entete().getAttribute('aria-sort')).toBeNull();
    expect(within(entete()).getByRole('button').getAttribute('aria-busy')).toBe('true');
    expect(entete().textContent).toContain('(tri…)');
    fireEvent.click(within(entete()).getByRole('button'));
    await waitFor(() => expect(entete().getAttribute('aria-sort')).toBe('descending'));
    expect(entete().textContent).not.toContain('(tri…)');
    // The same records in another order: their figures are shown at once, unchanged.
    expect(occupe()).toBe(false);
    expect(figures()).toEqual(avant);
    const attendues = listeAffichee(m3, trierParModification(toutes.filter((f) => f.est_formation !== true)), { recherche: '', filtreStatut: TOUS, triColonne: colonne, triSens: 'desc' });
    expect(lignes().slice(0, 20).map((l) => l.getAttribute('data-id'))).toEqual(attendues.slice(0, 20).map((f) => f.id));
  });
});

describe('module screen on a collaborator device', () => {
  it('shows the received table and sends writes and deletions as mutations', async () => {
    const envoyees: Mutation[] = [];
    const onMutationExterne = vi.fn(async (m: Mutation): Promise<ResultatMutation> => {
      envoyees.push(m);
      return m.type === 'delete' ? { ok: false, message: 'Action refusée pour votre rôle.' } : { ok: true, horsLigne: true };
    });
    const tablesExternes = {
      flotte_conducteurs: [
        { id: 'a', numero_interne: 'V1', categorie_vehicule: 'Taxi', statut: 'Archivé', immatriculation: 'AA-1', modifie_le: '2026-01-01', version_enregistrement: 3 },
        { id: 'f', immatriculation: 'FORM', est_formation: true },
      ],
    };
    monter({ tablesExternes, onMutationExterne });
    await waitFor(() => expect(lignes()).toHaveLength(1));
    fireEvent.click(screen.getByTestId('bouton-modifier-ligne'));
    await screen.findByTestId('formulaire-fiche');
    saisir(champ('marque_modele'), 'Hiace');
    saisir(champ('conducteur_nom'), 'Awa');
    fireEvent.click(screen.getByRole('button', { name: 'Mettre à jour' }));
    await waitFor(() => expect(message()).toMatch(/^Hors ligne/));
    expect(envoyees[0]).toMatchObject({ type: 'upsert', table: 'flotte_conducteurs', base_version: 3 });
    expect(envoyees[0]!.record).toMatchObject({ id: 'a', version_enregistrement: 4, marque_modele: 'Hiace' });
    fireEvent.click(within(lignes()[0]!).getByText('Ouvrir'));
    fireEvent.click(within(await screen.findByTestId('fiche-detail')).getByText('Supprimer'));
    fireEvent.click(within(await screen.findByTestId('dialogue-suppression')).getByRole('button', { name: 'Confirmer la suppression' }));
    await waitFor(() => expect(message()).toBe('Action refusée pour votre rôle.'));
    expect(envoyees[1]).toEqual({ type: 'delete', table: 'flotte_conducteurs', id: 'a' });
  });
});
