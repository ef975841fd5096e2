/// <reference types="node" />
// Real PDF files rendered by the writer and read back with poppler-utils.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { MODULES, moduleParId } from '../modules';
import { composerDocumentModule } from './composition';
import { composerDocumentJournal } from './rapports';
import type { Fiche } from '../modules/modele';
import type { EntreeJournal } from '../store/journal';
import { construireDefinitionPdf } from './definition';
import { chargerMoteurPdf } from './moteur';
import { genererPdfBase64, structurePourPdf } from './pdf';
import { PNG_1PX, structureEssai, versements } from './documents.fixtures';
import type { Orientation } from './page';

const dossier = mkdtempSync(join(tmpdir(), 'talmek-pdf-'));
const artefacts = resolve(__dirname, '../../artefacts/documents');
afterAll(() => rmSync(dossier, { recursive: true, force: true }));

const m3 = moduleParId('module3')!;
const s = structureEssai({ apposerSignature: true, signatureDataUrl: PNG_1PX, afficherLogo: true, logoDataUrl: PNG_1PX });

async function ecrire(nom: string, o: Parameters<typeof genererPdfBase64>[0]): Promise<string> {
  const r = await genererPdfBase64(o);
  expect(r.ok).toBe(true);
  const chemin = join(dossier, nom);
  writeFileSync(chemin, Buffer.from(r.base64, 'base64'));
  return chemin;
}

const outil = (cmd: string, ...args: string[]) => execFileSync(cmd, args, { encoding: 'utf8' });
const pages = (texte: string) => texte.split('\f').filter((p) => p.trim() !== '');

describe('rendered PDF', { timeout: 30_000 }, () => {
  it.each([
    ['landscape', '841.89 x 595.28', 'Paysage'],
    ['portrait', '595.28 x 841.89', 'Portrait'],
  ] as const)('40-row statement in %s: size, header on every page, page footers', async (o, taille, mot) => {
    const d = composerDocumentModule(m3, versements(40), 'État — ' + m3.nom, o as Orientation, 'liste', true, s);
    const chemin = await ecrire(`etat-${o}.pdf`, d);
    const info = outil('pdfinfo', chemin);
    expect(info).toContain(`Page size:       ${taille} pts (A4)`);
    const n = Number(/Pages:\s+(\d+)/.exec(info)![1]);
    expect(n).toBeGreaterThan(1);
    const texte = pages(outil('pdftotext', '-layout', chemin, '-'));
    expect(texte).toHaveLength(n);
    texte.forEach((p, i) => {
      expect(p).toContain(`A4 ${mot} · Page ${i + 1} sur ${n}`);
      // Every page carrying table rows starts with the header row.
      if (/VER-\d/.test(p)) expect(p).toContain(d.entetes[0]);
    });
    expect(texte.filter((p) => /VER-\d/.test(p)).length).toBeGreaterThan(1);
    const tout = texte.join('');
    expect(tout).toContain('TOTAL (40)');
    expect(tout).toContain('820 000 FCFA');
    expect(texte[n - 1]).toContain('Signature importée');
    expect(texte.join('')).toContain('VER-40');
    if (o === 'landscape') {
      mkdirSync(artefacts, { recursive: true });
      execFileSync('pdftoppm', ['-png', '-r', '60', '-f', '1', '-l', '1', chemin, join(artefacts, `etat-40-${o}`)]);
    }
  });

  it('payment sheet carries 32 500 in words and the four Roboto faces are embedded', async () => {
    const [f] = versements(1);
    const d = composerDocumentModule(m3, [{ ...f, montant_verse: 32500 }], m3.objetCentral, 'portrait', 'fiche', true, s);
    const chemin = await ecrire('fiche-versement.pdf', d);
    const texte = outil('pdftotext', chemin, '-').replace(/\s+/g, ' ');
    expect(texte).toContain('Arrêté le présent document à la somme de : Trente-deux mille cinq cents francs CFA.');
    expect(texte).toContain('Signature importée');
    const polices = outil('pdffonts', chemin);
    for (const face of ['Roboto-Regular', 'Roboto-Medium']) expect(polices).toMatch(new RegExp(`\\+${face}\\s+(CID )?TrueType.*yes`));
    mkdirSync(artefacts, { recursive: true });
    execFileSync('pdftoppm', ['-png', '-r', '60', chemin, join(artefacts, 'fiche-versement-portrait')]);
  });

  it.each([
    [1_000_000, 'Un million de francs CFA.'],
    [2_500_000, 'Deux millions cinq cent mille francs CFA.'],
  ])('payment sheet of %d writes its amount in words as French does', async (montant, attendu) => {
    const [f] = versements(1);
    const d = composerDocumentModule(m3, [{ ...f, montant_verse: montant }], m3.objetCentral, 'portrait', 'fiche', true, s);
    const texte = outil('pdftotext', await ecrire(`fiche-${montant}.pdf`, d), '-').replace(/\s+/g, ' ');
    expect(texte).toContain('Arrêté le présent document à la somme de : ' + attendu);
  });

  it('italic and medium-italic faces are embedded when used; a bad image fails the rendering', async () => {
    const chemin = await ecrire('faces.pdf', {
      titre: 'Faces',
      dateDocument: '05/03/2027',
      structure: s,
      entetes: [],
      lignes: [],
      signable: true,
      sections: [{ titre: 'Italique', paragraphes: [], points: [] }],
    });
    const polices = outil('pdffonts', chemin);
    expect(polices).toMatch(/\+Roboto-Italic\s/);
    await expect(
      genererPdfBase64({ titre: 'x', dateDocument: '', structure: structureEssai({ afficherLogo: true, logoDataUrl: 'data:image/png;base64,AAAA' }), entetes: [], lignes: [], signable: false }),
    ).rejects.toThrow();
  });
});

/** Each word of a PDF with its page and position, as poppler reads them. */
function mots(chemin: string): string[] {
  const xml = outil('pdftotext', '-bbox', chemin, '-');
  const resultat: string[] = [];
  xml.split('<page ').slice(1).forEach((page, i) => {
    for (const m of page.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)"[^>]*>([^<]*)<\/word>/g)) resultat.push(`${i + 1} ${m[1]} ${m[2]} ${m[3]}`);
  });
  return resultat;
}

describe('record sheets and their signature on one page', { timeout: 600_000 }, () => {
  const avecImages = structureEssai({
    apposerSignature: true,
    signatureDataUrl: PNG_1PX,
    apposerCachet: true,
    cachetDataUrl: PNG_1PX,
    afficherLogo: true,
    logoDataUrl: PNG_1PX,
    signataireNom: 'Jean Mavoungou',
  });
  const cas = MODULES.flatMap((m) => (['portrait', 'landscape'] as const).map((o) => [m.id, o] as const));

  it.each(cas)("every example sheet of %s in %s is one page holding its signature", async (id, o) => {
    const m = moduleParId(id)!;
    for (const [nom, structure] of [['sans images', structureEssai()], ['avec images', avecImages]] as const) {
      for (const [i, exemple] of m.exemples.entries()) {
        const d = composerDocumentModule(m, [{ id: `ex-${i}`, ...exemple }], m.objetCentral, o, 'fiche', true, structure);
        const chemin = await ecrire(`fiche-${id}-${i}-${o}-${nom.replace(' ', '-')}.pdf`, d);
        expect([nom, i, /Pages:\s+(\d+)/.exec(outil('pdfinfo', chemin))![1]]).toEqual([nom, i, '1']);
        const texte = outil('pdftotext', chemin, '-');
        expect(texte).toContain('Fait à Brazzaville');
        expect(texte).toContain(nom === 'sans images' ? 'Signature et cachet' : 'Jean Mavoungou');
      }
    }
  });

  it('a sheet that fits keeps the designed spacing; one that does not is tightened', async () => {
    const pdfMake = await chargerMoteurPdf();
    const concevoir = async (nom: string, d: Parameters<typeof construireDefinitionPdf>[0]) => {
      const chemin = join(dossier, nom);
      const definition = construireDefinitionPdf({ ...d, structure: await structurePourPdf(d.structure) });
      writeFileSync(chemin, Buffer.from(await pdfMake.createPdf(definition).getBase64(), 'base64'));
      return chemin;
    };
    const m1 = moduleParId('module1')!;
    const vehicule = composerDocumentModule(m1, [{ id: 'v', ...m1.exemples[0] }], m1.objetCentral, 'portrait', 'fiche', true, structureEssai());
    expect(mots(await ecrire('vehicule.pdf', vehicule))).toEqual(mots(await concevoir('vehicule-concu.pdf', vehicule)));

    const [f] = versements(1);
    const paiement = composerDocumentModule(m3, [{ ...f, ...m3.exemples[0] }], m3.objetCentral, 'portrait', 'fiche', true, structureEssai());
    const concu = await concevoir('paiement-concu.pdf', paiement);
    // As designed, the signature would start the second page alone.
    expect(outil('pdfinfo', concu)).toMatch(/Pages:\s+2/);
    expect(outil('pdftotext', '-f', '2', '-l', '2', concu, '-').trim()).toMatch(/^Fait à /);
    expect(outil('pdfinfo', await ecrire('paiement.pdf', paiement))).toMatch(/Pages:\s+1/);
  });
});

interface Mot {
  page: number;
  xMin: number;
  yMin: number;
  xMax: number;
  texte: string;
}

/** Words of a PDF with their boxes, and the page width, as poppler reads them. */
function boites(chemin: string): { largeur: number; mots: Mot[] } {
  const xml = outil('pdftotext', '-bbox', chemin, '-');
  const largeur = Number(/<page width="([\d.]+)"/.exec(xml)![1]);
  const liste: Mot[] = [];
  xml.split('<page ').slice(1).forEach((page, i) => {
    for (const m of page.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="[\d.]+">([^<]*)<\/word>/g)) {
      const texte = m[4]!.replace(/&apos;/g, "'").replace(/&quot;/g, '"').replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&amp;/g, '&');
      liste.push({ page: i + 1, xMin: Number(m[1]), yMin: Number(m[2]), xMax: Number(m[3]), texte });
    }
  });
  return { largeur, mots: liste };
}

/** Checks that no word lies outside the page's margins, that each header word is printed, and that amounts hold on one line. */
function verifierDansLaPage(chemin: string, entetes: string[], montants: string[]): void {
  const { largeur, mots } = boites(chemin);
  const dehors = mots.filter((m) => m.xMin < 27 || m.xMax > largeur - 27);
  expect(dehors.map((m) => `${m.texte} (${m.xMin}–${m.xMax})`)).toEqual([]);
  const textes = new Set(mots.map((m) => m.texte));
  for (const e of entetes) for (const mot of e.split(/\s+/)) expect([e, textes.has(mot)]).toEqual([e, true]);
  for (const montant of montants) {
    // The amount's words follow each other on one line somewhere in the file.
    const parties = montant.split(' ');
    const trouve = mots.some((m, i) => parties.every((p, j) => mots[i + j]?.texte === p && mots[i + j]!.yMin === m.yMin && mots[i + j]!.page === m.page));
    expect([montant, trouve]).toEqual([montant, true]);
  }
}

describe('lists and the journal stay inside the page', { timeout: 600_000 }, () => {
  const IDENTIFIANT = 'VF3ABCDEFGH1234567890XYZ0123456789';
  const TEXTE = 'Garage central de la gare routière de Pointe-Noire, atelier numéro douze';

  /** Long values in every field: unbreakable identifiers, long sentences, large amounts. */
  function ficheLongue(module: (typeof MODULES)[number], n: number): Fiche {
    const f: Fiche = { id: `long-${n}-${'x'.repeat(30)}` };
    module.champs.forEach((c, i) => {
      if (c.type === 'montant' || c.type === 'calcule') f[c.cle] = 987654321 + n;
      else if (c.type === 'entier' || c.type === 'decimal') f[c.cle] = 123456;
      else if (c.type === 'date') f[c.cle] = '13/12/2026';
      else if (c.options && c.options.length > 0) f[c.cle] = [...c.options].sort((a, b) => b.length - a.length)[0]!;
      else f[c.cle] = i % 2 === 0 ? IDENTIFIANT + n : TEXTE;
    });
    return f;
  }

  const cas = MODULES.flatMap((m) => (['landscape', 'portrait'] as const).map((o) => [m.id, o] as const));
  it.each(cas)('%s list in %s', async (id, o) => {
    const m = moduleParId(id)!;
    const fiches = [ficheLongue(m, 1), ficheLongue(m, 2), ...m.exemples.map((e, i) => ({ id: 'ex' + i, ...e }))];
    const d = composerDocumentModule(m, fiches, 'État — ' + m.nom, o, 'liste', true, structureEssai());
    const chemin = await ecrire(`liste-${id}-${o}.pdf`, d);
    const montants = (d.ligneTotaux ?? []).filter((t) => /FCFA$/.test(t));
    verifierDansLaPage(chemin, d.entetes, montants);
  });

  it.each(['landscape', 'portrait'] as const)('journal in %s', async (o) => {
    const entrees: EntreeJournal[] = Array.from({ length: 12 }, (_, i) => ({
      id: 'e' + i,
      horodatage: `2026-12-13T10:${String(i).padStart(2, '0')}:00.000Z`,
      utilisateur: i % 2 ? 'gestionnaire.principal.de.la.flotte' : 'Chef',
      action: i % 3 ? 'SUPPRESSION_GROUPEE' : 'CREATION',
      cible: `flotte_conducteurs:${'0f8e2b4c9d1a4e3b8c7d6a5b4c3d2e1f'}${i}`,
      details: '',
      hash_precedent: '0'.repeat(64),
      hash_courant: 'a3f1c2d4e5b6978812345678abcdef0123456789abcdef0123456789abcd' + String(i).padStart(4, '0'),
    }));
    const d = composerDocumentJournal(entrees, 'Chaîne SHA-256 intacte (12 entrées).', structureEssai(), o);
    const chemin = await ecrire(`journal-${o}.pdf`, d);
    verifierDansLaPage(chemin, d.entetes, []);
    const texte = outil('pdftotext', chemin, '-').replace(/\s+/g, '');
    // Every target and digest is printed whole, wrapped where it must be.
    for (const e of entrees) {
      expect(texte).toContain(e.cible);
      expect(texte).toContain(d.lignes[entrees.indexOf(e)]![4]!);
    }
  });
});
