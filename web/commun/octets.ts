// Byte helpers for large files: Base64 both ways and joining, in slices that keep the page responsive.
import { Cedeur } from './ceder';

/** Bytes per Base64 slice: a multiple of 3, so slices join into one valid text. */
const TRANCHE_BASE64 = 3 * 16_384;
const TRANCHE_CARACTERES = 32_768;

/** Standard Base64 (with padding) of `octets`, built slice by slice. */
export async function enBase64(octets: Uint8Array, cedeur: Cedeur = new Cedeur()): Promise<string> {
  const morceaux: string[] = [];
  for (let i = 0; i < octets.length; i += TRANCHE_BASE64) {
    const tranche = octets.subarray(i, Math.min(octets.length, i + TRANCHE_BASE64));
    let binaire = '';
    for (let j = 0; j < tranche.length; j += TRANCHE_CARACTERES) {
      binaire += String.fromCharCode.apply(null, tranche.subarray(j, j + TRANCHE_CARACTERES) as unknown as number[]);
    }
    morceaux.push(btoa(binaire));
    await cedeur.siBesoin();
  }
  return morceaux.join('');
}

const BASE64 = /^[A-Za-z0-9+/]*={0,2}$/;

/**
 * Decodes standard Base64 (padding required, no white space), slice by slice. Throws on any
 * other text.
 */
export async function depuisBase64(texte: string, cedeur: Cedeur = new Cedeur()): Promise<Uint8Array> {
  if (texte.length % 4 !== 0) throw new Error('Base64 invalide : longueur');
  const remplissage = texte.endsWith('==') ? 2 : texte.endsWith('=') ? 1 : 0;
  const sortie = new Uint8Array((texte.length / 4) * 3 - remplissage);
  const pas = (TRANCHE_BASE64 / 3) * 4;
  let o = 0;
  for (let i = 0; i < texte.length; i += pas) {
    const morceau = texte.slice(i, i + pas);
    if (!BASE64.test(morceau) || (morceau.includes('=') && i + pas < texte.length)) throw new Error('Base64 invalide : caractère');
    const binaire = atob(morceau);
    for (let j = 0; j < binaire.length; j++) sortie[o++] = binaire.charCodeAt(j);
    await cedeur.siBesoin();
  }
  return sortie;
}

/** The pieces one after the other in a new array. */
export function joindre(morceaux: readonly Uint8Array[]): Uint8Array {
  let n = 0;
  for (const m of morceaux) n += m.length;
  const sortie = new Uint8Array(n);
  let o = 0;
  for (const m of morceaux) {
    sortie.set(m, o);
    o += m.length;
  }
  return sortie;
}

/** Collects bytes in fixed-size blocks, so that large outputs never need to be regrown. */
export class Accumulateur {
  private readonly blocs: Uint8Array[] = [];
  private bloc: Uint8Array;
  private pos = 0;

  constructor(private readonly tailleBloc = 1 << 20) {
    this.bloc = new Uint8Array(tailleBloc);
  }

  octet(b: number): void {
    if (this.pos === this.bloc.length) this.nouveauBloc();
    this.bloc[this.pos++] = b;
  }

  octets(o: Uint8Array): void {
    let i = 0;
    while (i < o.length) {
      if (this.pos === this.bloc.length) this.nouveauBloc();
      const n = Math.min(o.length - i, this.bloc.length - this.pos);
      this.bloc.set(o.subarray(i, i + n), this.pos);
      this.pos += n;
      i += n;
    }
  }

  get longueur(): number {
    return this.blocs.length * this.tailleBloc + this.pos;
  }

  resultat(): Uint8Array {
    return joindre([...this.blocs, this.bloc.subarray(0, this.pos)]);
  }

  private nouveauBloc(): void {
    this.blocs.push(this.bloc);
    this.bloc = new Uint8Array(this.tailleBloc);
    this.pos = 0;
  }
}

/**
 * Collects text as UTF-8 in large blocks with TextEncoder.encodeInto: much faster than encoding
 * each piece into a new array, and the text is never held whole.
 */
export class TexteUtf8 {
  private readonly encodeur = new TextEncoder();
  private readonly blocs: Uint8Array[] = [];
  private bloc: Uint8Array;
  private pos = 0;
  private attente = '';

  constructor(
    private readonly tailleBloc = 1 << 22,
    /** Characters gathered before they are encoded. */
    private readonly seuil = 1 << 16,
  ) {
    this.bloc = new Uint8Array(tailleBloc);
  }

  ajouter(texte: string): void {
    this.attente += texte;
    if (this.attente.length >= this.seuil) this.encoder();
  }

  /** Every byte written so far, in one array. */
  resultat(): Uint8Array {
    this.encoder();
    return joindre([...this.blocs, this.bloc.subarray(0, this.pos)]);
  }

  private encoder(): void {
    const t = this.attente;
    if (t === '') return;
    this.attente = '';
    // At most three bytes per UTF-16 unit.
    if (this.bloc.length - this.pos < t.length * 3) {
      this.blocs.push(this.bloc.subarray(0, this.pos));
      this.bloc = new Uint8Array(Math.max(this.tailleBloc, t.length * 3));
      this.pos = 0;
    }
    this.pos += this.encodeur.encodeInto(t, this.bloc.subarray(this.pos)).written;
  }
}
