/// <reference types="node" />
// Training documents: the evaluation paper and answer key definitions, the certificate and diploma
// page, their print page, and real PDF files read back with poppler-utils.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { EDITEUR, questionsModule, titreCertificat, titreDiplome, type TitreOfficiel } from '../formation';
import { moduleParId } from '../modules';
import { structureEssai } from './documents.fixtures';
import { documentEvaluation, nomFichierEvaluation } from './evaluation';
import { genererPdfBase64, genererPdfTitreBase64 } from './pdf';
import { composerPageTitre, definitionTitreOfficiel, largeurBandeTitre } from './titre-officiel';

const dossier = mkdtempSync(join(tmpdir(), 'talmek-formation-pdf-'));
const artefacts = resolve(__dirname, '../../artefacts/formation');
afterAll(() => rmSync(dossier, { recursive: true, force: true }));

const m1 = moduleParId('module1')!;
const m4 = moduleParId('module4')!;
const s = structureEssai({ nomOrganisme: 'Taxi Plus' });
const maintenant = new Date(2027, 2, 5, 9, 30);

const outil = (cmd: string, ...args: string[]) => execFileSync(cmd, args, { encoding: 'utf8' });
/** The text of a PDF on one line; spaces before punctuation dropped (line ends lose them). */
const texteSimple = (chemin: string) => unifier(outil('pdftotext', chemin, '-'));
const unifier = (t: string) => t.replace(/\s+/g, ' ').replace(/ ([?!:;»)])/g, '$1');

function ecrire(nom: string, base64: string): string {
  const chemin = join(dossier, nom);
  writeFileSync(chemin, Buffer.from(base64, 'base64'));
  return chemin;
}

function rendrePng(chemin: string, nom: string): void {
  mkdirSync(artefacts, { recursive: true });
  execFileSync('pdftoppm', ['-png', '-r', '60', '-f', '1', '-l', '1', '-singlefile', chemin, join(artefacts, nom)]);
}

/** Images drawn on the pages: width × height of each, from pdfimages. */
function images(chemin: string): string[] {
  return outil('pdfimages', '-list', chemin)
    .split('\n')
    .slice(2)
    .filter((l) => l.trim() !== '')
    .map((l) => {
      const c = l.trim().split(/\s+/);
      return `${c[2]} ${c[3]}x${c[4]}`;
    });
}

describe('evaluation paper and answer key', () => {
  it('composes the paper: instructions, five questions with empty boxes, no signature', () => {
    const d = documentEvaluation('sujet', m1, 'portrait', { apprenant: 'Awa Diallo', note: null, structure: s, maintenant });
    expect(d).toMatchObject({
      titre: "Sujet d'évaluation officielle — " + m1.nom,
      sousTitre: 'TALMEK Flotix · Formation hors ligne certifiante',
      reference: 'SUJ-FXT-MODULE1',
      dateDocument: '05/03/2027',
      signable: false,
      entetes: [],
    });
    expect(d.sections![0]).toEqual({
      titre: "Consignes de l'évaluation (/20)",
      paragraphes: [
        `Apprenant : Awa Diallo · Module : ${m1.nom} (${m1.objetCentral}).`,
        'Cochez une seule réponse par question (5 questions × 4 points = 20 points, seuil de réussite : 14/20).',
      ],
      encadre: 'simple',
    });
    const q = questionsModule(m1);
    expect(d.sections!.slice(1)).toEqual(
      q.map((x, i) => ({ titre: `Question ${i + 1}/5 — ${x.enonce}`, paragraphes: [], points: x.options.map((o) => '[ ] ' + o) })),
    );
    expect(nomFichierEvaluation('sujet', m1)).toBe('sujet-module1-fxt.pdf');
  });

  it('composes the answer key: stored mark (14 without one), right answer, explanation, ticked box', () => {
    const d = documentEvaluation('corrige', m4, 'landscape', { apprenant: 'Awa', note: 16, structure: s, maintenant });
    expect(d).toMatchObject({ titre: "Corrigé officiel d'évaluation — " + m4.nom, reference: 'CORR-FXT-MODULE4', orientation: 'landscape' });
    expect(d.sections![0]!.titre).toBe('Rappel pédagogique & barème (/20)');
    expect(d.sections![0]!.paragraphes).toEqual([
      `Apprenant : Awa · Module évalué : ${m4.nom} (${m4.objetCentral}).`,
      'Note validée : 16/20 (seuil officiel : 14/20 — 4 points par bonne réponse).',
    ]);
    const q2 = questionsModule(m4)[1]!;
    expect(d.sections![2]).toEqual({
      titre: `Question 2/5 — ${q2.enonce}`,
      paragraphes: [`Bonne réponse : ${q2.options[1]}`, `Explication : ${q2.explication}`],
      points: ['[ ] Clé API distante', '[X] ' + q2.options[1], '[ ] Mot de passe serveur'],
      encadre: 'juridique',
    });
    const sansNote = documentEvaluation('corrige', m4, 'portrait', { apprenant: 'Awa', note: null, structure: s });
    expect(sansNote.sections![0]!.paragraphes[1]).toMatch(/^Note validée : 14\/20 /);
    expect(nomFichierEvaluation('corrige', m4)).toBe('corrige-module4-fxt.pdf');
  });
});

describe('certificate and diploma page', () => {
  it.each([
    ['portrait', 523, 387],
    ['landscape', 770, 570],
  ] as const)('%s: band of the usable width, 74 %% blue', (o, largeur, bleu) => {
    const d = definitionTitreOfficiel({ ...titreDiplome('A', maintenant), orientation: o }) as { content: { canvas?: { w: number }[] }[]; pageMargins: number[] };
    expect(largeurBandeTitre(o)).toBe(bleu);
    expect(d.content[0]!.canvas!.map((r) => r.w)).toEqual([bleu, largeur - bleu]);
    expect(d.pageMargins).toEqual([36, 32, 36, 40]);
  });

  it('print page: escaped texts, maker images, no details table and no footer', () => {
    const t: TitreOfficiel = { ...titreCertificat(m1, '<b>Awa</b> & "Co"', { ligne: { reference: 'CERT-FXT-MODULE1-0042' }, note: 16 }, maintenant), orientation: 'landscape' };
    const html = composerPageTitre(t);
    expect(html).toContain('@page{size:A4 landscape;margin:12mm}');
    expect(html).toContain('<title>CERTIFICAT OFFICIEL DE RÉUSSITE DE MODULE</title>');
    expect(html).toContain('&lt;b&gt;Awa&lt;/b&gt; &amp; &quot;Co&quot;');
    expect(html).not.toContain('<b>Awa</b>');
    expect(html).toContain(`, avec la note vérifiée de 16/20.</p>`);
    expect(html).toContain(`src="${EDITEUR.cachet}"`);
    expect(html).toContain('alt="Signature Manager TALMEK"');
    expect(html).toContain('Fait à Brazzaville, le 05/03/2027');
    expect(html).not.toContain('Application métier');
    expect(html).not.toContain('Page 1 sur 1');
  });
});

describe('rendered training PDFs', { timeout: 60_000 }, () => {
  it.each([
    ['portrait', '595.28 x 841.89'],
    ['landscape', '841.89 x 595.28'],
  ] as const)('certificate in %s: one A4 page, texts, Roboto embedded, logo, signature and stamp drawn', async (o, taille) => {
    const t: TitreOfficiel = {
      ...titreCertificat(m1, 'Awa Diallo', { ligne: { reference: 'CERT-FXT-MODULE1-4821', date_reussite: '01/03/2027', date_delivrance: '02/03/2027' }, note: 16 }),
      orientation: o,
    };
    const chemin = ecrire(`certificat-${o}.pdf`, (await genererPdfTitreBase64(t)).base64);
    const info = outil('pdfinfo', chemin);
    expect(info).toContain(`Page size:       ${taille} pts (A4)`);
    expect(info).toMatch(/Pages:\s+1\n/);
    expect(info).toContain('Title:           CERTIFICAT OFFICIEL DE RÉUSSITE DE MODULE');
    const texte = texteSimple(chemin);
    for (const attendu of [
      'TALMEK',
      EDITEUR.slogan,
      'WhatsApp officiel : ' + EDITEUR.numeroSupport,
      'Réf. : CERT-FXT-MODULE1-4821',
      'Réussite : 01/03/2027',
      'Délivré le : 02/03/2027',
      'CERTIFICAT OFFICIEL DE RÉUSSITE DE MODULE',
      'Décerné à',
      'Awa Diallo',
      '(seuil requis : 14/20).',
      'Application métier',
      'TALMEK Flotix (v2.1.0)',
      `${m1.nom} — Note 16/20`,
      '01/03/2027 / 02/03/2027',
      'Fait à Brazzaville, le 02/03/2027',
      'POUR TALMEK',
      'Le Manager',
      EDITEUR.nomManager,
      'Réf. CERT-FXT-MODULE1-4821 · Page 1 sur 1',
    ]) {
      expect(texte).toContain(unifier(attendu));
    }
    const polices = outil('pdffonts', chemin);
    for (const face of ['Roboto-Regular', 'Roboto-Medium', 'Roboto-Italic']) expect(polices).toMatch(new RegExp(`\\+${face}\\s+(CID )?TrueType.*yes`));
    // Logo, signature and stamp, each with its transparency mask.
    const im = images(chemin);
    for (const dim of ['292x147', '460x356', '440x442']) {
      expect(im).toContain(`image ${dim}`);
      expect(im).toContain(`smask ${dim}`);
    }
    rendrePng(chemin, `certificat-${o}`);
  });

  it('diploma: its title, wording, course row and reference', async () => {
    const t = titreDiplome('Awa Diallo', new Date(2027, 2, 5, 9, 30, 0, 987));
    const chemin = ecrire('diplome.pdf', (await genererPdfTitreBase64(t)).base64);
    expect(outil('pdfinfo', chemin)).toMatch(/Pages:\s+1\n/);
    const texte = texteSimple(chemin);
    expect(texte).toContain(unifier('DIPLÔME OFFICIEL TALMEK DE FIN DE FORMATION'));
    expect(texte).toContain(unifier("l'ensemble des 5 modules de la formation officielle à l'utilisation de l'application métier TALMEK Flotix (v2.1.0)."));
    expect(texte).toContain(unifier('Parcours validé Intégralité des 5 modules métier'));
    expect(texte).toContain(unifier(`Réf. : ${t.reference}`));
    expect(t.reference).toMatch(/^DIPL-FXT-\d{4}$/);
    expect(images(chemin).filter((l) => l.startsWith('image'))).toHaveLength(3);
    rendrePng(chemin, 'diplome-portrait');
  });

  it.each([['sujet'], ['corrige']] as const)('%s paper: A4 pages, title, questions, ticked boxes only on the key', async (nature) => {
    const d = documentEvaluation(nature, m1, 'portrait', { apprenant: 'Awa Diallo', note: 16, structure: s, maintenant });
    const chemin = ecrire(nomFichierEvaluation(nature, m1), (await genererPdfBase64(d)).base64);
    const info = outil('pdfinfo', chemin);
    expect(info).toContain('Page size:       595.28 x 841.89 pts (A4)');
    const texte = texteSimple(chemin);
    expect(texte).toContain(unifier((nature === 'sujet' ? "SUJET D'ÉVALUATION OFFICIELLE — " : "CORRIGÉ OFFICIEL D'ÉVALUATION — ") + m1.nom.toUpperCase()));
    expect(texte).toContain(unifier('TALMEK Flotix · Formation hors ligne certifiante'));
    expect(texte).toContain(unifier(`Réf. : ${nature === 'sujet' ? 'SUJ' : 'CORR'}-FXT-MODULE1`));
    for (const [i, q] of questionsModule(m1).entries()) expect(texte).toContain(unifier(`Question ${i + 1}/5 — ${q.enonce}`));
    if (nature === 'sujet') {
      expect(texte).not.toContain('[X]');
      expect(texte).not.toContain('Bonne réponse');
    } else {
      expect(texte.match(/\[X\]/g)).toHaveLength(5);
      expect(texte).toContain(unifier('Note validée : 16/20'));
    }
    expect(texte).not.toContain('Signature et cachet');
    expect(outil('pdffonts', chemin)).toMatch(/\+Roboto-Regular\s+(CID )?TrueType.*yes/);
    rendrePng(chemin, `${nature}-module1-portrait`);
  });
});
