import { afterEach, describe, expect, it, vi } from 'vitest';

vi.mock('../bridge/fichiers', () => ({
  enregistrerFichier: vi.fn(async (nom: string) => ({ ok: true, chemin: '/docs/' + nom, message: 'Fichier enregistré dans : /docs/' + nom })),
}));

import { enregistrerFichier } from '../bridge/fichiers';
import { moduleParId } from '../modules';
import { composerDocumentModule } from './composition';
import { composerPagePrint, imprimerHtml, partagerFichier, MESSAGE_IMPRESSION_FENETRE } from './impression';
import { exporterPdfModule, imprimerDocumentModule } from './operations';
import { structureEssai, versements } from './documents.fixtures';
import { changerDensite, miseEnPageParDefaut, modifierCellule } from './page';

const m3 = moduleParId('module3')!;
const enregistrer = vi.mocked(enregistrerFichier);

afterEach(() => {
  document.body.innerHTML = '';
  vi.restoreAllMocks();
});

function espionImpression() {
  const f = vi.fn();
  Object.defineProperty(window, 'print', { value: f, configurable: true, writable: true });
  return f;
}

function parse(html: string): Document {
  return new DOMParser().parseFromString(html, 'text/html');
}

describe('print page', () => {
  it('40-row statement: one page, repeated header group, totals row, footer once, cell styles', () => {
    const mep = changerDensite(modifierCellule(miseEnPageParDefaut(), 'v0001-abcdef', 'statut', { h: 'left', v: 'bottom', pad: 'confort' }), 'compact');
    const d = composerDocumentModule(m3, versements(40), 'État <test>', 'landscape', 'liste', true, structureEssai(), mep);
    const html = composerPagePrint(d);
    expect(html).toContain('@page{size:A4 landscape;margin:10mm}');
    expect(html).toContain('thead{display:table-header-group}');
    const doc = parse(html);
    expect(doc.documentElement.lang).toBe('fr');
    expect(doc.title).toBe('État <test>');
    expect(doc.querySelector('h1')!.textContent).toBe('État <test>');
    expect(html).toContain('État &lt;test&gt;');
    expect(doc.querySelectorAll('thead th')).toHaveLength(9);
    expect(doc.querySelectorAll('tbody tr')).toHaveLength(41);
    expect(doc.querySelector('tr.tot td')!.textContent).toBe('TOTAL (40)');
    const iStatut = m3.colonnes.indexOf('statut');
    const td = doc.querySelectorAll('tbody tr')[0].querySelectorAll('td')[iStatut] as HTMLElement;
    expect(td.getAttribute('style')).toBe('text-align:left;vertical-align:bottom;padding:14px 16px');
    const autre = doc.querySelectorAll('tbody tr')[1].querySelectorAll('td')[iStatut] as HTMLElement;
    expect(autre.getAttribute('style')).toBe('text-align:center;vertical-align:middle;padding:6px 9px');
    expect(doc.querySelectorAll('.ftr')).toHaveLength(1);
    expect(doc.querySelector('.ftr')!.textContent).toBe('A4 Paysage · Page 1 sur 1');
    expect(doc.querySelector('.sign .attente')!.textContent).toBe('Signature et cachet');
  });

  it('record sheet: boxes with classes, amount in words, portrait page', () => {
    const [f] = versements(1);
    const d = composerDocumentModule(m3, [{ ...f, montant_verse: 32500, motif_ajustement: 'x' }], m3.objetCentral, 'portrait', 'fiche', true, structureEssai());
    const html = composerPagePrint(d);
    expect(html).toContain('@page{size:A4 portrait;margin:12mm}');
    const doc = parse(html);
    expect(doc.querySelectorAll('.fbox')).toHaveLength(m3.champs.length);
    expect(doc.querySelectorAll('.fbox.full').length).toBeGreaterThan(0);
    expect(doc.querySelectorAll('.fbox.amt').length).toBeGreaterThan(0);
    expect(doc.querySelector('.somme-box')!.textContent).toBe('Arrêté le présent document à la somme de : Trente-deux mille cinq cents francs CFA.');
    expect(doc.querySelector('table')).toBeNull();
  });
});

describe('print path and sharing', () => {
  // The frame itself is exercised in Chromium (end-to-end); this DOM has no frame documents.
  it('prints the main window when the frame has no document', () => {
    const impression = espionImpression();
    expect(imprimerHtml('<p>x</p>')).toEqual({ ok: true, message: MESSAGE_IMPRESSION_FENETRE });
    expect(impression).toHaveBeenCalledOnce();
    expect(document.querySelector('iframe')).toBeNull();
  });

  it('sharing saves without opening and reports the path', async () => {
    enregistrer.mockClear();
    expect(await partagerFichier('module3-landscape.pdf', 'application/pdf', 'AA==', 't')).toMatchObject({
      ok: true,
      message: 'Fichier prêt à partager : /docs/module3-landscape.pdf',
    });
    expect(enregistrer).toHaveBeenCalledWith('module3-landscape.pdf', 'application/pdf', 'AA==', false);
    enregistrer.mockResolvedValueOnce({ ok: false, chemin: '', message: 'Échec' });
    expect(await partagerFichier('a.pdf', 'application/pdf', 'AA==')).toMatchObject({ ok: false, message: 'Échec' });
  });
});

describe('module document operations', { timeout: 30_000 }, () => {
  it('export: file name, open-after flag and message with the orientation label', async () => {
    enregistrer.mockClear();
    const r = await exporterPdfModule(m3, versements(2), 'État', 'landscape', 'liste', false);
    expect(r.ok).toBe(true);
    const [nom, type, contenu, ouvrir] = enregistrer.mock.calls[0];
    expect(nom).toMatch(/^module3-landscape-\d{13}\.pdf$/);
    expect([type, ouvrir]).toEqual(['application/pdf', false]);
    expect(atob(contenu).startsWith('%PDF-')).toBe(true);
    expect(r.message).toBe(`Fichier enregistré dans : /docs/${nom} (Paysage (A4 horizontal))`);
    await exporterPdfModule(m3, [], 'Fiche vierge', 'portrait', 'vierge', true);
    expect(enregistrer.mock.calls[1][0]).toMatch(/^fiche-vierge-module3-portrait-\d+\.pdf$/);
    expect(enregistrer.mock.calls[1][3]).toBe(true);
    enregistrer.mockRejectedValueOnce(new Error('disque plein'));
    expect((await exporterPdfModule(m3, versements(1), 'x', 'portrait', 'fiche', false)).message).toBe('Erreur export PDF : disque plein');
  });

  it('print: message with the orientation label', async () => {
    espionImpression();
    const r = await imprimerDocumentModule(m3, versements(1), 'x', 'portrait', 'fiche');
    expect(r).toEqual({ ok: true, message: `${MESSAGE_IMPRESSION_FENETRE} (Portrait (A4 vertical))` });
  });
});
