import { describe, expect, it } from 'vitest';
import { moduleParId } from './index';
import { completerCalculs } from './fiche';
import type { DefinitionModule, Fiche } from './modele';

function mod(id: string): DefinitionModule {
  const m = moduleParId(id);
  if (!m) throw new Error(`module absent : ${id}`);
  return m;
}

const calc = (id: string, valeurs: Fiche): Fiche => completerCalculs(mod(id), valeurs);
const HEBDO = 'Forfait hebdomadaire (Lundi-Vendredi, versement samedi)';

describe('contract: indicative average per working day', () => {
  it.each([
    [HEBDO, 32500, 6500],
    [HEBDO, 32501, 6500], // 6 500.2
    [HEBDO, 32503, 6501], // 6 500.6
    [HEBDO, 32502.5, 6501], // 6 500.5, half up
    [HEBDO, 50000, 10000],
    [HEBDO, '', 0],
    ['Forfait journalier', 32500, 32500],
    ['Forfait journalier', 4999.5, 5000],
    ['Pourcentage sur recette brute récapitulative', 21000.4, 21000],
    ['Pourcentage sur recette nette (après charges déductibles)', 60000, 60000],
    ['', 32500, 32500],
  ])('mode %s, reference %s → %i', (mode_calcul, montant_versement_ref, attendu) => {
    expect(calc('module2', { mode_calcul, montant_versement_ref }).moyenne_indicative_jour).toBe(attendu);
  });
});

describe('contract: planned acquisition total', () => {
  it.each([
    [100000, 24, 45000, 1180000],
    [0, 24, 50000, 1200000],
    [0, 24, 32500, 780000],
    ['', '', 32500, 0],
    [0.5, 1, 0, 1], // half up
    [200000, 10, '', 200000],
  ])('down payment %s + %s × %s → %i', (apport_initial, nb_echeances_prevues, montant_versement_ref, attendu) => {
    const v = calc('module2', { apport_initial, nb_echeances_prevues, montant_versement_ref });
    expect(v.total_plan_acquisition).toBe(attendu);
  });
});

describe('payment: split of the declared takings', () => {
  const cas: Array<[string, Fiche, [number, number, number]]> = [
    ['net 25 000 at 70/30/0', { recette_declaree: 30000, charges_deductibles: 5000, part_proprietaire_pct: 70, part_chauffeur_pct: 30, part_controleur_pct: 0, montant_attendu: 32500 }, [17500, 7500, 0]],
    ['takings with all percentages 0: owner gets the amount due', { recette_declaree: 10000, part_proprietaire_pct: 0, part_chauffeur_pct: 0, part_controleur_pct: 0, montant_attendu: 32500 }, [32500, 0, 0]],
    ['charges above takings: N = 0, owner gets the amount due', { recette_declaree: 10000, charges_deductibles: 15000, part_proprietaire_pct: 70, part_chauffeur_pct: 30, montant_attendu: 7000 }, [7000, 0, 0]],
    ['bus 60/25/15 on 100 000', { recette_declaree: 100000, part_proprietaire_pct: 60, part_chauffeur_pct: 25, part_controleur_pct: 15, montant_attendu: 60000 }, [60000, 25000, 15000]],
    ['halves go up', { recette_declaree: 25001, part_proprietaire_pct: 50, part_chauffeur_pct: 50, part_controleur_pct: 0.002 }, [12501, 12501, 1]],
    ['fixed amount, empty takings', { recette_declaree: '', montant_attendu: 32500.5 }, [32501, 0, 0]],
    ['negative percentage counts as none', { recette_declaree: 10000, part_proprietaire_pct: -10, part_chauffeur_pct: -5, montant_attendu: 8000 }, [8000, 0, 0]],
    ['percentages above 100 are not capped', { recette_declaree: 10000, part_proprietaire_pct: 80, part_chauffeur_pct: 40, montant_attendu: 0 }, [8000, 4000, 0]],
    ['negative amount due gives an owner part of 0', { montant_attendu: -500 }, [0, 0, 0]],
    ['nothing entered', {}, [0, 0, 0]],
  ];
  it.each(cas)('%s', (_nom, valeurs, [proprietaire, chauffeur, controleur]) => {
    const v = calc('module3', valeurs);
    expect([v.part_proprietaire_calc, v.part_chauffeur_calc, v.part_controleur_calc]).toEqual([
      proprietaire,
      chauffeur,
      controleur,
    ]);
  });
});

describe('payment: arrears and advance', () => {
  it.each([
    [32500, 40000, 0, 7500],
    [32500, 20000, 12500, 0],
    [32500, 32500, 0, 0],
    [32500, '', 32500, 0],
    ['', 5000, 0, 5000],
    [100.5, 100, 1, 0], // 0.5 rounds up
    [100, 100.5, 0, 1],
    [100.4, 100, 0, 0],
  ])('expected %s, paid %s → arrears %i, advance %i', (montant_attendu, montant_verse, reste, avance) => {
    const v = calc('module3', { montant_attendu, montant_verse });
    expect([v.reste_a_verser, v.avance_credit]).toEqual([reste, avance]);
  });
});

describe('maintenance: total cost', () => {
  it.each([
    [6500, 3500, 10000],
    [22000, '', 22000],
    ['', '', 0],
    [0.5, 0, 1],
    [1000.25, 1000.25, 2001], // 2 000.5 rounds up
  ])('parts %s + labour %s → %i', (cout_pieces, cout_main_oeuvre, attendu) => {
    expect(calc('module4', { cout_pieces, cout_main_oeuvre }).cout_total).toBe(attendu);
  });
});

describe('accident: balance to pay', () => {
  it.each([
    [75000, 75000, 0],
    [15000, 0, 15000],
    [15000, 20000, 0],
    [15000, 14999.5, 1], // 0.5 rounds up
    [15000, 14999.6, 0],
    ['', '', 0],
  ])('planned %s, paid %s → %i', (montant_contribution_prevu, montant_verse_contribution, attendu) => {
    const v = calc('module5', { montant_contribution_prevu, montant_verse_contribution });
    expect(v.solde_contribution).toBe(attendu);
  });
});
