import { describe, expect, it } from 'vitest';
import { decouperPages, facteurAjuste, libelleZoom, tailleFeuille, zoomPas } from './apercu';

describe('viewer zoom', () => {
  it('a 500 px stage in width mode with a portrait sheet gives 0.6045 and "60 %"', () => {
    const f = facteurAjuste('width', { largeur: 500, hauteur: 700 }, tailleFeuille('portrait'));
    expect(f).toBe(0.6045);
    expect(libelleZoom(f)).toBe('60 %');
  });

  it.each([
    ['width', 2000, 500, 'portrait', 1],
    ['page', 2000, 820, 'portrait', 0.7124],
    ['page', 100, 100, 'landscape', 0.2137],
    ['width', 100, 100, 'landscape', 0.2137],
  ] as const)('%s mode, stage %i × %i, %s: %f', (mode, l, h, o, attendu) => {
    expect(facteurAjuste(mode, { largeur: l, hauteur: h }, tailleFeuille(o))).toBe(attendu);
  });

  it('steps of 0.12 within 0.2 and 2', () => {
    let f = 1;
    for (let i = 0; i < 5; i++) f = zoomPas(f, 1);
    expect(f).toBe(1.6);
    for (let i = 0; i < 5; i++) f = zoomPas(f, 1);
    expect(f).toBe(2);
    expect(zoomPas(0.3, -1)).toBe(0.2);
  });
});

describe('viewer pages', () => {
  const lignes = (n: number) => Array.from({ length: n }, (_, i) => [String(i)]);
  it.each([
    ['portrait', 30, [[0, 18], [18, 30]]],
    ['landscape', 30, [[0, 12], [12, 24], [24, 30]]],
    ['portrait', 18, [[0, 18]]],
    ['landscape', 0, [[0, 0]]],
  ] as const)('%s, %i rows', (o, n, attendu) => {
    expect(decouperPages({ orientation: o, lignes: lignes(n) })).toEqual(attendu);
  });

  it('a sheet with pairs or sections is one page', () => {
    expect(decouperPages({ orientation: 'landscape', lignes: lignes(40), pairesFiche: [{ libelle: 'a', valeur: 'b' }] })).toHaveLength(1);
    expect(decouperPages({ orientation: 'landscape', lignes: lignes(40), sections: [{ titre: 's', paragraphes: [] }] })).toHaveLength(1);
    expect(decouperPages({ orientation: 'landscape', lignes: lignes(40) }, true)).toHaveLength(1);
  });
});
