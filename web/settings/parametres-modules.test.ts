import { beforeEach, describe, expect, it } from 'vitest';
import { MODULES } from '../modules';
import {
  CLE_PARAMETRES_MODULES,
  EVENEMENT_PARAMETRES_MODULES,
  ecrireParametreModule,
  lireParametreModule,
  lireParametresModule,
  retablirParametresModules,
  valeursInitialesProposees,
} from './parametres-modules';

beforeEach(() => localStorage.clear());

describe('module parameters', () => {
  it('every declared parameter reads as its declared default on a fresh device', () => {
    for (const m of MODULES) {
      for (const p of m.parametres) expect(lireParametreModule(m.id, p.cle)).toBe(p.defaut);
    }
    expect(lireParametreModule('module1', 'alerte_assurance_jours')).toBe(30);
    expect(lireParametreModule('module4', 'rappel_calendaire_sans_km')).toBe(true);
  });

  it('a stored value is read back, by id or by definition, and survives other modules', () => {
    expect(ecrireParametreModule('module1', 'alerte_assurance_jours', 45).ok).toBe(true);
    expect(ecrireParametreModule('module1', 'blocage_auto_non_conforme', false).ok).toBe(true);
    expect(ecrireParametreModule('module5', 'cat_c_defaut', '20000').valeur).toBe(20000);
    expect(lireParametreModule('module1', 'alerte_assurance_jours')).toBe(45);
    expect(lireParametreModule(MODULES[0]!, 'blocage_auto_non_conforme')).toBe(false);
    expect(lireParametreModule('module5', 'cat_c_defaut')).toBe(20000);
    expect(lireParametreModule('module5', 'cat_b_defaut')).toBe(75000);
  });

  const JOURS = '« Rappel échéance assurance (jours) » : saisissez un nombre entier de 0 à 3 650.';
  it.each([
    ['negative days', 'module1', 'alerte_assurance_jours', -1, JOURS],
    ['decimal days', 'module1', 'alerte_assurance_jours', 2.5, JOURS],
    ['days beyond ten years', 'module1', 'alerte_assurance_jours', 3651, JOURS],
    ['text for a number', 'module1', 'alerte_assurance_jours', 'trente', JOURS],
    ['empty text', 'module1', 'alerte_assurance_jours', '', JOURS],
    ['a negative amount', 'module5', 'cat_a_defaut', -5, '« Contribution Catégorie A Mortel (FCFA) » : saisissez un nombre entier de 0 à 1 000 000 000.'],
    ['number for a switch', 'module1', 'blocage_auto_non_conforme', 1, '« Signaler les véhicules non conformes » : choisissez activé ou désactivé.'],
    ['text for a switch', 'module4', 'rappel_calendaire_sans_km', 'true', '« Rappel calendaire si kilométrage inconnu » : choisissez activé ou désactivé.'],
  ])('refuses %s with a message and keeps the value', (_cas, module, cle, valeur, message) => {
    ecrireParametreModule('module1', 'alerte_assurance_jours', 60);
    const avant = localStorage.getItem(CLE_PARAMETRES_MODULES);
    const r = ecrireParametreModule(module, cle, valeur);
    expect(r.ok).toBe(false);
    expect(r.message).toBe(message);
    expect(localStorage.getItem(CLE_PARAMETRES_MODULES)).toBe(avant);
    expect(r.valeur).toBe(lireParametreModule(module, cle));
  });

  it.each([
    ['a value of the wrong type', { module1: { alerte_assurance_jours: 'x', blocage_auto_non_conforme: 'oui' } }],
    ['a value out of range', { module1: { alerte_assurance_jours: 99999 } }],
    ['a module entry that is not an object', { module1: 7 }],
    ['a stored list', [1, 2]],
    ['broken JSON', '{'],
  ])('falls back to the defaults on %s', (_cas, stocke) => {
    localStorage.setItem(CLE_PARAMETRES_MODULES, typeof stocke === 'string' ? stocke : JSON.stringify(stocke));
    expect(lireParametreModule('module1', 'alerte_assurance_jours')).toBe(30);
    expect(lireParametreModule('module1', 'blocage_auto_non_conforme')).toBe(true);
  });

  it('storing the default, or resetting, forgets the stored value and tells open screens', () => {
    let evenements = 0;
    const compter = () => evenements++;
    window.addEventListener(EVENEMENT_PARAMETRES_MODULES, compter);
    try {
      ecrireParametreModule('module2', 'periode_prealable_mois', 7);
      ecrireParametreModule('module2', 'periode_prealable_mois', 5);
      expect(localStorage.getItem(CLE_PARAMETRES_MODULES)).toBeNull();
      ecrireParametreModule('module3', 'separation_comptes_a_b', false);
      expect(lireParametresModule('module3').map((l) => l.parDefaut)).toEqual([false, true]);
      retablirParametresModules();
      expect(lireParametreModule('module3', 'separation_comptes_a_b')).toBe(true);
      expect(evenements).toBe(4);
    } finally {
      window.removeEventListener(EVENEMENT_PARAMETRES_MODULES, compter);
    }
  });

  it('refuses an undeclared module or key loudly', () => {
    expect(() => lireParametreModule('module9', 'x')).toThrow('Module inconnu : module9');
    expect(() => lireParametreModule('module1', 'inexistant')).toThrow('Paramètre inconnu : module1.inexistant');
  });

  it('works without any storage: defaults, and a write says it could not keep the value', () => {
    expect(lireParametreModule('module1', 'alerte_assurance_jours', null)).toBe(30);
    const r = ecrireParametreModule('module1', 'alerte_assurance_jours', 10, null);
    expect(r).toEqual({ ok: false, message: "Le réglage n'a pas pu être mémorisé sur cet appareil.", valeur: 30 });
  });

  it("proposes a new contract's weekly amount and contributions from this device's parameters", () => {
    const contrats = MODULES.find((m) => m.id === 'module2')!;
    const cles = ['montant_versement_ref', 'contribution_cat_c', 'contribution_cat_b', 'contribution_cat_a'];
    const de = (v: Record<string, unknown>) => cles.map((c) => v[c]);
    expect(de(valeursInitialesProposees(contrats))).toEqual([32_500, 15_000, 75_000, 350_000]);
    ecrireParametreModule('module2', 'versement_moto_hebdo_defaut', '45000');
    ecrireParametreModule('module5', 'cat_c_defaut', '22000');
    expect(de(valeursInitialesProposees(contrats))).toEqual([45_000, 22_000, 75_000, 350_000]);
    // Other modules keep their declared initial values.
    expect(valeursInitialesProposees(MODULES[0]!).statut).toBe(MODULES[0]!.champs.find((c) => c.cle === 'statut')!.options![0]);
  });
});
