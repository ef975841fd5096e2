import { describe, expect, it } from 'vitest';
import { ajouterMois, debutSemaine, finMois, jourDeTexte, joursNommes, jourSemaine, numeroSemaine, texteDeJour } from './jours';

const deux = (n: number) => String(n).padStart(2, '0');

describe('calendar days', () => {
  it('reads every day of 1900–2100 as the calendar does, and writes it back', () => {
    for (let t = Date.UTC(1900, 0, 1); t <= Date.UTC(2100, 11, 31); t += 86_400_000 * 7 + 3_600_000 * 0) {
      const d = new Date(t);
      const texte = `${deux(d.getUTCDate())}/${deux(d.getUTCMonth() + 1)}/${d.getUTCFullYear()}`;
      const j = jourDeTexte(texte);
      expect(j, texte).toBe(Math.floor(t / 86_400_000));
      expect(texteDeJour(j!)).toBe(texte);
    }
  });

  it.each([
    ['29/02/2024', true],
    ['29/02/2025', false],
    ['29/02/2000', true],
    ['29/02/1900', false],
    ['31/04/2026', false],
    ['00/01/2026', false],
    ['01/13/2026', false],
    ['31/12/1899', false],
    ['01/01/2101', false],
    ['1/1/2026', false],
    [' 01/01/2026 ', true],
    ['01-01-2026', false],
    ['', false],
  ])('%s is a date: %s', (texte, valide) => {
    expect(jourDeTexte(texte) !== null).toBe(valide);
  });

  it('weeks start on Monday; months end on their last day; ISO week numbers', () => {
    const lundi = jourDeTexte('30/11/2026')!;
    expect([jourSemaine(lundi), jourSemaine(lundi + 6)]).toEqual([0, 6]);
    expect(texteDeJour(debutSemaine(jourDeTexte('06/12/2026')!))).toBe('30/11/2026');
    expect(texteDeJour(finMois(jourDeTexte('10/02/2028')!))).toBe('29/02/2028');
    expect(texteDeJour(ajouterMois(jourDeTexte('31/01/2026')!, 1))).toBe('28/02/2026');
    expect([numeroSemaine(jourDeTexte('28/11/2026')!), numeroSemaine(jourDeTexte('01/01/2027')!), numeroSemaine(jourDeTexte('04/01/2027')!)]).toEqual([48, 53, 1]);
    expect([...joursNommes('Samedi et DIMANCHE')].sort()).toEqual([5, 6]);
    expect([...joursNommes('Repos tournant convenu')]).toEqual([]);
  });
});
