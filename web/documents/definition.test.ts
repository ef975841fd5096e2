import { describe, expect, it } from 'vitest';
import { MODULES, moduleParId } from '../modules';
import { composerDocumentModule, exigeSommeEnLettres, ficheVierge } from './composition';
import { construireDefinitionPdf, espaceVertical, largeurBandeBleue, rangerBoites, type OptionsDocument, type PaireFiche } from './definition';
import { changerDensite, miseEnPageParDefaut, modifierCellule, modifierColonne } from './page';
import { PNG_1PX, structureEssai, versements } from './documents.fixtures';

const base = (o: Partial<OptionsDocument> = {}): OptionsDocument => ({
  titre: 'Essai',
  dateDocument: '05/03/2027',
  structure: structureEssai(),
  entetes: [],
  lignes: [],
  signable: false,
  ...o,
});

type N = Record<string, any>;
const contenu = (o: OptionsDocument) => (construireDefinitionPdf(o) as N).content as N[];
const paire = (n: number, pleine = false): PaireFiche => ({ libelle: `L${n}`, valeur: `V${n}`, pleineLargeur: pleine });

describe('page description', () => {
  it.each([
    ['landscape', 582, 786, 8.5],
    ['portrait', 399, 539, 9],
  ] as const)('%s: band %i of %i, body size', (o, bleu, L, taille) => {
    expect(largeurBandeBleue(o)).toBe(bleu);
    const d = construireDefinitionPdf(base({ orientation: o })) as N;
    expect(d.pageOrientation).toBe(o);
    expect(d.pageMargins).toEqual([28, 28, 28, 42]);
    expect(d.defaultStyle).toMatchObject({ font: 'Roboto', fontSize: taille });
    expect(d.content[0].canvas.map((r: N) => [r.x, r.w])).toEqual([[0, bleu], [bleu, L - bleu]]);
    expect(d.footer(2, 5).columns[1].text).toBe(`A4 ${o === 'landscape' ? 'Paysage' : 'Portrait'} · Page 2 sur 5`);
  });

  it('a bare definition gives the header, title and footer only', () => {
    const c = contenu(base());
    expect(c).toHaveLength(4);
    expect(c[3]).toMatchObject({ text: 'ESSAI', margin: [0, 0, 0, 12] });
  });

  it('logo only when asked and present; reference line only when given', () => {
    const sans = contenu(base({ structure: structureEssai({ afficherLogo: true }) }));
    expect(sans[1].columns[1].stack).toEqual([]);
    const avec = contenu(base({ reference: 'R-1', structure: structureEssai({ afficherLogo: true, logoDataUrl: PNG_1PX }) }));
    expect(avec[1].columns[1].stack[0]).toMatchObject({ image: PNG_1PX, fit: [96, 54] });
    expect(avec[1].columns[2].stack.map((l: N) => l.text)).toEqual(['République du Congo\nDevise : FCFA (XAF)', 'Réf. : R-1', 'Date : 05/03/2027']);
    expect(avec[1].columns[0].stack.map((l: N) => l.text)).toEqual(['Transports Test', 'Direction']);
  });

  it('boxes: seven pairs in portrait give four rows padded to two', () => {
    const rangees = rangerBoites([1, 2, 3, 4, 5, 6, 7].map((n) => paire(n)), 2);
    expect(rangees.map((r) => ('pleine' in r ? 'P' : r.boites.map((b) => (b ? b.libelle : '-')).join(',')))).toEqual(['L1,L2', 'L3,L4', 'L5,L6', 'L7,-']);
    const avecPleine = rangerBoites([paire(1), paire(2), paire(3), paire(9, true), paire(4), paire(5)], 2);
    expect(avecPleine.map((r) => ('pleine' in r ? 'P' : r.boites.length))).toEqual([2, 1, 'P', 2]);
    const c = contenu(base({ orientation: 'landscape', pairesFiche: [1, 2, 3, 4].map((n) => ({ ...paire(n), estMontant: n === 1 })) }));
    expect(c[4].columns).toHaveLength(3);
    expect(c[5].columns).toHaveLength(3);
    expect(c[4].columns[0].table.body[0][0]).toMatchObject({ fillColor: '#EEF2FF' });
    expect(c[4].columns[0].table.body[0][0].stack[1]).toMatchObject({ bold: true, color: '#1D3F91', alignment: 'right' });
  });

  it('table: header repeated, unsplit rows, odd-row fill, resolved alignments, vertical spacing, totals', () => {
    const o = base({
      orientation: 'portrait',
      entetes: ['A', 'B'],
      lignes: [['1', '2'], ['3', '4'], ['5', '6']],
      ligneTotaux: ['TOTAL (3)', '12'],
      alignements: ['left', 'right'],
      alignementsEntetes: [{ h: 'center' }, {}],
      alignementsCellules: [[{ v: 'top', pad: 'compact' }, {}], [{ h: 'center', v: 'bottom' }, {}], [{ v: 'middle', pad: 'confort' }, {}]],
      densiteTableau: 'confort',
    });
    const t = contenu(o)[4];
    expect(t.table).toMatchObject({ headerRows: 1, dontBreakRows: true, widths: ['*', '*'] });
    expect(t.fontSize).toBe(9);
    const [entete, l1, l2, l3, tot] = t.table.body as N[][];
    expect(entete.map((c) => c.alignment)).toEqual(['center', 'right']);
    expect([l1[0].margin, l2[0].margin, l3[0].margin, l1[1].margin]).toEqual([[0, 0, 0, 3], [0, 5, 0, 0], [0, 4, 0, 4], undefined]);
    expect([l1[0].fillColor, l2[0].fillColor, l3[0].fillColor]).toEqual([undefined, '#F8FAFC', undefined]);
    expect(l2.map((c) => c.alignment)).toEqual(['center', 'right']);
    expect(tot).toMatchObject([{ bold: true, fillColor: '#E4E7EC', alignment: 'left' }, { alignment: 'right' }]);
    expect(t.layout.paddingLeft()).toBe(7);
    expect(t.layout.paddingTop()).toBe(7.2);
    const n = { table: t.table };
    expect([0, 1, 2, 4, 5].map((i) => t.layout.hLineWidth(i, n))).toEqual([0.9, 0.9, 0.65, 0.65, 0.9]);
    expect([0, 1, 5].map((i) => t.layout.hLineColor(i, n))).toEqual(['#64748B', '#94A3B8', '#64748B']);
    expect(espaceVertical(undefined, undefined)).toEqual([0, 0]);
  });

  it.each([
    ['landscape', 8, 8],
    ['landscape', 7, 8.5],
    ['portrait', 6, 8.2],
    ['portrait', 5, 9],
  ] as const)('table font %s with %i columns is %f', (o, n, taille) => {
    const t = contenu(base({ orientation: o, entetes: Array(n).fill('x'), lignes: [] }))[4];
    expect(t.fontSize).toBe(taille);
  });

  it('signature block: placeholder, defaults and images', () => {
    const vide = structureEssai({ villeSignature: '', signataireFonction: '', apposerSignature: true });
    const c = contenu(base({ signable: true, structure: vide }));
    const bloc = c[c.length - 1];
    expect(bloc.unbreakable).toBe(true);
    expect(bloc.columns[1].width).toBe(240);
    expect(bloc.columns[1].stack.map((n: N) => n.text)).toEqual(['Fait à ________, le 05/03/2027', 'Le Responsable', 'Signature et cachet']);
    const images = structureEssai({ apposerSignature: true, signatureDataUrl: PNG_1PX, apposerCachet: true, cachetDataUrl: PNG_1PX, signataireTitre: 'M.', signataireNom: 'Mabiala' });
    const pile = contenu(base({ signable: true, structure: images })).at(-1)!.columns[1].stack as N[];
    expect(pile[2].columns.filter((col: N) => col.image).map((col: N) => col.fit)).toEqual([[105, 64], [72, 72]]);
    expect(pile.slice(3).map((n) => n.text)).toEqual(['Signature importée', 'M. Mabiala']);
  });

  it('amount in words box and sections', () => {
    const c = contenu(
      base({
        mentionSommeEnLettres: 'Mille francs CFA',
        sections: [{ titre: 'S', paragraphes: ['p'], points: ['a'], encadre: 'juridique' }, { titre: 'T', paragraphes: [] }],
      }),
    );
    expect(c[4].table.body[0][0].stack[0].text).toBe('S');
    expect(c[4].layout.hLineColor()).toBe('#E8A808');
    expect(c[5].stack[0].text).toBe('T');
    expect(c[6].table.body[0][0].text.map((t: N) => t.text)).toEqual(['Arrêté le présent document à la somme de : ', 'Mille francs CFA.']);
  });
});

describe('module documents', () => {
  const m3 = moduleParId('module3')!;
  const s = structureEssai();

  it('amount-in-words rule on the five modules', () => {
    expect(MODULES.map((m) => exigeSommeEnLettres(m.objetCentral, m.table))).toEqual([false, true, true, false, true]);
  });

  it('payment sheet: pairs, reference, subtitle and amount in words present or absent', () => {
    const [f] = versements(1);
    const d = composerDocumentModule(m3, [{ ...f, montant_verse: 32500 }], m3.objetCentral, 'portrait', 'fiche', true, s);
    expect(d.pairesFiche).toHaveLength(m3.champs.length);
    expect(d.mentionSommeEnLettres).toBe('Trente-deux mille cinq cents francs CFA');
    expect(d.reference).toBe('VER-1');
    expect(d.sousTitre).toBe(`${m3.nom} — Document officiel Portrait (A4 vertical)`);
    expect(d.pairesFiche!.find((p) => p.valeur === '32 500 FCFA')?.estMontant).toBe(true);
    const zero = Object.fromEntries(Object.entries(f).map(([k, v]) => [k, typeof v === 'number' ? 0 : v]));
    expect(composerDocumentModule(m3, [zero], m3.objetCentral, 'portrait', 'fiche', true, s).mentionSommeEnLettres).toBeUndefined();
    const m1 = moduleParId('module1')!;
    const vehicule = composerDocumentModule(m1, [{ id: 'abcdef123456', valeur_acquisition: 900000 }], m1.objetCentral, 'portrait', 'fiche', true, s);
    expect(vehicule.mentionSommeEnLettres).toBeUndefined();
    expect(vehicule.reference).toBe('abcdef12');
  });

  it('statement: columns, resolved alignments, totals row', () => {
    let mep = modifierColonne(miseEnPageParDefaut(), 'immatriculation', { h: 'right' });
    mep = modifierCellule(mep, 'v0002-abcdef', 'immatriculation', { h: 'center', v: 'top' });
    mep = changerDensite(mep, 'compact');
    const fiches = versements(3);
    const d = composerDocumentModule(m3, fiches, 'État — ' + m3.nom, 'landscape', 'liste', true, s, mep);
    expect(d.entetes).toHaveLength(9);
    const iImmat = m3.colonnes.indexOf('immatriculation');
    expect(d.alignementsEntetes![iImmat].h).toBe('right');
    expect(d.alignementsCellules![1][iImmat]).toEqual({ h: 'center', v: 'top', pad: 'compact' });
    expect(d.alignementsCellules![0][iImmat].h).toBe('right');
    expect(d.densiteTableau).toBe('compact');
    expect(d.ligneTotaux![0]).toBe('TOTAL (3)');
    expect(d.ligneTotaux![m3.colonnes.indexOf('montant_verse')]).toBe('6 000 FCFA');
    expect(d.ligneTotaux![m3.colonnes.indexOf('statut')]).toBe('');
    expect(d.reference).toBeUndefined();
    expect(composerDocumentModule(m3, fiches.slice(0, 1), 't', 'portrait', 'liste', true, s).reference).toBe('VER-1');
  });

  it('a selection whose first column is an amount shows the count there', () => {
    const m = { ...m3, colonnes: ['montant_verse', 'statut'] };
    const d = composerDocumentModule(m, versements(2), 'x', 'portrait', 'fiche', true, s);
    expect(d.ligneTotaux).toEqual(['TOTAL (2)', '']);
  });

  it.each([
    ['portrait', 5, 12],
    ['landscape', 8, 10],
  ] as const)('blank form in %s: %i fields, %i rows', (o, champs, lignes) => {
    for (const m of MODULES) {
      const d = ficheVierge(m, s, o);
      expect(d.entetes).toHaveLength(champs + 3);
      expect(d.entetes[0]).toBe('Repère');
      expect(d.entetes.slice(-2)).toEqual(['Reporté', 'Réf. app']);
      expect(d.lignes).toHaveLength(lignes);
      expect(d.lignes[lignes - 1]).toEqual([String(lignes), ...Array(champs).fill(''), '[ ]', '']);
      expect(d).toMatchObject({ titre: 'Fiche de saisie vierge — ' + m.nom, signable: false });
      expect(d.reference).toBeUndefined();
    }
  });
});
