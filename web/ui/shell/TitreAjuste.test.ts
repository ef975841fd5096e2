import { describe, expect, it } from 'vitest';
import { reglagesTitre } from './TitreAjuste';

describe('title shrinking steps', () => {
  it('goes from 16.5 px to 11.2-ish, then letter spacing to −0.04 em, then down to 10 px', () => {
    const r = reglagesTitre();
    expect(r[0]).toEqual({ taille: 16.5, espacement: 0 });
    expect(r[1]).toEqual({ taille: 16.1, espacement: 0 });
    const finTaille = r.findIndex((x) => x.espacement !== 0) - 1;
    expect(r[finTaille]!.taille).toBeCloseTo(11.3);
    expect(r.filter((x) => x.taille === r[finTaille]!.taille).at(-1)!.espacement).toBeCloseTo(-0.04);
    expect(r.at(-1)!.taille).toBeGreaterThanOrEqual(10);
    expect(r.at(-1)!.taille).toBeLessThan(10.3);
    expect(r.length).toBeLessThanOrEqual(61);
  });
});
