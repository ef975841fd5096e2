// The backup file: a JSON object holding the key derivation parameters and the AES-GCM output.
//
// Version 1 writes every byte as a JSON number on its own line (about eight bytes of file per
// byte of data). Version 2, for data sets too large for that, holds the gzip-compressed content,
// encrypted the same way, as one Base64 text. Both are written exactly as
// JSON.stringify(conteneur, null, 2) would write them, and both are read.
import { Cedeur } from '../commun/ceder';
import { ErreurFormat, LecteurJson } from '../commun/json-octets';
import { depuisBase64, enBase64 } from '../commun/octets';

export const ALGORITHME = 'AES-256-GCM';
export const KDF = 'PBKDF2-SHA-256';
export const ITERATIONS_PAR_DEFAUT = 600_000;
/** Above this a file is refused: deriving its key would hold the page for minutes. */
export const ITERATIONS_MAX = 10_000_000;
export const COMPRESSION_GZIP = 'gzip';

export type VersionConteneur = 1 | 2;

export interface Conteneur {
  version: VersionConteneur;
  iterations: number;
  sel: Uint8Array;
  iv: Uint8Array;
  /** AES-GCM output: ciphertext then the 16-byte tag. */
  donnees: Uint8Array;
}

/** What a file holds, as read. */
export interface ConteneurLu {
  iterations: number;
  sel: Uint8Array;
  iv: Uint8Array;
  donnees: Uint8Array;
  /** The content was compressed before encryption. */
  compression: typeof COMPRESSION_GZIP | null;
}

const ascii = (t: string) => new TextEncoder().encode(t);

function tableauCourt(nom: string, octets: Uint8Array, dernier: boolean): string {
  const fin = dernier ? '\n' : ',\n';
  if (octets.length === 0) return `  "${nom}": []${fin}`;
  return `  "${nom}": [\n${Array.from(octets, (b) => '    ' + b).join(',\n')}\n  ]${fin}`;
}

function entete(c: Conteneur): string {
  let t = `{\n  "version": ${c.version},\n  "algorithme": "${ALGORITHME}",\n  "kdf": "${KDF}",\n  "iterations": ${c.iterations},\n`;
  if (c.version === 2) t += `  "compression": "${COMPRESSION_GZIP}",\n`;
  return t + tableauCourt('sel', c.sel, false) + tableauCourt('iv', c.iv, false);
}

const ESPACE = 0x20;
const ZERO = 0x30;
const VIRGULE = 0x2c;
const LIGNE = 0x0a;
/** Bytes of "    n,\n" for a byte value n. */
const LONGUEUR_LIGNE = Uint8Array.from({ length: 256 }, (_, b) => 7 + (b >= 10 ? 1 : 0) + (b >= 100 ? 1 : 0));
const PAS_CONTROLE = 1 << 16;

/** The version 1 file: header, then every byte of `donnees` as "    n,\n", written in place in one array. */
async function ecrireVersion1(c: Conteneur, cedeur: Cedeur): Promise<Uint8Array> {
  const debut = ascii(entete(c) + (c.donnees.length === 0 ? '  "donnees": []\n}' : '  "donnees": [\n'));
  if (c.donnees.length === 0) return debut;
  const d = c.donnees;
  const fin = ascii('\n  ]\n}');
  let taille = debut.length + fin.length - 2; // the last element has neither comma nor line end
  for (let i = 0; i < d.length; i++) taille += LONGUEUR_LIGNE[d[i]!]!;
  const o = new Uint8Array(taille);
  o.set(debut, 0);
  let p = debut.length;
  for (let i = 0; i < d.length; i++) {
    const b = d[i]!;
    o[p] = ESPACE;
    o[p + 1] = ESPACE;
    o[p + 2] = ESPACE;
    o[p + 3] = ESPACE;
    p += 4;
    if (b >= 100) o[p++] = ZERO + ((b / 100) | 0);
    if (b >= 10) o[p++] = ZERO + (((b / 10) | 0) % 10);
    o[p++] = ZERO + (b % 10);
    if (i < d.length - 1) {
      o[p++] = VIRGULE;
      o[p++] = LIGNE;
    }
    if ((i & (PAS_CONTROLE - 1)) === 0 && cedeur.epuise()) await cedeur.ceder();
  }
  o.set(fin, p);
  return o;
}

/** The file's bytes (UTF-8, two-space indentation, keys in their fixed order). */
export async function ecrireConteneur(c: Conteneur, cedeur: Cedeur = new Cedeur()): Promise<Uint8Array> {
  if (c.version === 2) {
    const base64 = await enBase64(c.donnees, cedeur);
    return ascii(entete(c) + `  "donnees": "${base64}"\n}`);
  }
  return ecrireVersion1(c, cedeur);
}

function iterationsLues(v: unknown): number {
  if (v === undefined || v === null || v === 0 || v === '0') return ITERATIONS_PAR_DEFAUT;
  const n = typeof v === 'string' && v.trim() !== '' ? Number(v) : v;
  if (typeof n !== 'number' || !Number.isInteger(n) || n < 1 || n > ITERATIONS_MAX) throw new ErreurFormat("Nombre d'itérations invalide");
  return n;
}

/**
 * Reads a backup file. `version`, `algorithme` and `kdf` are not examined: the byte fields say
 * how they are written (array of numbers or Base64 text), `compression` whether the content was
 * compressed. Throws ErreurFormat on anything else than such a file.
 */
export async function lireConteneur(octets: Uint8Array, cedeur: Cedeur = new Cedeur()): Promise<ConteneurLu> {
  const l = new LecteurJson(octets, cedeur);
  const champs: Record<string, unknown> = {};
  const bruts: Record<string, Uint8Array> = {};
  await l.objet(async (cle) => {
    if (cle === 'sel' || cle === 'iv' || cle === 'donnees') {
      const c = l.suivant();
      if (c === 0x5b) bruts[cle] = await l.tableauOctets();
      else if (c === 0x22 && cle === 'donnees') bruts[cle] = await depuisBase64(l.chaineBrute(), cedeur);
      else throw new ErreurFormat(`Champ ${cle} invalide`);
    } else {
      champs[cle] = await l.valeurSuivante();
    }
  });
  l.finAttendue();
  const { sel, iv, donnees } = bruts;
  if (!sel || !iv || !donnees) throw new ErreurFormat('Champ sel, iv ou donnees manquant');
  const compression = champs.compression;
  if (compression !== undefined && compression !== null && compression !== COMPRESSION_GZIP) throw new ErreurFormat('Compression inconnue');
  return { iterations: iterationsLues(champs.iterations), sel, iv, donnees, compression: compression === COMPRESSION_GZIP ? COMPRESSION_GZIP : null };
}
