// Reading large JSON texts held as UTF-8 bytes without one long parse: the outer object is walked
// member by member, big arrays are cut into slices of whole elements that JSON.parse reads one at
// a time, and arrays of byte values go straight into a byte array.
import { Cedeur } from './ceder';
import { Accumulateur } from './octets';

export class ErreurFormat extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'ErreurFormat';
  }
}

const GUILLEMET = 0x22;
const BARRE_INVERSE = 0x5c;
const VIRGULE = 0x2c;
const DEUX_POINTS = 0x3a;
const CROCHET_OUVRANT = 0x5b;
const CROCHET_FERMANT = 0x5d;
const ACCOLADE_OUVRANTE = 0x7b;
const ACCOLADE_FERMANTE = 0x7d;
const ZERO = 0x30;
const NEUF = 0x39;

const estEspace = (b: number | undefined) => b === 0x20 || b === 0x0a || b === 0x0d || b === 0x09;

/** Bytes walked between two checks of the time slice. */
const PAS_CONTROLE = 1 << 18;

export class LecteurJson {
  /** Current position. */
  i = 0;
  private readonly decodeur = new TextDecoder('utf-8', { fatal: true });

  constructor(
    readonly o: Uint8Array,
    readonly cedeur: Cedeur = new Cedeur(),
  ) {}

  espaces(): void {
    const o = this.o;
    let i = this.i;
    while (estEspace(o[i])) i++;
    this.i = i;
  }

  /** The next byte after white space, without taking it (undefined at the end). */
  suivant(): number | undefined {
    this.espaces();
    return this.o[this.i];
  }

  attendre(octet: number): void {
    if (this.suivant() !== octet) throw new ErreurFormat(`« ${String.fromCharCode(octet)} » attendu à la position ${this.i}`);
    this.i++;
  }

  /** Only white space is left. */
  finAttendue(): void {
    this.espaces();
    if (this.i !== this.o.length) throw new ErreurFormat(`Contenu inattendu à la position ${this.i}`);
  }

  /** Position just after the string that starts at `debut` (its opening quote). */
  finChaine(debut: number): number {
    const o = this.o;
    let j = debut;
    for (;;) {
      j = o.indexOf(GUILLEMET, j + 1);
      if (j < 0) throw new ErreurFormat('Texte non terminé');
      let barres = 0;
      for (let k = j - 1; o[k] === BARRE_INVERSE; k--) barres++;
      if (barres % 2 === 0) return j + 1;
    }
  }

  /** Position just after the value that starts at `debut`; its content is checked when it is read. */
  async finValeur(debut: number): Promise<number> {
    const o = this.o;
    const c = o[debut];
    if (c === GUILLEMET) return this.finChaine(debut);
    if (c === CROCHET_OUVRANT || c === ACCOLADE_OUVRANTE) {
      let profondeur = 0;
      let controle = debut + PAS_CONTROLE;
      for (let j = debut; j < o.length; ) {
        const b = o[j]!;
        if (b === GUILLEMET) {
          j = this.finChaine(j);
          continue;
        }
        if (b === CROCHET_OUVRANT || b === ACCOLADE_OUVRANTE) profondeur++;
        else if (b === CROCHET_FERMANT || b === ACCOLADE_FERMANTE) {
          if (--profondeur === 0) return j + 1;
        }
        j++;
        if (j >= controle) {
          controle = j + PAS_CONTROLE;
          await this.cedeur.siBesoin();
        }
      }
      throw new ErreurFormat('Tableau ou objet non terminé');
    }
    let j = debut;
    while (j < o.length && !estEspace(o[j]) && o[j] !== VIRGULE && o[j] !== CROCHET_FERMANT && o[j] !== ACCOLADE_FERMANTE) j++;
    if (j === debut) throw new ErreurFormat(`Valeur attendue à la position ${debut}`);
    return j;
  }

  texte(debut: number, fin: number): string {
    try {
      return this.decodeur.decode(this.o.subarray(debut, fin));
    } catch {
      throw new ErreurFormat('Texte UTF-8 invalide');
    }
  }

  /** The JSON value between `debut` and `fin`. */
  valeur(debut: number, fin: number): unknown {
    try {
      return JSON.parse(this.texte(debut, fin));
    } catch (e) {
      throw e instanceof ErreurFormat ? e : new ErreurFormat('JSON invalide');
    }
  }

  /** Reads the value at the current position with JSON.parse and moves past it. */
  async valeurSuivante(): Promise<unknown> {
    this.espaces();
    const debut = this.i;
    const fin = await this.finValeur(debut);
    this.i = fin;
    await this.cedeur.siBesoin();
    return this.valeur(debut, fin);
  }

  /**
   * Walks the object at the current position: for each member, `surMembre` gets the key with
   * the position on the start of its value, and must move past the value.
   */
  async objet(surMembre: (cle: string) => Promise<void>): Promise<void> {
    this.attendre(ACCOLADE_OUVRANTE);
    if (this.suivant() === ACCOLADE_FERMANTE) {
      this.i++;
      return;
    }
    for (;;) {
      if (this.suivant() !== GUILLEMET) throw new ErreurFormat(`Clé attendue à la position ${this.i}`);
      const debut = this.i;
      const fin = this.finChaine(debut);
      const cle = this.valeur(debut, fin);
      this.i = fin;
      this.attendre(DEUX_POINTS);
      this.espaces();
      await surMembre(cle as string);
      const s = this.suivant();
      this.i++;
      if (s === ACCOLADE_FERMANTE) return;
      if (s !== VIRGULE) throw new ErreurFormat(`« , » ou « } » attendu à la position ${this.i - 1}`);
    }
  }

  /**
   * The elements of the array at the current position, read with JSON.parse in slices of about
   * `tailleTranche` bytes of whole elements; moves past the array.
   */
  async tableau(tailleTranche = 1 << 18): Promise<unknown[]> {
    this.attendre(CROCHET_OUVRANT);
    const elements: unknown[] = [];
    if (this.suivant() === CROCHET_FERMANT) {
      this.i++;
      return elements;
    }
    let debutTranche = -1;
    const lireTranche = (fin: number) => {
      const tranche = JSON.parse('[' + this.texte(debutTranche, fin) + ']') as unknown[];
      for (const e of tranche) elements.push(e);
      debutTranche = -1;
    };
    for (;;) {
      this.espaces();
      const debut = this.i;
      if (debutTranche < 0) debutTranche = debut;
      const fin = await this.finValeur(debut);
      this.i = fin;
      const s = this.suivant();
      if (s !== VIRGULE && s !== CROCHET_FERMANT) throw new ErreurFormat(`« , » ou « ] » attendu à la position ${this.i}`);
      try {
        if (s === CROCHET_FERMANT || fin - debutTranche >= tailleTranche) lireTranche(fin);
      } catch (e) {
        throw e instanceof ErreurFormat ? e : new ErreurFormat('JSON invalide');
      }
      this.i++;
      if (s === CROCHET_FERMANT) return elements;
      await this.cedeur.siBesoin();
    }
  }

  /** The array of integers 0 to 255 at the current position as bytes; moves past it. */
  async tableauOctets(): Promise<Uint8Array> {
    this.attendre(CROCHET_OUVRANT);
    const sortie = new Accumulateur();
    const o = this.o;
    let i = this.i;
    while (estEspace(o[i])) i++;
    if (o[i] === CROCHET_FERMANT) {
      this.i = i + 1;
      return sortie.resultat();
    }
    let controle = i + PAS_CONTROLE;
    for (;;) {
      while (estEspace(o[i])) i++;
      const premier = o[i];
      if (premier === undefined || premier < ZERO || premier > NEUF) throw new ErreurFormat(`Octet attendu à la position ${i}`);
      let v = premier - ZERO;
      i++;
      if (premier !== ZERO) {
        for (let n = 1; n < 3 && o[i]! >= ZERO && o[i]! <= NEUF; n++) v = v * 10 + (o[i++]! - ZERO);
      }
      if ((o[i]! >= ZERO && o[i]! <= NEUF) || v > 255) throw new ErreurFormat(`Octet hors de 0 à 255 à la position ${i}`);
      sortie.octet(v);
      while (estEspace(o[i])) i++;
      const s = o[i++];
      if (s === CROCHET_FERMANT) break;
      if (s !== VIRGULE) throw new ErreurFormat(`« , » ou « ] » attendu à la position ${i - 1}`);
      if (i >= controle) {
        controle = i + PAS_CONTROLE;
        if (this.cedeur.epuise()) {
          this.i = i;
          await this.cedeur.ceder();
        }
      }
    }
    this.i = i;
    return sortie.resultat();
  }

  /** The text of the string at the current position, for long Base64 texts without escapes; moves past it. */
  chaineBrute(): string {
    if (this.suivant() !== GUILLEMET) throw new ErreurFormat(`Texte attendu à la position ${this.i}`);
    const debut = this.i;
    const fin = this.finChaine(debut);
    this.i = fin;
    const interieur = this.o.subarray(debut + 1, fin - 1);
    if (interieur.includes(BARRE_INVERSE)) return this.valeur(debut, fin) as string;
    return this.texte(debut + 1, fin - 1);
  }
}
