// Document definition shared by the PDF writer, the print page and the viewer, and its
// translation into the PDF writer's page description.
import type { Structure } from '../settings/structure';
import {
  PADDING_PDF,
  PAS_VERTICAL_PDF,
  estDensite,
  formatA4,
  modelePage,
  type AlignementH,
  type Densite,
  type Orientation,
  type ReglageCellule,
} from './page';

export interface PaireFiche {
  libelle: string;
  valeur: string;
  estMontant?: boolean;
  pleineLargeur?: boolean;
}

export interface SectionDocument {
  titre: string;
  paragraphes: string[];
  points?: string[];
  tableau?: { entetes: string[]; lignes: string[][] };
  encadre?: 'simple' | 'juridique';
}

/** A QR code printed under the table, with its caption (an SVG data address, as the team screen draws it). */
export interface CodeQrDocument {
  image: string;
  legende: string;
}

export interface OptionsDocument {
  titre: string;
  sousTitre?: string;
  reference?: string;
  dateDocument: string;
  structure: Structure;
  orientation?: Orientation;
  pairesFiche?: PaireFiche[];
  entetes: string[];
  lignes: string[][];
  ligneTotaux?: string[];
  alignements?: AlignementH[];
  alignementsEntetes?: ReglageCellule[];
  alignementsCellules?: ReglageCellule[][];
  densiteTableau?: Densite;
  sections?: SectionDocument[];
  mentionSommeEnLettres?: string;
  codeQr?: CodeQrDocument;
  signable: boolean;
}

export const COULEURS = {
  bleu: '#1D3F91',
  or: '#E8A808',
  texte: '#111318',
  meta: '#334155',
  sousTitre: '#475569',
  pied: '#5A6070',
  ligneExterne: '#64748B',
  ligneInterne: '#94A3B8',
  bordureBoite: '#CBD5E1',
  fondBoite: '#F8FAFC',
  fondMontant: '#EEF2FF',
  fondJuridique: '#FFFBEB',
  fondTotaux: '#E4E7EC',
  blanc: '#FFFFFF',
} as const;

export const LIBELLE_SOMME = 'Arrêté le présent document à la somme de : ';
export const VILLE_VIDE = '________';
export const FONCTION_DEFAUT = 'Le Responsable';

/** Width of the blue part of the header band: 74 % of the usable width, rounded. */
export function largeurBandeBleue(orientation: string | undefined): number {
  return Math.round(modelePage(orientation).largeurUtilePt * 0.74);
}

/** City, function and signer line of the signature block. */
export function lignesSignature(s: Structure): { ville: string; fonction: string; signataire: string } {
  return {
    ville: (s.villeSignature ?? '').trim() || VILLE_VIDE,
    fonction: (s.signataireFonction ?? '').trim() || FONCTION_DEFAUT,
    signataire: [s.signataireTitre, s.signataireNom].map((t) => (t ?? '').trim()).filter((t) => t !== '').join(' '),
  };
}

/** The images that the signature block shows (none when the settings do not ask for them). */
export function imagesSignature(s: Structure): { signature?: string; cachet?: string } {
  return {
    signature: s.apposerSignature && s.signatureDataUrl ? s.signatureDataUrl : undefined,
    cachet: s.apposerCachet && s.cachetDataUrl ? s.cachetDataUrl : undefined,
  };
}

export function logoAffiche(s: Structure): string | undefined {
  return s.afficherLogo && s.logoDataUrl ? s.logoDataUrl : undefined;
}

/** Ordinary pairs grouped n per row; a full-width pair takes a row of its own. */
export type RangeeBoites = { pleine: PaireFiche } | { boites: (PaireFiche | null)[] };

export function rangerBoites(paires: PaireFiche[], n: number): RangeeBoites[] {
  const rangees: RangeeBoites[] = [];
  let courantes: PaireFiche[] = [];
  const vider = (completer: boolean) => {
    if (courantes.length === 0) return;
    const boites: (PaireFiche | null)[] = [...courantes];
    if (completer) while (boites.length < n) boites.push(null);
    rangees.push({ boites });
    courantes = [];
  };
  for (const p of paires) {
    if (p.pleineLargeur) {
      vider(false);
      rangees.push({ pleine: p });
      continue;
    }
    courantes.push(p);
    if (courantes.length === n) vider(false);
  }
  vider(true);
  return rangees;
}

/** Table font size from the orientation and the column count. */
export function taillePoliceTableau(orientation: Orientation, colonnes: number): number {
  if (orientation === 'landscape') return colonnes >= 8 ? 8 : 8.5;
  return colonnes >= 6 ? 8.2 : 9;
}

/** Table cell padding in points: horizontal and vertical. */
export function paddingTableau(orientation: Orientation, densite: Densite): { h: number; v: number } {
  const p = PADDING_PDF[densite];
  return { h: orientation === 'landscape' ? p.h : Math.max(3.5, p.h - 0.5), v: p.v };
}

/** Extra space [above, below] standing for the vertical alignment of a table cell. */
export function espaceVertical(v: string | undefined, pad: Densite | undefined): [number, number] {
  const densite = estDensite(pad) ? pad : 'normal';
  const s = PAS_VERTICAL_PDF[densite];
  if (v === 'top') return [0, 2 * s];
  if (v === 'bottom') return [2 * s, 0];
  if (densite === 'confort') return [s, s];
  return [0, 0];
}

// ---------------------------------------------------------------------------
// Page description for the PDF writer (pdfmake document definition)

/**
 * Vertical spacing of a document: 0 as designed; 1 and 2 tighter, used only for a record sheet
 * that would otherwise run past one page (its signature carried away from what it signs).
 */
export type Serrage = 0 | 1 | 2;

interface Espacement {
  bande: number;
  entete: number;
  filet: number;
  titre: number;
  titreSousTitre: number;
  sousTitre: number;
  rangee: number;
  boiteV: number;
  libelle: number;
  somme: number;
  sommeV: number;
  section: [number, number];
  signature: number;
  fait: number;
  fonction: number;
  attente: [number, number];
  images: [number, number];
  imageSignature: [number, number];
  cachet: number;
  /** Boxes added to each row of a record sheet (3 in landscape and 2 in portrait as designed). */
  boitesEnPlus: number;
  /** The amount in words sits left of the signature instead of above it. */
  sommeASignature: boolean;
  logo: [number, number];
}

const ESPACEMENTS: Record<Serrage, Espacement> = {
  0: {
    bande: 10, entete: 10, filet: 14, titre: 12, titreSousTitre: 4, sousTitre: 12, rangee: 6, boiteV: 5, libelle: 2,
    somme: 6, sommeV: 6, section: [3, 7], signature: 18, fait: 5, fonction: 8, attente: [18, 32], images: [2, 6],
    imageSignature: [105, 64], cachet: 72, boitesEnPlus: 0, sommeASignature: false, logo: [96, 54],
  },
  1: {
    bande: 6, entete: 6, filet: 9, titre: 8, titreSousTitre: 3, sousTitre: 8, rangee: 4, boiteV: 3, libelle: 1,
    somme: 4, sommeV: 4, section: [2, 5], signature: 10, fait: 3, fonction: 5, attente: [10, 18], images: [1, 4],
    imageSignature: [96, 52], cachet: 60, boitesEnPlus: 0, sommeASignature: false, logo: [96, 46],
  },
  2: {
    bande: 4, entete: 4, filet: 6, titre: 5, titreSousTitre: 2, sousTitre: 5, rangee: 2, boiteV: 2, libelle: 0,
    somme: 3, sommeV: 3, section: [1, 3], signature: 6, fait: 2, fonction: 3, attente: [6, 10], images: [0, 2],
    imageSignature: [76, 38], cachet: 40, boitesEnPlus: 1, sommeASignature: true, logo: [80, 36],
  },
};

/** Identifier of the signature block's first line, for whoever inspects the laid-out pages. */
export const ID_SIGNATURE = 'bloc-signature';

type Noeud = Record<string, unknown>;
interface NoeudTableau {
  table: { body: unknown[][]; widths: unknown[] };
}

function trait(largeur: number, couleur: string) {
  return {
    hLineWidth: () => largeur,
    vLineWidth: () => largeur,
    hLineColor: () => couleur,
    vLineColor: () => couleur,
  };
}

function boite(paire: PaireFiche, pleine: boolean, e: Espacement): Noeud {
  const montant = !pleine && !!paire.estMontant;
  const valeur: Noeud = pleine
    ? { text: paire.valeur, fontSize: 9.2, color: COULEURS.texte }
    : montant
      ? { text: paire.valeur, fontSize: 9.5, bold: true, color: COULEURS.bleu, alignment: 'right' }
      : { text: paire.valeur, fontSize: 9.5, color: COULEURS.texte, alignment: 'left' };
  return {
    table: {
      widths: ['*'],
      body: [
        [
          {
            fillColor: montant ? COULEURS.fondMontant : COULEURS.fondBoite,
            stack: [{ text: paire.libelle.toUpperCase(), fontSize: 7.5, bold: true, color: COULEURS.sousTitre, margin: [0, 0, 0, e.libelle] }, valeur],
          },
        ],
      ],
    },
    layout: {
      ...trait(0.65, COULEURS.bordureBoite),
      paddingLeft: () => (pleine ? 7 : 6),
      paddingRight: () => (pleine ? 7 : 6),
      paddingTop: () => e.boiteV,
      paddingBottom: () => e.boiteV,
    },
  };
}

function blocBoites(paires: PaireFiche[], orientation: Orientation, e: Espacement): Noeud[] {
  const n = (orientation === 'landscape' ? 3 : 2) + e.boitesEnPlus;
  return rangerBoites(paires, n).map((r) =>
    'pleine' in r
      ? { ...boite(r.pleine, true, e), margin: [0, 0, 0, e.rangee] }
      : {
          columns: r.boites.map((p) => (p ? { width: '*', ...boite(p, false, e) } : { width: '*', text: '' })),
          columnGap: 8,
          margin: [0, 0, 0, e.rangee],
        },
  );
}

/** An amount, a count, a distance or a percentage: kept on one line. */
const RE_NOMBRE_CELLULE = /^[-+]?\d{1,3}(?:[ \u00a0\u202f]\d{3})*(?:[.,]\d+)?(?: ?(?:FCFA|F CFA|CDF|XAF|XOF|EUR|USD|€|\$|km|%))?$/;
/** A run of characters with no break opportunity (an identifier, a digest…) long enough to widen a column. */
const RE_JETON_LONG = /[^\s\-–—/]{14,}/;
const RE_JETON_TRES_LONG = /[^\s\-–—/]{20,}/;

/**
 * How a table cell's text may wrap: numbers stay on one line; a cell holding an identifier or a
 * digest may break anywhere (a header only for a very long word), so that no column is held wider
 * than the page allows.
 */
export function coupureCellule(texte: string, entete = false): { noWrap?: true; wordBreak?: 'break-all' } {
  const t = (texte ?? '').trim();
  if (!entete && RE_NOMBRE_CELLULE.test(t)) return { noWrap: true };
  if ((entete ? RE_JETON_TRES_LONG : RE_JETON_LONG).test(t)) return { wordBreak: 'break-all' };
  return {};
}

/**
 * Column widths sized to their content within the page: every column "auto", except the text
 * column with the longest content, which takes the rest of the width (the table stays full width).
 */
export function largeursColonnes(entetes: string[], lignes: string[][]): ('auto' | '*')[] {
  let etoile = 0;
  let plusLong = -1;
  entetes.forEach((_, i) => {
    let long = 0;
    for (const l of lignes) {
      const t = (l[i] ?? '').trim();
      if (!RE_NOMBRE_CELLULE.test(t)) long = Math.max(long, t.length);
    }
    if (long > plusLong) {
      plusLong = long;
      etoile = i;
    }
  });
  return entetes.map((_, i) => (i === etoile ? '*' : 'auto'));
}

function blocTableau(o: OptionsDocument, orientation: Orientation): Noeud {
  const nb = o.entetes.length;
  const densite: Densite = estDensite(o.densiteTableau) ? o.densiteTableau : 'normal';
  const pad = paddingTableau(orientation, densite);
  const alignCol = (i: number): AlignementH => o.alignements?.[i] ?? 'left';
  const cellule = (texte: string, r: ReglageCellule | undefined, i: number, extra: Noeud, entete = false): Noeud => {
    const [dessus, dessous] = espaceVertical(r?.v, r?.pad);
    const cellule: Noeud = { text: texte ?? '', alignment: r?.h ?? alignCol(i), ...coupureCellule(texte, entete), ...extra };
    // Most cells need no extra space; leaving the margin out keeps large tables quicker to lay out.
    if (dessus !== 0 || dessous !== 0) cellule.margin = [0, dessus, 0, dessous];
    return cellule;
  };
  const corps: unknown[][] = [
    o.entetes.map((t, i) => cellule(t, o.alignementsEntetes?.[i], i, { bold: true, color: COULEURS.blanc, fillColor: COULEURS.bleu }, true)),
  ];
  o.lignes.forEach((ligne, r) => {
    const fond = r % 2 === 1 ? { fillColor: COULEURS.fondBoite } : {};
    corps.push(o.entetes.map((_, i) => cellule(ligne[i] ?? '', o.alignementsCellules?.[r]?.[i], i, fond)));
  });
  if (o.ligneTotaux && o.ligneTotaux.length > 0) {
    corps.push(
      o.entetes.map((_, i) => {
        const t = o.ligneTotaux?.[i] ?? '';
        return { text: t, bold: true, fillColor: COULEURS.fondTotaux, alignment: alignCol(i), ...coupureCellule(t) };
      }),
    );
  }
  return {
    table: { headerRows: 1, dontBreakRows: true, widths: nb > 0 ? largeursColonnes(o.entetes, o.lignes) : [], body: corps },
    fontSize: taillePoliceTableau(orientation, nb),
    layout: {
      hLineWidth: (i: number, n: NoeudTableau) => (i === 0 || i === 1 || i === n.table.body.length ? 0.9 : 0.65),
      hLineColor: (i: number, n: NoeudTableau) => (i === 0 || i === n.table.body.length ? COULEURS.ligneExterne : COULEURS.ligneInterne),
      vLineWidth: (i: number, n: NoeudTableau) => (i === 0 || i === n.table.widths.length ? 0.9 : 0.65),
      vLineColor: (i: number, n: NoeudTableau) => (i === 0 || i === n.table.widths.length ? COULEURS.ligneExterne : COULEURS.ligneInterne),
      paddingLeft: () => pad.h,
      paddingRight: () => pad.h,
      paddingTop: () => pad.v,
      paddingBottom: () => pad.v,
    },
    margin: [0, 0, 0, 8],
  };
}

function blocSection(s: SectionDocument, e: Espacement): Noeud {
  const contenu: Noeud[] = [{ text: s.titre, bold: true, fontSize: 10.5, color: COULEURS.bleu, margin: [0, 0, 0, 4] }];
  for (const p of s.paragraphes ?? []) contenu.push({ text: p, fontSize: 9, lineHeight: 1.35, margin: [0, 0, 0, 4] });
  if (s.points && s.points.length > 0) {
    contenu.push({ ul: s.points, fontSize: 8.8, lineHeight: 1.3, margin: [8, 2, 0, 4] });
  }
  if (s.tableau && s.tableau.entetes.length > 0) {
    const t = s.tableau;
    contenu.push({
      table: {
        headerRows: 1,
        dontBreakRows: true,
        widths: largeursColonnes(t.entetes, t.lignes),
        body: [
          t.entetes.map((e) => ({ text: e, bold: true, color: COULEURS.blanc, fillColor: COULEURS.bleu, fontSize: 8.2, ...coupureCellule(e, true) })),
          ...t.lignes.map((l, r) =>
            t.entetes.map((_, i) => ({ text: l[i] ?? '', fontSize: 8.2, ...coupureCellule(l[i] ?? ''), ...(r % 2 === 1 ? { fillColor: COULEURS.fondBoite } : {}) })),
          ),
        ],
      },
      layout: { ...trait(0.7, COULEURS.ligneInterne), paddingLeft: () => 5, paddingRight: () => 5, paddingTop: () => 4, paddingBottom: () => 4 },
      margin: [0, 4, 0, 4],
    });
  }
  if (!s.encadre) return { stack: contenu, margin: [0, e.section[0], 0, e.section[1]] };
  const juridique = s.encadre === 'juridique';
  return {
    table: { widths: ['*'], body: [[{ stack: contenu, fillColor: juridique ? COULEURS.fondJuridique : COULEURS.fondBoite }]] },
    layout: {
      ...trait(0.75, juridique ? COULEURS.or : COULEURS.bordureBoite),
      paddingLeft: () => 8,
      paddingRight: () => 8,
      paddingTop: () => 6,
      paddingBottom: () => 6,
    },
    margin: [0, e.section[0], 0, e.section[1]],
  };
}

/** The SVG text of an SVG data address (percent-encoded or Base64), or undefined. */
export function svgDepuisAdresse(adresse: string): string | undefined {
  const m = /^data:image\/svg\+xml(;[^,]*)?,(.*)$/s.exec(adresse);
  if (!m) return undefined;
  try {
    return (m[1] ?? '').includes(';base64') ? atob(m[2]!) : decodeURIComponent(m[2]!);
  } catch {
    return undefined;
  }
}

function blocQr(q: CodeQrDocument): Noeud {
  const svg = svgDepuisAdresse(q.image);
  const texte: Noeud = { text: q.legende, fontSize: 9, color: COULEURS.texte, margin: [0, 8, 0, 0] };
  if (!svg) return { stack: [texte], margin: [0, 6, 0, 8] };
  return {
    columns: [{ svg, width: 118, height: 118 }, { width: '*', stack: [texte] }],
    columnGap: 12,
    unbreakable: true,
    margin: [0, 6, 0, 8],
  };
}

/** The signature block, on the right; `aGauche` fills the space left of it. */
function blocSignature(o: OptionsDocument, e: Espacement, aGauche?: Noeud): Noeud {
  const { ville, fonction, signataire } = lignesSignature(o.structure);
  const { signature, cachet } = imagesSignature(o.structure);
  const pile: Noeud[] = [
    { id: ID_SIGNATURE, text: `Fait à ${ville}, le ${o.dateDocument}`, fontSize: 8.5, color: COULEURS.sousTitre, margin: [0, 0, 0, e.fait] },
    { text: fonction, bold: true, fontSize: 10, margin: [0, 0, 0, e.fonction] },
  ];
  if (signature || cachet) {
    const images: Noeud[] = [];
    if (signature) images.push({ width: 'auto', image: signature, fit: e.imageSignature, alignment: 'center' });
    if (cachet) images.push({ width: 'auto', image: cachet, fit: [e.cachet, e.cachet], alignment: 'center' });
    pile.push({ columns: [{ width: '*', text: '' }, ...images, { width: '*', text: '' }], columnGap: 8, margin: [0, e.images[0], 0, e.images[1]] });
    pile.push({ text: 'Signature importée', italics: true, fontSize: 7, color: COULEURS.ligneExterne, margin: [0, 0, 0, 4] });
  } else {
    pile.push({ text: 'Signature et cachet', fontSize: 8, color: COULEURS.pied, margin: [0, e.attente[0], 0, e.attente[1]] });
  }
  if (signataire) pile.push({ text: signataire, bold: true, fontSize: 10, color: COULEURS.bleu });
  return {
    columns: [{ width: '*', ...(aGauche ?? { text: '' }) }, { width: 240, stack: pile, alignment: 'center' }],
    columnGap: 12,
    margin: [0, e.signature, 0, 0],
    unbreakable: true,
  };
}

/** The page description handed to the PDF writer, with the vertical spacing `serrage`. */
export function construireDefinitionPdf(o: OptionsDocument, serrage: Serrage = 0): Noeud {
  const e = ESPACEMENTS[serrage];
  const orientation: Orientation = o.orientation === 'landscape' ? 'landscape' : 'portrait';
  const page = modelePage(orientation);
  const L = page.largeurUtilePt;
  const bleu = largeurBandeBleue(orientation);
  const s = o.structure;
  const logo = logoAffiche(s);

  const droite: string[] = [];
  if ((s.mentionsDroite ?? '').trim() !== '') droite.push(s.mentionsDroite);
  if (o.reference) droite.push('Réf. : ' + o.reference);
  droite.push('Date : ' + o.dateDocument);

  const contenu: unknown[] = [
    {
      canvas: [
        { type: 'rect', x: 0, y: 0, w: bleu, h: 5, color: COULEURS.bleu },
        { type: 'rect', x: bleu, y: 0, w: L - bleu, h: 5, color: COULEURS.or },
      ],
      margin: [0, 0, 0, e.bande],
    },
    {
      columns: [
        {
          width: '*',
          stack: [s.nomOrganisme, ...(s.niveaux ?? [])].filter((t) => (t ?? '').trim() !== '').map((t) => ({ text: t })),
          fontSize: 9.5,
          bold: true,
          color: COULEURS.bleu,
          alignment: 'left',
        },
        { width: 108, alignment: 'center', stack: logo ? [{ image: logo, fit: e.logo, alignment: 'center' }] : [] },
        { width: '*', stack: droite.map((t) => ({ text: t })), alignment: 'right', fontSize: 8.5, color: COULEURS.meta },
      ],
      columnGap: 10,
      margin: [0, 0, 0, e.entete],
    },
    {
      canvas: [
        { type: 'line', x1: 0, y1: 0, x2: L, y2: 0, lineWidth: 1.5, lineColor: COULEURS.bleu },
        { type: 'line', x1: 0, y1: 3, x2: L, y2: 3, lineWidth: 0.8, lineColor: COULEURS.or },
      ],
      margin: [0, 0, 0, e.filet],
    },
    {
      text: (o.titre ?? '').toUpperCase(),
      alignment: 'center',
      fontSize: 13.5,
      bold: true,
      color: COULEURS.texte,
      margin: [0, 0, 0, o.sousTitre ? e.titreSousTitre : e.titre],
    },
  ];
  if (o.sousTitre) contenu.push({ text: o.sousTitre, alignment: 'center', fontSize: 8.5, color: COULEURS.sousTitre, margin: [0, 0, 0, e.sousTitre] });
  if (o.pairesFiche && o.pairesFiche.length > 0) contenu.push(...blocBoites(o.pairesFiche, orientation, e));
  if (o.entetes && o.entetes.length > 0) contenu.push(blocTableau(o, orientation));
  for (const section of o.sections ?? []) contenu.push(blocSection(section, e));
  if (o.codeQr) contenu.push(blocQr(o.codeQr));
  let somme: Noeud | undefined;
  if (o.mentionSommeEnLettres) {
    somme = {
      table: {
        widths: ['*'],
        body: [
          [
            {
              fillColor: COULEURS.fondMontant,
              fontSize: 9.2,
              text: [
                { text: LIBELLE_SOMME, bold: true, color: COULEURS.bleu },
                { text: o.mentionSommeEnLettres + '.', bold: true, color: COULEURS.texte },
              ],
            },
          ],
        ],
      },
      layout: { ...trait(0.8, COULEURS.bleu), paddingLeft: () => 8, paddingRight: () => 8, paddingTop: () => e.sommeV, paddingBottom: () => e.sommeV },
      margin: [0, e.somme, 0, e.somme],
    };
  }
  const sommeASignature = !!somme && o.signable && e.sommeASignature;
  if (somme && !sommeASignature) contenu.push(somme);
  if (o.signable) contenu.push(blocSignature(o, e, sommeASignature ? { ...somme, margin: [0, 0, 0, 0] } : undefined));

  const format = formatA4(orientation);
  return {
    pageSize: 'A4',
    pageOrientation: orientation,
    pageMargins: [page.margePt, page.margePt, page.margePt, 42],
    info: { title: o.titre, creator: 'TALMEK Flotix' },
    defaultStyle: { font: 'Roboto', fontSize: page.taillePolicePt, color: COULEURS.texte },
    footer: (n: number, total: number) => ({
      margin: [28, 8, 28, 16],
      columns: [
        { width: '*', text: '' },
        { width: 'auto', text: `${format} · Page ${n} sur ${total}`, fontSize: 7.5, color: COULEURS.pied, alignment: 'right' },
      ],
    }),
    content: contenu,
  };
}
