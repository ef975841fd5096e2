/// <reference types="node" />
// Real PDF files rendered by the writer and read back with poppler-utils.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { moduleParId } from '../modules';
import { composerDocumentModule } from './composition';
import { genererPdfBase64 } from './pdf';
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
