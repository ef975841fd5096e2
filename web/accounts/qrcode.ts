// QR code encoder (ISO/IEC 18004) for the invitation link of the team screen: versions 1 to 8,
// error-correction level L, byte mode, mask pattern 000. Returns an SVG image as a data address.

/** Data codewords per version at level L (index = version). */
const MOTS_DONNEES = [0, 19, 34, 55, 80, 108, 136, 156, 194] as const;
/** Error-correction codewords per block at level L. */
const MOTS_CORRECTION_PAR_BLOC = [0, 7, 10, 15, 20, 26, 18, 20, 24] as const;
/** Number of blocks at level L (all blocks of a version have the same length up to version 8). */
const NOMBRE_BLOCS = [0, 1, 1, 1, 1, 1, 2, 2, 2] as const;
/** Row and column coordinates of the alignment pattern centres. */
const CENTRES_ALIGNEMENT: readonly (readonly number[])[] = [
  [],
  [],
  [6, 18],
  [6, 22],
  [6, 26],
  [6, 30],
  [6, 34],
  [6, 22, 38],
  [6, 24, 42],
];
/** 18-bit version information words (versions 7 and 8 only). */
const INFORMATION_VERSION: Readonly<Record<number, number>> = { 7: 0x07c94, 8: 0x085bc };
/** 15-bit format information for level L with mask 000, BCH code and mask already applied. */
export const INFORMATION_FORMAT = 0x77c4;

export const VERSION_MAX = 8;
export const TAILLE_QR_DEFAUT = 220;
export const COULEUR_FOND_QR = '#FFFFFF';
export const COULEUR_MODULES_QR = '#111318';
const MARGE = 4;

/** Bytes of text a version holds in byte mode (its data codewords less the 12-bit header, rounded down). */
export function capaciteOctets(version: number): number {
  return MOTS_DONNEES[version]! - 2;
}

/** Side of the symbol in modules. */
export function cotePourVersion(version: number): number {
  return 17 + 4 * version;
}

/**
 * The bytes to encode and the version: the UTF-8 bytes of the text in the smallest version that
 * holds them; beyond version 8's 192 bytes, the longest prefix of whole characters that fits
 * (a cut inside a character would leave invalid UTF-8, which readers turn into nothing or mojibake).
 */
export function choisirVersion(texte: string): { octets: Uint8Array; version: number } {
  let octets = new TextEncoder().encode(texte);
  for (let version = 1; version <= VERSION_MAX; version++) {
    if (octets.length <= capaciteOctets(version)) return { octets, version };
  }
  let fin = capaciteOctets(VERSION_MAX);
  while (fin > 0 && (octets[fin]! & 0xc0) === 0x80) fin--;
  octets = octets.slice(0, fin);
  return { octets, version: VERSION_MAX };
}

/** Data codewords: mode 0100, 8-bit count, the bytes, terminator, bit padding, then 0xEC/0x11 pad codewords. */
export function fluxDonnees(octets: Uint8Array, version: number): Uint8Array {
  const capaciteBits = MOTS_DONNEES[version]! * 8;
  if (octets.length > capaciteOctets(version)) throw new RangeError(`Trop d'octets pour la version ${version} : ${octets.length}`);
  const bits: number[] = [];
  const ajouter = (valeur: number, longueur: number) => {
    for (let i = longueur - 1; i >= 0; i--) bits.push((valeur >>> i) & 1);
  };
  ajouter(0b0100, 4);
  ajouter(octets.length, 8);
  for (const o of octets) ajouter(o, 8);
  ajouter(0, Math.min(4, capaciteBits - bits.length));
  ajouter(0, (8 - (bits.length % 8)) % 8);
  const mots = new Uint8Array(MOTS_DONNEES[version]!);
  let i = 0;
  for (; i < bits.length / 8; i++) {
    let mot = 0;
    for (let b = 0; b < 8; b++) mot = (mot << 1) | bits[i * 8 + b]!;
    mots[i] = mot;
  }
  for (let pad = 0xec; i < mots.length; i++, pad ^= 0xec ^ 0x11) mots[i] = pad;
  return mots;
}

// GF(256) with the field polynomial x^8 + x^4 + x^3 + x^2 + 1 (0x11D).
const EXP = new Uint8Array(512);
const LOG = new Uint8Array(256);
{
  let x = 1;
  for (let i = 0; i < 255; i++) {
    EXP[i] = x;
    LOG[x] = i;
    x <<= 1;
    if (x & 0x100) x ^= 0x11d;
  }
  for (let i = 255; i < 512; i++) EXP[i] = EXP[i - 255]!;
}

function multiplier(a: number, b: number): number {
  return a === 0 || b === 0 ? 0 : EXP[LOG[a]! + LOG[b]!]!;
}

/** Coefficients of the generator polynomial (x − α^0)…(x − α^(n−1)), leading 1 left out, highest degree first. */
function generateur(n: number): Uint8Array {
  const g = new Uint8Array(n);
  g[n - 1] = 1;
  let racine = 1;
  for (let i = 0; i < n; i++) {
    // Multiply by (x − α^i): shift and add α^i times the current coefficients.
    for (let j = 0; j < n; j++) {
      g[j] = multiplier(g[j]!, racine) ^ (j + 1 < n ? g[j + 1]! : 0);
    }
    racine = multiplier(racine, 2);
  }
  return g;
}

/** Reed–Solomon error-correction codewords of a block: the remainder of data·x^n divided by the generator. */
export function motsCorrection(donnees: Uint8Array, n: number): Uint8Array {
  const g = generateur(n);
  const reste = new Uint8Array(n);
  for (const d of donnees) {
    const facteur = d ^ reste[0]!;
    reste.copyWithin(0, 1);
    reste[n - 1] = 0;
    for (let j = 0; j < n; j++) reste[j]! ^= multiplier(g[j]!, facteur);
  }
  return reste;
}

/** All codewords in transmission order: data interleaved across blocks, then error correction likewise. */
export function motsEntrelaces(donnees: Uint8Array, version: number): Uint8Array {
  const nombre = NOMBRE_BLOCS[version]!;
  const n = MOTS_CORRECTION_PAR_BLOC[version]!;
  const longueur = donnees.length / nombre;
  const blocs = Array.from({ length: nombre }, (_, b) => donnees.subarray(b * longueur, (b + 1) * longueur));
  const corrections = blocs.map((bloc) => motsCorrection(bloc, n));
  const sortie = new Uint8Array(donnees.length + nombre * n);
  let k = 0;
  for (let i = 0; i < longueur; i++) for (const bloc of blocs) sortie[k++] = bloc[i]!;
  for (let i = 0; i < n; i++) for (const c of corrections) sortie[k++] = c[i]!;
  return sortie;
}

export interface SymboleQr {
  version: number;
  /** Side in modules. */
  cote: number;
  /** `sombre[ligne][colonne]`. */
  sombre: boolean[][];
  /** Finder, separator, timing, alignment, dark module, format and version areas. */
  fonction: boolean[][];
}

/** The symbol's modules for a text. */
export function symboleQr(texte: string): SymboleQr {
  const { octets, version } = choisirVersion(texte);
  const cote = cotePourVersion(version);
  const sombre = Array.from({ length: cote }, () => new Array<boolean>(cote).fill(false));
  const fonction = Array.from({ length: cote }, () => new Array<boolean>(cote).fill(false));
  const poser = (ligne: number, colonne: number, valeur: boolean) => {
    sombre[ligne]![colonne] = valeur;
    fonction[ligne]![colonne] = true;
  };

  // Timing patterns, then finders with their separators over their ends.
  for (let i = 0; i < cote; i++) {
    poser(6, i, i % 2 === 0);
    poser(i, 6, i % 2 === 0);
  }
  for (const [cl, cc] of [
    [3, 3],
    [3, cote - 4],
    [cote - 4, 3],
  ] as const) {
    for (let dl = -4; dl <= 4; dl++) {
      for (let dc = -4; dc <= 4; dc++) {
        const l = cl + dl;
        const c = cc + dc;
        if (l < 0 || l >= cote || c < 0 || c >= cote) continue;
        const distance = Math.max(Math.abs(dl), Math.abs(dc));
        poser(l, c, distance !== 2 && distance !== 4);
      }
    }
  }
  const centres = CENTRES_ALIGNEMENT[version]!;
  const dernier = centres.length - 1;
  centres.forEach((cl, i) => {
    centres.forEach((cc, j) => {
      if ((i === 0 && j === 0) || (i === 0 && j === dernier) || (i === dernier && j === 0)) return;
      for (let dl = -2; dl <= 2; dl++) {
        for (let dc = -2; dc <= 2; dc++) poser(cl + dl, cc + dc, Math.max(Math.abs(dl), Math.abs(dc)) !== 1);
      }
    });
  });

  // Format information (both copies) and the dark module; written now so that placement skips them.
  const bitFormat = (i: number) => ((INFORMATION_FORMAT >>> i) & 1) === 1;
  for (let i = 0; i <= 5; i++) poser(i, 8, bitFormat(i));
  poser(7, 8, bitFormat(6));
  poser(8, 8, bitFormat(7));
  poser(8, 7, bitFormat(8));
  for (let i = 9; i < 15; i++) poser(8, 14 - i, bitFormat(i));
  for (let i = 0; i < 8; i++) poser(8, cote - 1 - i, bitFormat(i));
  for (let i = 8; i < 15; i++) poser(cote - 15 + i, 8, bitFormat(i));
  poser(cote - 8, 8, true);

  const infoVersion = INFORMATION_VERSION[version];
  if (infoVersion !== undefined) {
    for (let i = 0; i < 18; i++) {
      const bit = ((infoVersion >>> i) & 1) === 1;
      const a = cote - 11 + (i % 3);
      const b = Math.floor(i / 3);
      poser(b, a, bit);
      poser(a, b, bit);
    }
  }

  // Codeword bits in the two-column zigzag from the bottom-right corner, then mask 000.
  const mots = motsEntrelaces(fluxDonnees(octets, version), version);
  const totalBits = mots.length * 8;
  let k = 0;
  for (let droite = cote - 1; droite >= 1; droite -= 2) {
    if (droite === 6) droite = 5;
    const montante = ((droite + 1) & 2) === 0;
    for (let v = 0; v < cote; v++) {
      const ligne = montante ? cote - 1 - v : v;
      for (let j = 0; j < 2; j++) {
        const colonne = droite - j;
        if (fonction[ligne]![colonne]) continue;
        const bit = k < totalBits && ((mots[k >>> 3]! >>> (7 - (k & 7))) & 1) === 1;
        k++;
        sombre[ligne]![colonne] = bit !== ((ligne + colonne) % 2 === 0);
      }
    }
  }
  return { version, cote, sombre, fonction };
}

/** The SVG document of a symbol, on one line, drawn at `taille` pixels. */
export function svgQr(symbole: SymboleQr, taille: number): string {
  const n = symbole.cote + 2 * MARGE;
  let d = '';
  for (let l = 0; l < symbole.cote; l++) {
    for (let c = 0; c < symbole.cote; c++) {
      if (symbole.sombre[l]![c]) d += `M${c + MARGE},${l + MARGE}h1v1h-1z`;
    }
  }
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" width="${taille}" height="${taille}" viewBox="0 0 ${n} ${n}">` +
    `<rect width="100%" height="100%" fill="${COULEUR_FOND_QR}"/>` +
    `<path fill="${COULEUR_MODULES_QR}" d="${d}"/></svg>`
  );
}

/**
 * The QR code of `texte` as an image source: "data:image/svg+xml;charset=utf-8," and the
 * percent-encoded SVG, `taille` pixels wide and high.
 */
export function genererQrCode(texte: string, taille: number = TAILLE_QR_DEFAUT): string {
  const cote = Number.isFinite(taille) && taille >= 1 ? Math.round(taille) : TAILLE_QR_DEFAUT;
  return 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(svgQr(symboleQr(texte), cote));
}
