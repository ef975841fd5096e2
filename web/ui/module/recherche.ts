// The module list's search index: the searchable text of every record, prepared in blocks while
// the page is idle, each block one string that `indexOf` scans in a single pass. A search returns
// the positions of the matching records in the list as loaded, so that it does not depend on the
// sort. The results of the texts being typed are kept as a stack of prefixes: a keystroke that
// extends the text filters the previous result, and a backspace finds its text's result again.
import type { Fiche } from '../../modules/modele';
import { texteRecherche } from './liste';

/** Between two records' texts: never produced by a record's text, never part of a match. */
const SEPARATEUR = '\u0001';
/** Records per block. */
export const TAILLE_BLOC = 2048;
/** Results kept for the texts being typed. */
const PROFONDEUR_PILE = 40;
/** Under this share of the records, a filtered result is searched record by record. */
const PART_CANDIDATS = 8;

interface Bloc {
  texte: string;
  /** Start of each record's text in `texte`, then the end (length n + 1). */
  debuts: Int32Array;
}

export class IndexRecherche {
  private readonly blocs: Bloc[] = [];
  private pile: { q: string; positions: Int32Array }[] = [];

  constructor(readonly fiches: readonly Fiche[]) {}

  get prete(): boolean {
    return this.blocs.length * TAILLE_BLOC >= this.fiches.length;
  }

  /** Prepares the next block of texts; false once every block is ready. */
  preparerBloc(): boolean {
    const premier = this.blocs.length * TAILLE_BLOC;
    if (premier >= this.fiches.length) return false;
    const fin = Math.min(this.fiches.length, premier + TAILLE_BLOC);
    const textes = new Array<string>(fin - premier);
    const debuts = new Int32Array(fin - premier + 1);
    let p = 0;
    for (let i = premier; i < fin; i++) {
      // Kept per record object: after a save, only the changed record's text is worked out again.
      const t = texteRecherche(this.fiches[i]!);
      textes[i - premier] = t;
      debuts[i - premier] = p;
      p += t.length + 1;
    }
    debuts[fin - premier] = p;
    this.blocs.push({ texte: textes.join(SEPARATEUR) + SEPARATEUR, debuts });
    return fin < this.fiches.length;
  }

  /** Prepares whatever is left (a search cannot wait for the idle time). */
  preparer(): void {
    while (this.preparerBloc());
  }

  /**
   * Positions (ascending) of the records whose searchable text contains `q`, a text already
   * normalised (`normaliserRecherche`) and not empty.
   */
  chercher(q: string): Int32Array {
    this.preparer();
    while (this.pile.length > 0 && !q.startsWith(this.pile[this.pile.length - 1]!.q)) this.pile.pop();
    const dessus = this.pile[this.pile.length - 1];
    if (dessus?.q === q) return dessus.positions;
    const base = dessus?.positions ?? null;
    const positions =
      q.includes(SEPARATEUR) || (base !== null && base.length * PART_CANDIDATS < this.fiches.length)
        ? this.parFiche(q, base)
        : this.parBloc(q, base);
    this.pile.push({ q, positions });
    if (this.pile.length > PROFONDEUR_PILE) this.pile.shift();
    return positions;
  }

  /** One pass of `indexOf` over each block; `base`, when given, limits the records kept. */
  private parBloc(q: string, base: Int32Array | null): Int32Array {
    let candidats: Uint8Array | null = null;
    if (base) {
      candidats = new Uint8Array(this.fiches.length);
      for (let k = 0; k < base.length; k++) candidats[base[k]!] = 1;
    }
    const r = new Int32Array(base ? base.length : this.fiches.length);
    let n = 0;
    for (let b = 0; b < this.blocs.length; b++) {
      const { texte, debuts } = this.blocs[b]!;
      const premier = b * TAILLE_BLOC;
      const nb = debuts.length - 1;
      let i = 0;
      let depuis = 0;
      for (;;) {
        const p = texte.indexOf(q, depuis);
        if (p < 0) break;
        while (debuts[i + 1]! <= p) i++;
        if (candidats === null || candidats[premier + i] === 1) r[n++] = premier + i;
        if (++i >= nb) break;
        depuis = debuts[i]!;
      }
    }
    return r.slice(0, n);
  }

  /** Each record of `base` (or every record) looked at on its own. */
  private parFiche(q: string, base: Int32Array | null): Int32Array {
    const total = base ? base.length : this.fiches.length;
    const r = new Int32Array(total);
    let n = 0;
    for (let k = 0; k < total; k++) {
      const pos = base ? base[k]! : k;
      const { texte, debuts } = this.blocs[(pos / TAILLE_BLOC) | 0]!;
      const i = pos % TAILLE_BLOC;
      if (texte.slice(debuts[i]!, debuts[i + 1]! - 1).includes(q)) r[n++] = pos;
    }
    return r.slice(0, n);
  }
}

/**
 * The displayed records: those of `triees` (the loaded records in sort order; `ordre` gives the
 * loaded position of each, null when unsorted) whose loaded position is in `positions` (null: all)
 * and that `garder` keeps.
 */
export function selectionTriee(
  triees: readonly Fiche[],
  ordre: Int32Array | null,
  positions: Int32Array | null,
  garder: ((f: Fiche) => boolean) | null,
): Fiche[] {
  const r: Fiche[] = [];
  if (positions === null) {
    for (const f of triees) if (garder === null || garder(f)) r.push(f);
    return r;
  }
  if (ordre === null) {
    for (let k = 0; k < positions.length; k++) {
      const f = triees[positions[k]!]!;
      if (garder === null || garder(f)) r.push(f);
    }
    return r;
  }
  // The sort order walked once, keeping the marked positions.
  const marque = new Uint8Array(triees.length);
  for (let k = 0; k < positions.length; k++) marque[positions[k]!] = 1;
  for (let i = 0; i < ordre.length; i++) {
    if (marque[ordre[i]!] !== 1) continue;
    const f = triees[i]!;
    if (garder === null || garder(f)) r.push(f);
  }
  return r;
}
