// On-screen A4 sheet: sizes, zoom factors and page cutting of the document viewer.
import type { OptionsDocument } from './definition';
import type { Orientation } from './page';

export type ModeZoom = 'width' | 'page' | 'manual';

export const ZOOM_MIN = 0.2;
export const ZOOM_MAX = 2;
export const PAS_ZOOM = 0.12;

/** A4 at 96 dots per inch: width and minimum height in CSS pixels. */
export function tailleFeuille(orientation: Orientation | undefined): { largeur: number; hauteur: number } {
  return orientation === 'landscape' ? { largeur: 1123, hauteur: 794 } : { largeur: 794, hauteur: 1123 };
}

const borner = (f: number) => Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, f));
const arrondir = (f: number, d: number) => Math.round(f * 10 ** d) / 10 ** d;

/** Factor of the "width" and "page" modes for a stage's inner size and the sheet's size. */
export function facteurAjuste(
  mode: 'width' | 'page',
  scene: { largeur: number; hauteur: number },
  feuille: { largeur: number; hauteur: number },
): number {
  const dispoL = Math.max(240, scene.largeur - 20);
  const dispoH = Math.max(240, scene.hauteur - 20);
  const parLargeur = dispoL / feuille.largeur;
  const f = mode === 'width' ? Math.min(1, parLargeur) : Math.min(1, parLargeur, dispoH / feuille.hauteur);
  return borner(arrondir(f, 4));
}

/** "+" and "−": one step, rounded to 3 decimals, within the limits. */
export function zoomPas(facteur: number, sens: 1 | -1): number {
  return borner(arrondir(facteur + sens * PAS_ZOOM, 3));
}

export function libelleZoom(facteur: number): string {
  return `${Math.round(facteur * 100)} %`;
}

/** Rows of the on-screen sheet per page. */
export function lignesParPage(orientation: Orientation | undefined): number {
  return orientation === 'landscape' ? 12 : 18;
}

/** Pages of the on-screen sheet as [first row, end row) ranges; one page without a plain table. */
export function decouperPages(o: Pick<OptionsDocument, 'lignes' | 'sections' | 'pairesFiche' | 'orientation'>, certificat = false): [number, number][] {
  const n = o.lignes?.length ?? 0;
  const parPage = lignesParPage(o.orientation);
  if (certificat || (o.sections?.length ?? 0) > 0 || (o.pairesFiche?.length ?? 0) > 0 || n <= parPage) return [[0, n]];
  const pages: [number, number][] = [];
  for (let debut = 0; debut < n; debut += parPage) pages.push([debut, Math.min(n, debut + parPage)]);
  return pages;
}
