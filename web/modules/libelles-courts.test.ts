import { describe, expect, it } from 'vitest';
import { estChampMontant } from '../commun/format';
import { MODULES } from './index';
import { LIBELLES_COURTS_ATTENDUS } from './libelles-courts';

describe('expected short labels', () => {
  it('cover exactly the modules and their fields, in field order', () => {
    expect(Object.keys(LIBELLES_COURTS_ATTENDUS)).toEqual(MODULES.map((m) => m.id));
    for (const m of MODULES) {
      expect(Object.keys(LIBELLES_COURTS_ATTENDUS[m.id] ?? {}), m.id).toEqual(m.champs.map((c) => c.cle));
    }
  });

  it('end with the currency in brackets exactly for amount fields', () => {
    for (const m of MODULES) {
      for (const c of m.champs) {
        const attendu = LIBELLES_COURTS_ATTENDUS[m.id]?.[c.cle];
        const montant = estChampMontant(c.cle, c.type);
        const ou = `${m.id}.${c.cle}`;
        expect(attendu?.FCFA.endsWith(' (FCFA)'), ou).toBe(montant);
        expect(attendu?.CDF.endsWith(' (CDF)'), ou).toBe(montant);
        expect(attendu?.CDF, ou).toBe(attendu?.FCFA.replace(/ \(FCFA\)$/, ' (CDF)'));
      }
    }
  });

  it.each([
    ['module1', 'valeur_acquisition', "Valeur d'achat (FCFA)", "Valeur d'achat (CDF)"],
    ['module2', 'moyenne_indicative_jour', 'Moyenne indicative / jour ouvré', 'Moyenne indicative / jour ouvré'],
    ['module2', 'total_plan_acquisition', 'Total planifié (FCFA)', 'Total planifié (CDF)'],
    ['module3', 'part_proprietaire_pct', '% Propriétaire', '% Propriétaire'],
    ['module3', 'reste_a_verser', 'Reste à verser / Arriéré (FCFA)', 'Reste à verser / Arriéré (CDF)'],
    ['module5', 'date_evenement', 'Date accident', 'Date accident'],
  ])('%s.%s → %s / %s', (id, cle, fcfa, cdf) => {
    expect(LIBELLES_COURTS_ATTENDUS[id]?.[cle]).toEqual({ FCFA: fcfa, CDF: cdf });
  });
});
