import { describe, expect, it } from 'vitest';
import { module2 } from '../modules/module2';
import { module3 } from '../modules/module3';
import { valeursInitiales } from '../modules/fiche';
import type { Fiche } from '../modules/modele';
import { contradictionsVersement, proposerValeurs, statutPropose } from './propositions';

const contrats: Fiche[] = module2.exemples;
const references = { contrats_transport: contrats, flotte_conducteurs: [{ immatriculation: 'BZ-7730-CG', conducteur_nom: 'Arsène Mabiala' }, { immatriculation: 'BZ-0000-CG', conducteur_nom: '' }] };

describe('proposed status and nature of a payment', () => {
  it.each([
    // [amount due, amount paid, proposal]
    [32_500, 32_500, ['Soldé', 'Versement intégral']],
    [32_500, 30_000, ['Partiel / Arriéré', 'Versement partiel']],
    [32_500, 40_000, ['Avance / Crédit', 'Versement anticipé']],
    [32_500, 0, ['En retard', 'Versement en retard']],
    [0, 0, ['Soldé', 'Versement intégral']],
    ['', 5_000, ['Avance / Crédit', 'Versement anticipé']],
    [32_500, '', null],
  ] as [number | '', number | '', [string, string] | null][])('due %s, paid %s', (attendu, verse, attendue) => {
    const p = statutPropose(attendu, verse);
    expect(p ? [p.statut, p.type_operation] : null).toEqual(attendue);
  });

  it.each([
    ['"Soldé" with 2 500 left to pay', { statut: 'Soldé', type_operation: 'Versement partiel', montant_attendu: 32_500, montant_verse: 30_000 }, ["Statut « Soldé » alors qu'il reste 2 500 FCFA à verser : choisissez « Partiel / Arriéré » ou corrigez les montants."]],
    ['"Versement intégral" with something left', { statut: 'Partiel / Arriéré', type_operation: 'Versement intégral', montant_attendu: 32_500, montant_verse: 30_000 }, ["Nature « Versement intégral » alors qu'il reste 2 500 FCFA à verser."]],
    ['"Partiel" with nothing left', { statut: 'Partiel / Arriéré', type_operation: 'Versement partiel', montant_attendu: 32_500, montant_verse: 32_500 }, ['Statut « Partiel / Arriéré » alors que rien ne reste à verser.']],
    ['"Avance" without an advance', { statut: 'Avance / Crédit', type_operation: 'Versement anticipé', montant_attendu: 32_500, montant_verse: 32_500 }, ['Statut « Avance / Crédit » alors que le montant versé ne dépasse pas le montant attendu.']],
    ['consistent', { statut: 'Soldé', type_operation: 'Versement intégral', montant_attendu: 32_500, montant_verse: 32_500 }, []],
    ['amount paid not entered yet', { statut: 'Soldé', type_operation: 'Versement intégral', montant_attendu: 32_500, montant_verse: '' }, []],
  ] as [string, Fiche, string[]][])('contradiction: %s', (_cas, valeurs, attendus) => {
    expect(contradictionsVersement(valeurs)).toEqual(attendus);
  });
});

describe('proposals of the forms', () => {
  it('a payment takes vehicle, driver, account, percentages and amount due from its contract, then its status from its amounts', () => {
    const depart: Fiche = { ...valeursInitiales(module3), montant_verse: 30_000, statut: 'Soldé', type_operation: 'Versement intégral' };
    // The initial account is already Compte A: only what changes is proposed.
    const taxi = proposerValeurs('module3', 'numero_contrat', { ...depart, numero_contrat: ' ctr-tx-2026-03' }, references);
    expect(taxi).toEqual({
      immatriculation: 'PN-1904-CG',
      conducteur_nom: contrats[2]!.conducteur_nom,
      part_proprietaire_pct: 70,
      part_chauffeur_pct: 30,
      montant_attendu: 21_000,
      statut: 'Avance / Crédit',
      type_operation: 'Versement anticipé',
    });
    const acquisition = proposerValeurs('module3', 'numero_contrat', { ...depart, numero_contrat: 'CTR-ACQ-2025-02' }, references);
    expect(acquisition).toMatchObject({ compte_affectation: 'Compte B — Acquisition progressive', montant_attendu: 50_000, statut: 'Partiel / Arriéré' });
    // A fixed-amount contract leaves the percentages at 0.
    expect(proposerValeurs('module3', 'numero_contrat', { ...depart, part_proprietaire_pct: 70, numero_contrat: 'CTR-MT-2026-01' }, references).part_proprietaire_pct).toBe(0);
    // An unknown contract fills nothing; the status still follows the amounts (30 000 of 32 500).
    expect(proposerValeurs('module3', 'numero_contrat', { ...depart, numero_contrat: 'CTR-INCONNU' }, references)).toEqual({
      statut: 'Partiel / Arriéré',
      type_operation: 'Versement partiel',
    });
  });

  it('the status follows the amounts until the user chooses it', () => {
    const v: Fiche = { montant_attendu: 32_500, montant_verse: 20_000, statut: 'Soldé', type_operation: 'Versement intégral' };
    expect(proposerValeurs('module3', 'montant_verse', v, references)).toEqual({ statut: 'Partiel / Arriéré', type_operation: 'Versement partiel' });
    expect(proposerValeurs('module3', 'montant_verse', v, references, new Set(['statut']))).toEqual({ type_operation: 'Versement partiel' });
    // Changing an unrelated field proposes nothing.
    expect(proposerValeurs('module3', 'mode_paiement', v, references)).toEqual({});
  });

  it('a contract takes its driver from its vehicle (when the vehicle names one)', () => {
    expect(proposerValeurs('module2', 'immatriculation', { immatriculation: 'BZ-7730-CG', conducteur_nom: '' }, references)).toEqual({ conducteur_nom: 'Arsène Mabiala' });
    expect(proposerValeurs('module2', 'immatriculation', { immatriculation: 'BZ-0000-CG', conducteur_nom: 'X' }, references)).toEqual({});
  });
});
