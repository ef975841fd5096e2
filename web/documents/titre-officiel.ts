// Certificates and diplomas: their own PDF page (same writer, fonts and colours as the other
// documents) and their HTML print page.
import { EDITEUR, corpsTitre, detailsTitre, intituleTitre, orientationTitre, type TitreOfficiel } from '../formation';
import { COULEURS } from './definition';
import { echapperHtml } from './impression';

export type Noeud = Record<string, unknown>;

/** Usable width of a certificate page in points: 770 landscape, 523 portrait. */
export function largeurTitre(orientation: string | undefined): number {
  return orientation === 'landscape' ? 770 : 523;
}

/** Width of the blue part of the certificate band: 74 % of the usable width, rounded. */
export function largeurBandeTitre(orientation: string | undefined): number {
  return Math.round(largeurTitre(orientation) * 0.74);
}

/** Footer text on the left of every page: maker, slogan, support number. */
export function piedGaucheTitre(): string {
  return `${EDITEUR.nom} — ${EDITEUR.slogan} · ${EDITEUR.numeroSupport}`;
}

/** The page description of a certificate or diploma for the PDF writer. */
export function definitionTitreOfficiel(t: TitreOfficiel): Noeud {
  const orientation = orientationTitre(t);
  const W = largeurTitre(orientation);
  const bleu = largeurBandeTitre(orientation);
  const intitule = intituleTitre(t);
  const colonneSignature = {
    width: 270,
    alignment: 'center',
    stack: [
      { text: `Fait à ${EDITEUR.ville}, le ${t.dateDelivrance}`, fontSize: 9, color: COULEURS.sousTitre, margin: [0, 0, 0, 4] },
      { text: `POUR ${EDITEUR.nom}`, bold: true, fontSize: 8.5, color: COULEURS.bleu },
      { text: EDITEUR.titreManager, bold: true, fontSize: 12, color: COULEURS.texte, margin: [0, 2, 0, 8] },
      {
        columns: [
          { width: '*', text: '' },
          { width: 'auto', image: EDITEUR.signatureManager, fit: [118, 76], alignment: 'center' },
          { width: 'auto', image: EDITEUR.cachet, fit: [94, 94], alignment: 'center' },
          { width: '*', text: '' },
        ],
        columnGap: 10,
        margin: [0, 0, 0, 8],
      },
      { canvas: [{ type: 'line', x1: 20, y1: 0, x2: 250, y2: 0, lineWidth: 1.2, lineColor: COULEURS.or }], margin: [0, 0, 0, 6] },
      { text: EDITEUR.nomManager, bold: true, fontSize: 11.5, color: COULEURS.bleu },
    ],
  };
  const details = {
    table: {
      widths: ['*', '*'],
      body: detailsTitre(t).map(([libelle, valeur]) => [
        { text: libelle, bold: true, fillColor: COULEURS.fondBoite },
        { text: valeur },
      ]),
    },
    layout: {
      hLineWidth: () => 0.75,
      vLineWidth: () => 0.75,
      hLineColor: () => COULEURS.ligneInterne,
      vLineColor: () => COULEURS.ligneInterne,
      paddingLeft: () => 8,
      paddingRight: () => 8,
      paddingTop: () => 6,
      paddingBottom: () => 6,
    },
  };
  // Portrait: the details table, then the signature column at the right. Landscape pages are too
  // short for both one under the other: the table takes the empty left part of the signature row.
  const fin =
    orientation === 'landscape'
      ? [{ columns: [{ width: '*', stack: [details], margin: [20, 0, 0, 0] }, colonneSignature], columnGap: 20, unbreakable: true }]
      : [
          { ...details, margin: [20, 0, 20, 20] },
          { columns: [{ width: '*', text: '' }, colonneSignature], unbreakable: true },
        ];
  return {
    pageSize: 'A4',
    pageOrientation: orientation,
    pageMargins: [36, 32, 36, 40],
    info: { title: intitule, creator: 'TALMEK Flotix' },
    defaultStyle: { font: 'Roboto', fontSize: 10, color: COULEURS.texte },
    footer: (n: number, total: number) => ({
      margin: [36, 8, 36, 14],
      fontSize: 7.5,
      color: COULEURS.pied,
      columns: [
        { width: '*', text: piedGaucheTitre() },
        { width: 'auto', text: `Réf. ${t.reference} · Page ${n} sur ${total}`, alignment: 'right' },
      ],
    }),
    content: [
      {
        canvas: [
          { type: 'rect', x: 0, y: 0, w: bleu, h: 8, color: COULEURS.bleu },
          { type: 'rect', x: bleu, y: 0, w: W - bleu, h: 8, color: COULEURS.or },
        ],
        margin: [0, 0, 0, 14],
      },
      {
        columns: [
          {
            width: '*',
            stack: [
              { text: EDITEUR.nom, bold: true, fontSize: 16, color: COULEURS.bleu },
              { text: EDITEUR.slogan, italics: true, fontSize: 8.5, color: COULEURS.sousTitre },
              { text: 'WhatsApp officiel : ' + EDITEUR.numeroSupport, fontSize: 8.5, color: COULEURS.meta, margin: [0, 3, 0, 0] },
            ],
          },
          { width: 130, stack: [{ image: EDITEUR.logo, fit: [120, 60], alignment: 'center' }] },
          {
            width: '*',
            alignment: 'right',
            stack: [
              { text: 'Réf. : ' + t.reference, bold: true, fontSize: 9 },
              { text: 'Réussite : ' + t.dateReussite, fontSize: 8.5, color: COULEURS.meta },
              { text: 'Délivré le : ' + t.dateDelivrance, fontSize: 8.5, color: COULEURS.meta },
            ],
          },
        ],
        margin: [0, 0, 0, 12],
      },
      {
        canvas: [
          { type: 'line', x1: 0, y1: 0, x2: W, y2: 0, lineWidth: 1.8, lineColor: COULEURS.bleu },
          { type: 'line', x1: 0, y1: 3, x2: W, y2: 3, lineWidth: 0.9, lineColor: COULEURS.or },
        ],
        margin: [0, 0, 0, 20],
      },
      { text: intitule, alignment: 'center', bold: true, fontSize: 17, color: COULEURS.bleu, margin: [0, 0, 0, 10] },
      { text: 'Décerné à', alignment: 'center', fontSize: 11, color: COULEURS.pied, margin: [0, 0, 0, 4] },
      { text: t.apprenant, alignment: 'center', bold: true, fontSize: 20, color: COULEURS.texte, margin: [0, 0, 0, 14] },
      { text: corpsTitre(t, 'pdf'), alignment: 'center', fontSize: 11.5, lineHeight: 1.5, margin: [20, 0, 20, 18] },
      ...fin,
    ],
  };
}

/** The certificate print page: an HTML document of its own (no details table, no footer). */
export function composerPageTitre(t: TitreOfficiel): string {
  const e = echapperHtml;
  const orientation = orientationTitre(t);
  const intitule = intituleTitre(t);
  const css = `
@page{size:A4 ${orientation};margin:12mm}
body{font-family:Inter,Arial,sans-serif;color:${COULEURS.texte};background:#fff;margin:0;padding:0;-webkit-print-color-adjust:exact;print-color-adjust:exact}
.bande{display:flex;height:6px;margin-bottom:12px}.bande .b1{width:74%;background:${COULEURS.bleu}}.bande .b2{flex:1;background:${COULEURS.or}}
.hdr{display:grid;grid-template-columns:1fr auto 1fr;gap:14px;align-items:center;border-bottom:2px solid ${COULEURS.bleu};padding-bottom:10px;margin-bottom:18px}
.maker{font-weight:700;font-size:16px;color:${COULEURS.bleu}}
.slogan{font-style:italic;font-size:11px;color:${COULEURS.sousTitre}}
.support{font-size:11px}
.logo{height:52px}
.meta{text-align:right;font-size:11.5px}
h1{text-align:center;color:${COULEURS.bleu};font-size:18px;margin:0 0 12px}
.decerne{text-align:center;font-size:12px;color:${COULEURS.pied}}
.apprenant{text-align:center;font-size:20px;font-weight:800;margin:4px 0 12px}
.corps{text-align:center;font-size:13px;line-height:1.55;max-width:620px;margin:0 auto 18px}
.sign{margin-left:auto;width:300px;border:1px solid ${COULEURS.bordureBoite};border-radius:8px;padding:10px;text-align:center;break-inside:avoid;page-break-inside:avoid}
.sign .pour{font-weight:700;color:${COULEURS.bleu};font-size:11px}
.sign .titre{font-weight:800;font-size:14px}
.sign .images{display:flex;justify-content:center;align-items:center;gap:10px;margin:6px 0}
.sign .img-sig{height:68px}.sign .img-cachet{width:82px;height:82px}
.sign .trait{width:80%;margin:4px auto 6px;border-top:1.5px solid ${COULEURS.or}}
.sign .manager{font-weight:800;color:${COULEURS.bleu}}
`;
  const corps = [
    '<div class="bande"><div class="b1"></div><div class="b2"></div></div>',
    '<div class="hdr">' +
      `<div><div class="maker">${e(EDITEUR.nom)}</div><div class="slogan">${e(EDITEUR.slogan)}</div><div class="support">${e('WhatsApp officiel : ' + EDITEUR.numeroSupport)}</div></div>` +
      `<div><img class="logo" src="${EDITEUR.logo}" alt="${e('Logo officiel ' + EDITEUR.nom)}"></div>` +
      `<div class="meta"><div><strong>Réf. :</strong> ${e(t.reference)}</div><div>${e('Réussite : ' + t.dateReussite)}</div><div>${e('Délivré le : ' + t.dateDelivrance)}</div></div>` +
      '</div>',
    `<h1>${e(intitule)}</h1>`,
    '<div class="decerne">Décerné à</div>',
    `<div class="apprenant">${e(t.apprenant)}</div>`,
    `<p class="corps">${e(corpsTitre(t, 'impression'))}</p>`,
    '<div class="sign">' +
      `<div>${e(`Fait à ${EDITEUR.ville}, le ${t.dateDelivrance}`)}</div>` +
      `<div class="pour">${e('POUR ' + EDITEUR.nom)}</div>` +
      `<div class="titre">${e(EDITEUR.titreManager)}</div>` +
      `<div class="images"><img class="img-sig" src="${EDITEUR.signatureManager}" alt="${e('Signature Manager ' + EDITEUR.nom)}"><img class="img-cachet" src="${EDITEUR.cachet}" alt="${e('Cachet officiel ' + EDITEUR.nom)}"></div>` +
      '<div class="trait"></div>' +
      `<div class="manager">${e(EDITEUR.nomManager)}</div>` +
      '</div>',
  ];
  return `<!DOCTYPE html><html lang="fr"><head><meta charset="utf-8"><title>${e(intitule)}</title><style>${css}</style></head><body>${corps.join('')}</body></html>`;
}
