// HTML print page, the print path through a hidden frame, and file sharing.
import { enregistrerFichier } from '../bridge/fichiers';
import { COULEURS, LIBELLE_SOMME, imagesSignature, lignesSignature, logoAffiche, type OptionsDocument } from './definition';
import { PADDING_CSS, estDensite, formatA4, modelePage, type Densite, type ReglageCellule } from './page';
import { texteValeur } from '../commun/valeurs';

export interface ResultatOperation {
  ok: boolean;
  message: string;
}

export function echapperHtml(t: unknown): string {
  return texteValeur(t)
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;');
}

function styleCellule(r: ReglageCellule | undefined, hColonne: string, densite: Densite): string {
  const pad = r?.pad && estDensite(r.pad) ? r.pad : densite;
  return `text-align:${r?.h ?? hColonne};vertical-align:${r?.v ?? 'middle'};padding:${PADDING_CSS[pad]}`;
}

/** The HTML print page of a document definition, as one text. */
export function composerPagePrint(o: OptionsDocument): string {
  const paysage = o.orientation === 'landscape';
  const page = modelePage(o.orientation);
  const s = o.structure;
  const e = echapperHtml;
  const densite: Densite = estDensite(o.densiteTableau) ? o.densiteTableau : 'normal';
  const colonneH = (i: number) => o.alignements?.[i] ?? 'left';

  const css = `
@page{size:A4 ${paysage ? 'landscape' : 'portrait'};margin:${page.margeCssMm}mm}
body{font-family:Inter,Arial,sans-serif;color:${COULEURS.texte};background:#fff;margin:0;padding:0;-webkit-print-color-adjust:exact;print-color-adjust:exact}
.bande{display:flex;height:5px;margin-bottom:10px}.bande .b1{width:74%;background:${COULEURS.bleu}}.bande .b2{flex:1;background:${COULEURS.or}}
.hdr{display:grid;grid-template-columns:1fr auto 1fr;gap:14px;align-items:center;padding-bottom:12px;border-bottom:2px solid ${COULEURS.bleu};margin-bottom:16px}
.org{font-weight:800;color:${COULEURS.bleu};font-size:15px}
.meta{text-align:right;font-size:11.5px;color:${COULEURS.meta};white-space:pre-line}
.logo{max-height:54px;max-width:110px;object-fit:contain}
h1{text-align:center;font-size:16px;text-transform:uppercase;color:${COULEURS.bleu};margin:0 0 12px}
.fgrid-doc{display:grid;grid-template-columns:repeat(${paysage ? 3 : 2},1fr);gap:8px 10px;margin-bottom:12px}
.fbox{border:0.75pt solid ${COULEURS.bordureBoite};border-radius:5px;padding:6px 9px;background:${COULEURS.fondBoite};break-inside:avoid;page-break-inside:avoid}
.fbox.full{grid-column:1/-1}.fbox.amt{background:${COULEURS.fondMontant}}
.flbl{font-size:9.5px;font-weight:700;color:${COULEURS.sousTitre};text-transform:uppercase}
.fval{font-size:12px;font-weight:600;color:${COULEURS.texte};margin-top:2px}
.fbox.amt .fval{font-weight:800;color:${COULEURS.bleu};text-align:right}
.sec-box{margin-bottom:10px;break-inside:avoid;page-break-inside:avoid}
.sec-box.simple{border:0.75pt solid ${COULEURS.bordureBoite};border-radius:6px;padding:8px 10px;background:${COULEURS.fondBoite}}
.sec-box.juridique{border:0.75pt solid ${COULEURS.or};border-radius:6px;padding:8px 10px;background:${COULEURS.fondJuridique}}
.sec-box h3{margin:0 0 4px;font-size:12.5px;color:${COULEURS.bleu}}
.sec-box p,.sec-box li{font-size:11.5px;line-height:1.45;margin:0 0 4px}
.somme-box{margin:10px 0;padding:8px 10px;border:0.75pt solid ${COULEURS.bleu};border-radius:5px;background:${COULEURS.fondMontant};font-size:11.5px}
table{width:100%;border-collapse:collapse;border:1pt solid ${COULEURS.ligneExterne};font-size:${paysage ? 11 : 12}px;table-layout:auto}
thead{display:table-header-group}tr{break-inside:avoid;page-break-inside:avoid}
thead th{background:${COULEURS.bleu};color:#fff;padding:6px 7px;border:0.75pt solid #93A8D8;overflow-wrap:anywhere}
tbody td{padding:6px 7px;border:0.75pt solid ${COULEURS.ligneInterne};overflow-wrap:anywhere}
tbody tr:nth-child(even) td{background:${COULEURS.fondBoite}}
tr.tot td,tbody tr.tot:nth-child(even) td{background:${COULEURS.fondTotaux}}
.sign{margin-top:20px;margin-left:auto;width:270px;text-align:center;font-size:12px;break-inside:avoid;page-break-inside:avoid}
.sign .fonction{font-weight:700;margin-top:4px}
.sign .images{display:flex;justify-content:center;align-items:center;gap:12px;margin:8px 0}
.sign .img-sig{max-height:66px;max-width:130px}.sign .img-cachet{max-height:76px;max-width:76px}
.sign .importee{font-style:italic;font-size:10px;color:${COULEURS.ligneExterne}}
.sign .attente{font-size:11px;color:${COULEURS.ligneExterne};margin:26px 0 34px}
.sign .signataire{font-weight:800;color:${COULEURS.bleu};margin-top:6px}
.qr-doc{display:flex;gap:14px;align-items:center;margin:10px 0;font-size:11.5px;break-inside:avoid;page-break-inside:avoid}.qr-doc img{width:150px;height:150px}
.ftr{margin-top:18px;padding-top:8px;border-top:1px solid ${COULEURS.bordureBoite};display:flex;justify-content:space-between;font-size:10.5px;color:${COULEURS.pied}}
`;

  const corps: string[] = [];
  corps.push('<div class="bande"><div class="b1"></div><div class="b2"></div></div>');
  const logo = logoAffiche(s);
  const meta = [s.mentionsDroite ?? ''];
  if (o.reference) meta.push('Réf. : ' + o.reference);
  meta.push('Date : ' + o.dateDocument);
  corps.push(
    `<div class="hdr"><div class="org">${e(s.nomOrganisme)}</div><div>${logo ? `<img class="logo" src="${logo}" alt="Logo">` : ''}</div>` +
      `<div class="meta">${e(meta.filter((l) => l !== '').join('\n'))}</div></div>`,
  );
  corps.push(`<h1>${e(o.titre)}</h1>`);

  if (o.pairesFiche && o.pairesFiche.length > 0) {
    corps.push('<div class="fgrid-doc">');
    for (const p of o.pairesFiche) {
      const cls = 'fbox' + (p.pleineLargeur ? ' full' : '') + (p.estMontant ? ' amt' : '');
      corps.push(`<div class="${cls}"><div class="flbl">${e(p.libelle)}</div><div class="fval">${e(p.valeur)}</div></div>`);
    }
    corps.push('</div>');
  }

  if (o.entetes && o.entetes.length > 0) {
    const th = o.entetes.map((t, i) => `<th style="${styleCellule(o.alignementsEntetes?.[i], colonneH(i), densite)}">${e(t)}</th>`);
    const lignes = o.lignes.map(
      (l, r) => `<tr>${o.entetes.map((_, i) => `<td style="${styleCellule(o.alignementsCellules?.[r]?.[i], colonneH(i), densite)}">${e(l[i] ?? '')}</td>`).join('')}</tr>`,
    );
    if (o.ligneTotaux && o.ligneTotaux.length > 0) {
      lignes.push(
        `<tr class="tot">${o.entetes
          .map((_, i) => `<td style="text-align:${colonneH(i)};vertical-align:middle;padding:${PADDING_CSS[densite]};font-weight:700">${e(o.ligneTotaux?.[i] ?? '')}</td>`)
          .join('')}</tr>`,
      );
    }
    corps.push(`<table><thead><tr>${th.join('')}</tr></thead><tbody>${lignes.join('')}</tbody></table>`);
  }

  for (const sec of o.sections ?? []) {
    const parts = [`<h3>${e(sec.titre)}</h3>`, ...(sec.paragraphes ?? []).map((p) => `<p>${e(p)}</p>`)];
    if (sec.points && sec.points.length > 0) parts.push(`<ul>${sec.points.map((p) => `<li>${e(p)}</li>`).join('')}</ul>`);
    if (sec.tableau && sec.tableau.entetes.length > 0) {
      parts.push(
        `<table><thead><tr>${sec.tableau.entetes.map((t) => `<th>${e(t)}</th>`).join('')}</tr></thead><tbody>${sec.tableau.lignes
          .map((l) => `<tr>${sec.tableau!.entetes.map((_, i) => `<td>${e(l[i] ?? '')}</td>`).join('')}</tr>`)
          .join('')}</tbody></table>`,
      );
    }
    corps.push(`<div class="sec-box${sec.encadre ? ' ' + sec.encadre : ''}">${parts.join('')}</div>`);
  }

  if (o.codeQr) {
    corps.push(
      `<div class="qr-doc"><img src="${e(o.codeQr.image)}" alt="QR Code" width="150" height="150"><div>${e(o.codeQr.legende)}</div></div>`,
    );
  }

  if (o.mentionSommeEnLettres) {
    corps.push(`<div class="somme-box"><strong>${e(LIBELLE_SOMME.trim())}</strong> ${e(o.mentionSommeEnLettres)}.</div>`);
  }

  if (o.signable) {
    const { ville, fonction, signataire } = lignesSignature(s);
    const { signature, cachet } = imagesSignature(s);
    const bloc = [`<div>Fait à ${e(ville)}, le ${e(o.dateDocument)}</div>`, `<div class="fonction">${e(fonction)}</div>`];
    if (signature || cachet) {
      bloc.push(
        `<div class="images">${signature ? `<img class="img-sig" src="${signature}" alt="Signature">` : ''}${cachet ? `<img class="img-cachet" src="${cachet}" alt="Cachet">` : ''}</div>`,
        '<div class="importee">Signature importée</div>',
      );
    } else {
      bloc.push('<div class="attente">Signature et cachet</div>');
    }
    if (signataire) bloc.push(`<div class="signataire">${e(signataire)}</div>`);
    corps.push(`<div class="sign">${bloc.join('')}</div>`);
  }

  corps.push(`<div class="ftr"><span></span><span>${formatA4(o.orientation)} · Page 1 sur 1</span></div>`);

  return `<!DOCTYPE html><html lang="fr"><head><meta charset="utf-8"><title>${e(o.titre)}</title><style>${css}</style></head><body>${corps.join('')}</body></html>`;
}

export const MESSAGE_IMPRESSION_CADRE = "Aperçu d'impression A4 envoyé vers l'imprimante.";
export const MESSAGE_IMPRESSION_FENETRE = "Fenêtre d'impression ouverte.";

const STYLE_CADRE = 'position:fixed;right:0;bottom:0;width:0;height:0;border:0;visibility:hidden';

function imprimerFenetre(): void {
  try {
    window.print();
  } catch {
    // nothing more to try
  }
}

/**
 * Prints an HTML page through a hidden frame; the main window is printed when the frame cannot be
 * used. Always reports success.
 */
export function imprimerHtml(html: string, _titre?: string, _orientation?: string): ResultatOperation {
  try {
    const cadre = document.createElement('iframe');
    cadre.setAttribute('style', STYLE_CADRE);
    cadre.setAttribute('aria-hidden', 'true');
    cadre.setAttribute('data-testid', 'cadre-impression');
    document.body.appendChild(cadre);
    const doc = cadre.contentWindow?.document ?? cadre.contentDocument;
    if (!doc) {
      cadre.remove();
      imprimerFenetre();
      return { ok: true, message: MESSAGE_IMPRESSION_FENETRE };
    }
    doc.open();
    doc.write(html);
    doc.close();
    setTimeout(() => {
      try {
        cadre.contentWindow?.focus();
        cadre.contentWindow?.print();
      } catch {
        imprimerFenetre();
      }
      setTimeout(() => cadre.remove(), 3000);
    }, 180);
    return { ok: true, message: MESSAGE_IMPRESSION_CADRE };
  } catch {
    imprimerFenetre();
    return { ok: true, message: MESSAGE_IMPRESSION_FENETRE };
  }
}

/** Prints a document definition through its HTML print page. */
export async function imprimerDocument(o: OptionsDocument): Promise<ResultatOperation & { definition: OptionsDocument }> {
  const definition: OptionsDocument = { ...o, orientation: o.orientation === 'landscape' ? 'landscape' : 'portrait' };
  // The desktop prints the HTML page; the PDF only serves the phone's print path.
  const r = imprimerHtml(composerPagePrint(definition), definition.titre, definition.orientation);
  return { ...r, definition };
}

/** Saves a file for sharing, without opening it. */
export async function partagerFichier(nomFichier: string, typeMime: string, contenuBase64: string, _titre?: string): Promise<ResultatOperation & { chemin: string }> {
  const r = await enregistrerFichier(nomFichier, typeMime, contenuBase64, false);
  if (!r.ok) return { ok: false, message: r.message, chemin: '' };
  return { ok: true, message: 'Fichier prêt à partager : ' + (r.chemin || nomFichier), chemin: r.chemin || nomFichier };
}

