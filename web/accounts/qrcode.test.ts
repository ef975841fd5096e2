/// <reference types="node" />
// The QR encoder: bit stream, Reed–Solomon blocks and module placement, checked against the
// standard's published vectors, algebraic properties, and two independent decoders (jsQR and
// zbarimg) reading a raster drawn from the SVG the encoder returns.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import jsQR from 'jsqr';
import {
  choisirVersion,
  fluxDonnees,
  genererQrCode,
  motsCorrection,
  motsEntrelaces,
  symboleQr,
  type SymboleQr,
} from './qrcode';

const PREFIXE = 'data:image/svg+xml;charset=utf-8,';
const utf8 = (t: string) => new TextEncoder().encode(t);

/** Level L block layout as the standard tabulates it: [blocks, data codewords per block, EC codewords per block]. */
const BLOCS_L: Record<number, [number, number, number]> = {
  1: [1, 19, 7],
  2: [1, 34, 10],
  3: [1, 55, 15],
  4: [1, 80, 20],
  5: [1, 108, 26],
  6: [2, 68, 18],
  7: [2, 78, 20],
  8: [2, 97, 24],
};
/** Remainder bits after the last codeword, per version. */
const RESTE_BITS: Record<number, number> = { 1: 0, 2: 7, 3: 7, 4: 7, 5: 7, 6: 7, 7: 0, 8: 0 };
const VERSIONS = [1, 2, 3, 4, 5, 6, 7, 8];

// GF(256) multiplication without tables (shift-and-add, reduced by 0x11D), independent of the encoder's.
function mulGf(a: number, b: number): number {
  let r = 0;
  for (; b > 0; b >>= 1) {
    if (b & 1) r ^= a;
    a <<= 1;
    if (a & 0x100) a ^= 0x11d;
  }
  return r;
}
/** Value at x of the polynomial whose coefficients are `mots`, highest degree first. */
function evaluer(mots: ArrayLike<number>, x: number): number {
  let r = 0;
  for (let i = 0; i < mots.length; i++) r = mulGf(r, x) ^ mots[i]!;
  return r;
}

/** A text of `n` ASCII bytes shaped like an invitation link, so that the bytes vary. */
function texteAscii(n: number): string {
  const motif = 'http://192.168.1.20:47820/rejoindre-equipe?invite=482913&';
  return motif.repeat(Math.ceil(n / motif.length) + 1).slice(0, n);
}

// ---- Raster drawn from the SVG text, and the two decoders ----

interface Image {
  largeur: number;
  gris: Uint8Array;
}

/** Parses the SVG of a data address (its exact one-line form) and paints its unit squares, `echelle` pixels each. */
function rasteriser(adresse: string, echelle = 4): Image {
  expect(adresse.startsWith(PREFIXE)).toBe(true);
  const svg = decodeURIComponent(adresse.slice(PREFIXE.length));
  const m =
    /^<svg xmlns="http:\/\/www\.w3\.org\/2000\/svg" width="(\d+)" height="(\d+)" viewBox="0 0 (\d+) (\d+)"><rect width="100%" height="100%" fill="#FFFFFF"\/><path fill="#111318" d="((?:M\d+,\d+h1v1h-1z)*)"\/><\/svg>$/.exec(
      svg,
    );
  expect(m, svg.slice(0, 200)).not.toBeNull();
  const n = Number(m![3]);
  expect(Number(m![4])).toBe(n);
  const largeur = n * echelle;
  const gris = new Uint8Array(largeur * largeur).fill(255);
  for (const [, x, y] of m![5]!.matchAll(/M(\d+),(\d+)/g)) {
    for (let dy = 0; dy < echelle; dy++) {
      const debut = (Number(y) * echelle + dy) * largeur + Number(x) * echelle;
      gris.fill(0, debut, debut + echelle);
    }
  }
  return { largeur, gris };
}

function lireJsQr(image: Image): { version: number; octets: Uint8Array; texte: string } | null {
  const rgba = new Uint8ClampedArray(image.gris.length * 4);
  image.gris.forEach((g, i) => {
    rgba.set([g, g, g, 255], i * 4);
  });
  const r = jsQR(rgba, image.largeur, image.largeur);
  return r && { version: r.version, octets: Uint8Array.from(r.binaryData), texte: r.data };
}

const dossier = mkdtempSync(join(tmpdir(), 'talmek-qr-'));
afterAll(() => rmSync(dossier, { recursive: true, force: true }));

/** The bytes zbarimg reads from the image (no charset guessing), or null when it finds no code. */
function lireZbar(image: Image): Uint8Array | null {
  const fichier = join(dossier, 'qr.pgm');
  writeFileSync(fichier, Buffer.concat([Buffer.from(`P5\n${image.largeur} ${image.largeur}\n255\n`), image.gris]));
  try {
    const sortie = execFileSync('zbarimg', ['-q', '--nodbus', '--raw', '-Sbinary', fichier], {
      stdio: ['ignore', 'pipe', 'ignore'],
    });
    return new Uint8Array(sortie);
  } catch (e) {
    if ((e as { status?: number }).status === 4) return null; // no symbol found
    throw e;
  }
}

// ---- Bit stream ----

describe('bit stream', () => {
  it('is mode 0100, the 8-bit count, the bytes, the terminator and alternating pad codewords', () => {
    // 0100 00000010 01000001 01100010 0000 → 0x40 0x24 0x16 0x20, then 0xEC 0x11 … up to 19 codewords.
    const bourrage = (n: number) => Array.from({ length: n }, (_, i) => (i % 2 === 0 ? 0xec : 0x11));
    expect([...fluxDonnees(utf8('Ab'), 1)]).toEqual([0x40, 0x24, 0x16, 0x20, ...bourrage(15)]);
    expect([...fluxDonnees(new Uint8Array(), 1)]).toEqual([0x40, 0x00, ...bourrage(17)]);
  });

  it.each(VERSIONS)('fills version %i exactly at its capacity, the terminator last and no pad', (version) => {
    const [blocs, donnees] = BLOCS_L[version]!;
    const octets = utf8(texteAscii(blocs * donnees - 2));
    const mots = fluxDonnees(octets, version);
    expect(mots.length).toBe(blocs * donnees);
    // The header shifts the bytes by 12 bits: each codeword holds the low nibble of one byte and the high of the next.
    expect(mots[0]).toBe(0x40 | (octets.length >> 4));
    expect(mots[1]).toBe(((octets.length & 0xf) << 4) | (octets[0]! >> 4));
    expect(mots[mots.length - 1]).toBe((octets[octets.length - 1]! & 0xf) << 4);
    expect(() => fluxDonnees(utf8(texteAscii(blocs * donnees - 1)), version)).toThrow(RangeError);
  });
});

// ---- Reed–Solomon blocks ----

describe('Reed–Solomon blocks', () => {
  it('match the published vectors', () => {
    // ISO/IEC 18004 worked example "01234567", version 1-M (16 data, 10 EC codewords).
    const donnees = [0x10, 0x20, 0x0c, 0x56, 0x61, 0x80, 0xec, 0x11, 0xec, 0x11, 0xec, 0x11, 0xec, 0x11, 0xec, 0x11];
    expect([...motsCorrection(Uint8Array.from(donnees), 10)]).toEqual([0xa5, 0x24, 0xd4, 0xc1, 0xed, 0x36, 0xc7, 0x87, 0x2c, 0x55]);
    // "HELLO WORLD", version 1-M.
    const hello = [32, 91, 11, 120, 209, 114, 220, 77, 67, 64, 236, 17, 236, 17, 236, 17];
    expect([...motsCorrection(Uint8Array.from(hello), 10)]).toEqual([196, 35, 39, 119, 235, 215, 231, 226, 93, 23]);
  });

  it.each(VERSIONS)('version %i: blocks as the standard lays them out, each a codeword with roots α^0…α^(n−1)', (version) => {
    const [blocs, parBloc, n] = BLOCS_L[version]!;
    const donnees = fluxDonnees(utf8(texteAscii(blocs * parBloc - 2 - 5 * version)), version);
    const tous = motsEntrelaces(donnees, version);
    expect(tous.length).toBe(blocs * (parBloc + n));
    for (let b = 0; b < blocs; b++) {
      // De-interleave: codeword i of block b sits at i·blocks + b, data first then error correction.
      const bloc = [
        ...Array.from({ length: parBloc }, (_, i) => tous[i * blocs + b]!),
        ...Array.from({ length: n }, (_, i) => tous[blocs * parBloc + i * blocs + b]!),
      ];
      expect(bloc.slice(0, parBloc)).toEqual([...donnees.subarray(b * parBloc, (b + 1) * parBloc)]);
      let alpha = 1;
      for (let i = 0; i < n; i++, alpha = mulGf(alpha, 2)) expect(evaluer(bloc, alpha), `racine α^${i}`).toBe(0);
      // A single changed codeword is seen by the syndromes.
      bloc[3]! ^= 0x01;
      expect(evaluer(bloc, 1)).not.toBe(0);
    }
  });
});

// ---- Placement and function patterns ----

/** The 15 format bits from the copy around the top-left finder, and from the split copy, bit 0 first. */
function formatsLus(s: SymboleQr): [number, number] {
  const c = s.cote;
  const premiere: [number, number][] = [
    [0, 8], [1, 8], [2, 8], [3, 8], [4, 8], [5, 8], [7, 8], [8, 8], [8, 7], [8, 5], [8, 4], [8, 3], [8, 2], [8, 1], [8, 0],
  ];
  const seconde: [number, number][] = [
    ...Array.from({ length: 8 }, (_, i): [number, number] => [8, c - 1 - i]),
    ...Array.from({ length: 7 }, (_, i): [number, number] => [c - 7 + i, 8]),
  ];
  const lire = (positions: [number, number][]) => positions.reduce((v, [l, col], i) => v | (Number(s.sombre[l]![col]) << i), 0);
  return [lire(premiere), lire(seconde)];
}

describe('placement', () => {
  it.each(VERSIONS)('version %i: data modules, finders, timing, dark module, format and version information', (version) => {
    const [blocs, parBloc, n] = BLOCS_L[version]!;
    const s = symboleQr(texteAscii(blocs * parBloc - 2));
    expect(s.version).toBe(version);
    expect(s.cote).toBe(17 + 4 * version);
    const c = s.cote;
    // Every module left to data carries one codeword bit or one remainder bit.
    const libres = s.fonction.flat().filter((f) => !f).length;
    expect(libres).toBe(blocs * (parBloc + n) * 8 + RESTE_BITS[version]!);
    // Finder patterns with their light separators.
    for (const [l0, c0] of [[0, 0], [0, c - 7], [c - 7, 0]] as const) {
      for (let dl = -1; dl <= 7; dl++) {
        for (let dc = -1; dc <= 7; dc++) {
          const l = l0 + dl;
          const col = c0 + dc;
          if (l < 0 || l >= c || col < 0 || col >= c) continue;
          const d = Math.max(Math.abs(dl - 3), Math.abs(dc - 3));
          expect(s.sombre[l]![col], `finder ${l},${col}`).toBe(d === 0 || d === 1 || d === 3);
        }
      }
    }
    for (let i = 8; i < c - 8; i++) {
      expect(s.sombre[6]![i]).toBe(i % 2 === 0);
      expect(s.sombre[i]![6]).toBe(i % 2 === 0);
    }
    expect(s.sombre[c - 8]![8]).toBe(true);
    expect(formatsLus(s)).toEqual([0x77c4, 0x77c4]);
    if (version >= 7) {
      const attendu = version === 7 ? 0x07c94 : 0x085bc;
      let hautDroite = 0;
      let basGauche = 0;
      for (let i = 0; i < 18; i++) {
        const a = c - 11 + (i % 3);
        const b = Math.floor(i / 3);
        hautDroite |= Number(s.sombre[b]![a]) << i;
        basGauche |= Number(s.sombre[a]![b]) << i;
      }
      expect([hautDroite, basGauche]).toEqual([attendu, attendu]);
    } else {
      expect(s.fonction[0]![c - 11]).toBe(false);
    }
  });
});

// ---- Version choice, length limits and the two decoders ----

describe('length limits read back by jsQR and zbarimg', { timeout: 120_000 }, () => {
  const invitation = 'http://192.168.1.20:47820/rejoindre-equipe?invite=482913';
  const cas: [string, string, number, string][] = [
    ['the empty text', '', 1, ''],
    ['17 bytes', texteAscii(17), 1, texteAscii(17)],
    ['18 bytes', texteAscii(18), 2, texteAscii(18)],
    ['32 bytes', texteAscii(32), 2, texteAscii(32)],
    ['33 bytes', texteAscii(33), 3, texteAscii(33)],
    ['53 bytes', texteAscii(53), 3, texteAscii(53)],
    ['54 bytes', texteAscii(54), 4, texteAscii(54)],
    ['78 bytes', texteAscii(78), 4, texteAscii(78)],
    ['79 bytes', texteAscii(79), 5, texteAscii(79)],
    ['106 bytes', texteAscii(106), 5, texteAscii(106)],
    ['107 bytes', texteAscii(107), 6, texteAscii(107)],
    ['134 bytes', texteAscii(134), 6, texteAscii(134)],
    ['135 bytes', texteAscii(135), 7, texteAscii(135)],
    ['154 bytes', texteAscii(154), 7, texteAscii(154)],
    ['155 bytes', texteAscii(155), 8, texteAscii(155)],
    ['192 bytes', texteAscii(192), 8, texteAscii(192)],
    ['193 bytes, cut to 192', texteAscii(193), 8, texteAscii(192)],
    ['1,000 bytes, cut to 192', texteAscii(1000), 8, texteAscii(192)],
    ['an invitation link', invitation, 4, invitation],
    ['accented text', 'Société Taxi Plus — Brazzaville, reçu n° 12 : 32 500 FCFA €', 4, 'Société Taxi Plus — Brazzaville, reçu n° 12 : 32 500 FCFA €'],
    ['96 two-byte characters (192 bytes)', 'é'.repeat(96), 8, 'é'.repeat(96)],
    ['a cut that would split a character', 'a' + 'é'.repeat(96), 8, 'a' + 'é'.repeat(95)],
    ['a cut that would split a three-byte character', 'ab' + '€'.repeat(70), 8, 'ab' + '€'.repeat(63)],
  ];

  it.each(cas)('%s', (_nom, texte, version, lu) => {
    const adresse = genererQrCode(texte);
    expect(choisirVersion(texte).version).toBe(version);
    const image = rasteriser(adresse);
    expect(image.largeur).toBe((17 + 4 * version + 8) * 4);
    const j = lireJsQr(image);
    expect(j, 'jsQR').not.toBeNull();
    expect(j!.version).toBe(version);
    expect(j!.texte).toBe(lu);
    expect(j!.octets).toEqual(utf8(lu));
    expect(lireZbar(image), 'zbarimg').toEqual(utf8(lu));
  });

  it('reads texts of every length and byte value, whatever patterns the fixed mask leaves', () => {
    let graine = 20260115;
    const hasard = (n: number) => {
      graine = (Math.imul(graine, 1103515245) + 12345) >>> 0;
      return (graine >>> 8) % n;
    };
    const alphabet = [...'abcXYZ0189:/?=&.- éèàçô€\u0000\u00ff', '😀'];
    for (let essai = 0; essai < 40; essai++) {
      const longueur = hasard(200);
      const texte = Array.from({ length: longueur }, () =>
        essai % 2 === 0 ? alphabet[hasard(alphabet.length)]! : String.fromCharCode(hasard(256)),
      ).join('');
      const octets = choisirVersion(texte).octets;
      const image = rasteriser(genererQrCode(texte, 200), 3);
      expect(lireJsQr(image)?.octets, `jsQR, essai ${essai}`).toEqual(octets);
      expect(lireZbar(image), `zbarimg, essai ${essai}`).toEqual(octets);
    }
  });
});

// ---- The image ----

describe('SVG data address', () => {
  it('is one line at the asked size, a white background then one dark path of unit squares in row-major order', () => {
    const adresse = genererQrCode(texteAscii(17), 200);
    expect(adresse.startsWith(PREFIXE)).toBe(true);
    expect(adresse.slice(PREFIXE.length)).toMatch(/^[A-Za-z0-9\-_.!~*'()%]*$/);
    const svg = decodeURIComponent(adresse.slice(PREFIXE.length));
    expect(svg).not.toContain('\n');
    expect(svg).toContain('width="200" height="200" viewBox="0 0 29 29"');
    const carres = [...svg.matchAll(/M(\d+),(\d+)h1v1h-1z/g)].map(([, x, y]) => [Number(y), Number(x)] as const);
    const s = symboleQr(texteAscii(17));
    expect(carres.length).toBe(s.sombre.flat().filter(Boolean).length);
    for (let i = 1; i < carres.length; i++) {
      const [l0, c0] = carres[i - 1]!;
      const [l1, c1] = carres[i]!;
      expect(l1 > l0 || (l1 === l0 && c1 > c0)).toBe(true);
    }
    // The quiet zone: nothing drawn in the 4 outer units.
    expect(carres.every(([l, c]) => l >= 4 && c >= 4 && l < 25 && c < 25)).toBe(true);
  });

  it.each([
    [undefined, 220],
    [176, 176],
    [0, 220],
    [-5, 220],
    [Number.NaN, 220],
    [200.4, 200],
  ])('size %s gives width and height %i', (taille, attendu) => {
    const svg = decodeURIComponent(genererQrCode('x', taille).slice(PREFIXE.length));
    expect(svg).toContain(`width="${attendu}" height="${attendu}" viewBox="0 0 29 29"`);
  });

  it('18 bytes take version 2: a 33-unit viewBox', () => {
    expect(decodeURIComponent(genererQrCode(texteAscii(18)))).toContain('viewBox="0 0 33 33"');
  });
});
