import { describe, expect, it } from 'vitest';
import { estChampMontant } from '../commun/format';
import { MODULES } from './index';
import { LIBELLES_COURTS_ATTENDUS } from './libelles-courts.fixtures';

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
});
