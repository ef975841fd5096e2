import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { MODULES } from '../../modules';
import type { Fiche } from '../../modules/modele';
import { enregistrerFiche, lireTable } from '../../store';
import { magasinEssai } from '../../store/magasin.fixtures';
import { Coquille } from '../shell/contexte';
import { contexteEssai } from '../shell/contexte.fixtures';
import { formaterMontant } from '../../commun/format';
import { EcranVersementsJour } from './EcranVersementsJour';

const contexte = (modeFormation: boolean) => contexteEssai({ moduleId: 'module3', modeFormation });

const contrat = (numero: string): Fiche => ({
  numero_contrat: numero,
  type_contrat: 'Location simple Taxi-moto (Compte A)',
  conducteur_nom: 'Jean Mabiala',
  immatriculation: 'BZ-1',
  date_debut: '01/01/2026',
  mode_calcul: 'Forfait hebdomadaire (Lundi-Vendredi, versement samedi)',
  jour_versement: 'Samedi',
  montant_versement_ref: 32_500,
  statut: 'Actif',
});

beforeEach(async () => {
  localStorage.clear();
  await magasinEssai({ modules: MODULES });
  await enregistrerFiche('contrats_transport', contrat('CTR-REEL'), 'chef', false);
  await enregistrerFiche('contrats_transport', contrat('CTR-FORMATION'), 'chef', true);
});
afterEach(cleanup);

describe('Versements du jour and training', () => {
  it.each([
    // [world, contract listed, training flag of the saved payment]
    ['real work', false, 'CTR-REEL'],
    ['training mode', true, 'CTR-FORMATION'],
  ] as [string, boolean, string][])('%s: lists the contracts of its own world and saves its payments there', async (_monde, formation, numero) => {
    render(
      <Coquille.Provider value={contexte(formation)}>
        <EcranVersementsJour />
      </Coquille.Provider>,
    );
    await waitFor(() => expect(screen.getAllByTestId('versements-jour-ligne')).toHaveLength(1));
    expect(screen.getByTestId('versements-jour-ligne').getAttribute('data-contrat')).toBe(numero);
    fireEvent.input(screen.getByTestId('saisie-verse-0'), { target: { value: '32500' } });
    fireEvent.click(screen.getByTestId('bouton-enregistrer-versements'));
    await waitFor(() => expect(screen.getByTestId('message-versements').textContent).toBe('1 versement(s) enregistré(s).'), { timeout: 10_000 });
    const versements = await lireTable<Fiche>('versements_recettes');
    expect(versements.map((v) => [v.numero_contrat, v.est_formation, v.montant_verse, v.statut])).toEqual([[numero, formation, 32_500, 'Soldé']]);
  });
});

describe('Versements du jour references', () => {
  it('saves the rows once and gives each payment a reference of its own, none already used', async () => {
    // Same instant for every row: the generated references would all be the same.
    const maintenant = vi.spyOn(Date, 'now').mockReturnValue(new Date(2026, 11, 14, 10, 0, 0, 4321).getTime());
    try {
      await enregistrerFiche('contrats_transport', contrat('CTR-REEL-2'), 'chef', false);
      await enregistrerFiche('versements_recettes', { reference_versement: 'VER-2026-4321', numero_contrat: 'CTR-ANCIEN', montant_verse: 1 }, 'chef', false);
      render(
        <Coquille.Provider value={contexte(false)}>
          <EcranVersementsJour />
        </Coquille.Provider>,
      );
      await waitFor(() => expect(screen.getAllByTestId('versements-jour-ligne')).toHaveLength(2));
      fireEvent.input(screen.getByTestId('saisie-verse-0'), { target: { value: '32500' } });
      fireEvent.input(screen.getByTestId('saisie-verse-1'), { target: { value: '20000' } });
      // A double click saves the rows once.
      fireEvent.click(screen.getByTestId('bouton-enregistrer-versements'));
      fireEvent.click(screen.getByTestId('bouton-enregistrer-versements'));
      await waitFor(() => expect(screen.getByTestId('message-versements').textContent).toBe('2 versement(s) enregistré(s).'), { timeout: 10_000 });
    } finally {
      maintenant.mockRestore();
    }
    const references = (await lireTable<Fiche>('versements_recettes')).map((v) => v.reference_versement).sort();
    expect(references).toEqual(['VER-2026-4321', 'VER-2026-4322', 'VER-2026-4323']);
    // Each line now says what is already recorded for its contract on that day.
    await waitFor(() => expect(screen.getByTestId('deja-verse-0').textContent).toBe('Déjà enregistré ce jour : 32 500 FCFA (1 versement(s))'));
    expect(screen.getByTestId('deja-verse-1').textContent).toBe('Déjà enregistré ce jour : 20 000 FCFA (1 versement(s))');
  });
});

describe('Versements du jour amounts', () => {
  it('refuses an amount too large to be stored as typed, and saves nothing', async () => {
    render(
      <Coquille.Provider value={contexte(false)}>
        <EcranVersementsJour />
      </Coquille.Provider>,
    );
    await waitFor(() => expect(screen.getAllByTestId('versements-jour-ligne')).toHaveLength(1));
    // The total counts only amounts that can be saved.
    for (const faux of ['abc', '-5000', '12345678901234567890']) {
      fireEvent.input(screen.getByTestId('saisie-verse-0'), { target: { value: faux } });
      expect(screen.getByTestId('total-saisi').textContent).toBe(formaterMontant(0, 'FCFA'));
    }
    fireEvent.click(screen.getByTestId('bouton-enregistrer-versements'));
    await waitFor(() => expect(screen.getByTestId('message-versements').textContent).toBe('Corrigez les lignes signalées : rien n\u2019a été enregistré.'));
    expect(screen.getByTestId('versements-jour-ligne').textContent).toContain('Montant trop grand (au plus 9 007 199 254 740 991).');
    expect(await lireTable('versements_recettes')).toEqual([]);
  });
});

describe('Versements du jour draft', () => {
  it('keeps the typed lines across a reload, and drops a line once its payment is saved', async () => {
    const monterEcran = () =>
      render(
        <Coquille.Provider value={contexte(false)}>
          <EcranVersementsJour />
        </Coquille.Provider>,
      );
    monterEcran();
    await waitFor(() => expect(screen.getAllByTestId('versements-jour-ligne')).toHaveLength(1));
    fireEvent.input(screen.getByTestId('saisie-verse-0'), { target: { value: '32500' } });
    cleanup();
    monterEcran();
    await waitFor(() => expect((screen.getByTestId('saisie-verse-0') as HTMLInputElement).value).toBe('32500'));
    fireEvent.click(screen.getByTestId('bouton-enregistrer-versements'));
    await waitFor(() => expect(screen.getByTestId('message-versements').textContent).toBe('1 versement(s) enregistré(s).'));
    cleanup();
    monterEcran();
    await waitFor(() => expect(screen.getAllByTestId('versements-jour-ligne')).toHaveLength(1));
    expect((screen.getByTestId('saisie-verse-0') as HTMLInputElement).value).toBe('');
    expect(await lireTable('versements_recettes')).toHaveLength(1);
  });
});
