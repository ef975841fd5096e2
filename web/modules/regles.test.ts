import { describe, expect, it } from 'vitest';
import { arrondi, nombre, texte } from './regles';

describe('arrondi', () => {
  it.each([
    [2.5, 3],
    [-2.5, -2],
    [2.4, 2],
    [-2.6, -3],
    [-0.4, 0],
    [0.49999999999999994, 0],
    [4503599627370497, 4503599627370497],
    [22749.999999999996, 22750],
  ])('%d -> %d', (n, attendu) => {
    expect(Object.is(arrondi(n), attendu)).toBe(true);
  });
});

describe('nombre', () => {
  it.each([
    [12, 12],
    ['', 0],
    ['  ', 0],
    [' 42 ', 42],
    ['abc', 0],
    [undefined, 0],
    [null, 0],
    [Number.NaN, 0],
    [Number.POSITIVE_INFINITY, 0],
  ])('%j -> %d', (v, attendu) => {
    expect(nombre(v)).toBe(attendu);
  });
});

describe('texte', () => {
  it.each([
    [undefined, ''],
    [null, ''],
    ['Actif', 'Actif'],
    [0, '0'],
  ])('%j -> %j', (v, attendu) => {
    expect(texte(v)).toBe(attendu);
  });
});
