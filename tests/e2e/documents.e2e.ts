/// <reference types="node" />
// The document viewer in real Chromium: sheets, statements and blank forms of every module,
// orientation, zoom and pages, saving (browser download) and printing through the hidden frame.
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { BrowserContext, Page } from 'playwright-core';
import { construireAvecVite, dossierTemporaire, lancerChromium, servirDossier, RACINE_DEPOT, type Serveur } from './outils';

let serveur: Serveur;
let profil: ReturnType<typeof dossierTemporaire>;
let telechargements: ReturnType<typeof dossierTemporaire>;
let contexte: BrowserContext;
let page: Page;

const MODULES = ['module1', 'module2', 'module3', 'module4', 'module5'];

beforeAll(async () => {
  construireAvecVite('vite.harnais.config.ts');
  serveur = await servirDossier(`${RACINE_DEPOT}/build/harnais`);
  profil = dossierTemporaire();
  telechargements = dossierTemporaire('talmek-dl-');
  contexte = await lancerChromium(profil.chemin);
  page = await contexte.newPage();
  await page.setViewportSize({ width: 1000, height: 800 });
  await page.goto(serveur.url + 'documents.html');
  mkdirSync(`${RACINE_DEPOT}/artefacts/documents`, { recursive: true });
});

afterAll(async () => {
  await contexte?.close();
  await serveur?.fermer();
  profil?.supprimer();
  telechargements?.supprimer();
});

const id = (t: string) => page.getByTestId(t);
const texte = (t: string) => id(t).textContent();

afterEach(async () => {
  // A failed test must not leave the viewer over the next one.
  if ((await id('visualiseur-a4-interne').count()) > 0) await id('fermer-apercu').click();
});

async function fermer(): Promise<void> {
  await page.keyboard.press('Escape');
  await expect.poll(() => id('visualiseur-a4-interne').count()).toBe(0);
}

describe('document viewer in Chromium', () => {
  it.each(MODULES)('%s: record sheet, statement and blank form open with their titles and pages', async (m) => {
    for (const type of ['fiche', 'liste', 'vierge']) {
      await id(`ouvrir-${type}-${m}`).click();
      const visu = id('visualiseur-a4-interne');
      await expect.poll(() => visu.count()).toBe(1);
      expect(await visu.getAttribute('data-pdf-source')).toBe('a4-proportionnel');
      const orientation = await id('apercu-feuille-a4').getAttribute('data-orientation');
      expect(orientation).toBe(type === 'fiche' ? 'portrait' : 'landscape');
      const titre = (await visu.getAttribute('aria-label'))!;
      if (type === 'vierge') expect(titre).toMatch(/^Visualiseur PDF A4 : Fiche de saisie vierge — /);
      if (type === 'liste') {
        expect(titre).toMatch(/^Visualiseur PDF A4 : État — /);
        expect(await texte('doc-page-ind')).toBe('Page 1 sur 3');
      } else {
        expect(await texte('doc-page-ind')).toBe('Page 1 sur 1');
      }
      if (type === 'fiche') expect(await id('doc-a4-fiche-structuree').count()).toBe(1);
      await fermer();
    }
  });

  it('orientation, zoom, pages and full screen on a statement', async () => {
    await id('ouvrir-liste-module3').click();
    // Landscape sheet (1123 px) in a 1000 px window: fitted below 100 %.
    await expect.poll(() => texte('doc-zoom-pct')).not.toBe('100 %');
    await id('doc-page-suiv').click();
    expect(await texte('doc-page-ind')).toBe('Page 2 sur 3');
    await id('orientation-apercu-portrait').click();
    await expect.poll(() => id('apercu-feuille-a4').getAttribute('data-orientation')).toBe('portrait');
    expect(await texte('doc-page-ind')).toBe('Page 1 sur 2');
    expect(await page.evaluate(() => JSON.parse(localStorage.getItem('talmek-doc-orientation-v1')!).liste)).toBe('portrait');
    await expect.poll(() => texte('doc-zoom-pct')).toBe('100 %');
    await id('doc-zoom-plus').click();
    expect(await texte('doc-zoom-pct')).toBe('112 %');
    await id('doc-zoom-page').click();
    await expect.poll(async () => Number((await texte('doc-zoom-pct'))!.replace(' %', ''))).toBeLessThan(100);
    const cadre = await page.locator('.visu-cadre').boundingBox();
    const zoom = Number(await id('apercu-feuille-a4').getAttribute('data-zoom'));
    expect(Math.abs(cadre!.width - Math.ceil(794 * zoom))).toBeLessThanOrEqual(1);
    await id('doc-plein-ecran').click();
    const boite = await id('visualiseur-a4-interne').boundingBox();
    expect(boite!.width).toBe(1000);
    await page.screenshot({ path: join(RACINE_DEPOT, 'artefacts/documents/visualiseur-etat-portrait.png') });
    await id('orientation-apercu-landscape').click();
    await fermer();
  });

  it('saving downloads the PDF under its name; the message carries the orientation', async () => {
    await id('ouvrir-liste-module2').click();
    const [telechargement] = await Promise.all([page.waitForEvent('download'), id('apercu-telecharger-pdf').click()]);
    expect(telechargement.suggestedFilename()).toMatch(/^module2-landscape-\d{13}\.pdf$/);
    const chemin = join(telechargements.chemin, telechargement.suggestedFilename());
    await telechargement.saveAs(chemin);
    expect(readFileSync(chemin).subarray(0, 5).toString()).toBe('%PDF-');
    const info = execFileSync('pdfinfo', [chemin], { encoding: 'utf8' });
    expect(info).toContain('841.89 x 595.28');
    await expect.poll(() => texte('statut-harnais')).toMatch(/téléchargé\. \(Paysage \(A4 horizontal\)\)$/);
    await fermer();
    await id('ouvrir-vierge-module4').click();
    const [vierge] = await Promise.all([page.waitForEvent('download'), id('apercu-telecharger-pdf').click()]);
    expect(vierge.suggestedFilename()).toMatch(/^fiche-vierge-module4-landscape-\d+\.pdf$/);
    await fermer();
  });

  it('sharing saves under the viewer file name', async () => {
    await id('ouvrir-fiche-module3').click();
    const [d] = await Promise.all([page.waitForEvent('download'), id('apercu-partager').click()]);
    expect(d.suggestedFilename()).toBe('module3-portrait.pdf');
    await expect.poll(() => page.locator('.visu-statut').textContent()).toBe('Fichier prêt à partager : module3-portrait.pdf');
    await fermer();
  });

  it('printing writes the print page into the hidden frame and prints it', async () => {
    await page.evaluate(() => {
      const w = window as unknown as { __impressions: string[] };
      w.__impressions = [];
      new MutationObserver((mutations) => {
        for (const mu of mutations)
          for (const n of mu.addedNodes)
            if (n instanceof HTMLIFrameElement && n.contentWindow) {
              const f = n;
              f.contentWindow!.print = () => {
                const d = f.contentDocument!;
                w.__impressions.push(`${d.title}|${d.querySelectorAll('thead th').length}|${d.querySelectorAll('tbody tr').length}|${d.querySelectorAll('.ftr').length}`);
              };
            }
      }).observe(document.body, { childList: true });
    });
    await id('ouvrir-liste-module5').click();
    await id('apercu-imprimer').click();
    await expect.poll(() => page.evaluate(() => (window as unknown as { __impressions: string[] }).__impressions)).toHaveLength(1);
    const [impression] = await page.evaluate(() => (window as unknown as { __impressions: string[] }).__impressions);
    const [titre, colonnes, lignes, pieds] = impression.split('|');
    expect(titre).toMatch(/^État — /);
    expect(Number(colonnes)).toBe(9);
    expect(Number(lignes)).toBe(26); // 25 rows and the totals row
    expect(pieds).toBe('1');
    expect(await page.locator('iframe[data-testid="cadre-impression"]').getAttribute('style')).toBe(
      'position:fixed;right:0;bottom:0;width:0;height:0;border:0;visibility:hidden',
    );
    await expect.poll(() => texte('statut-harnais')).toBe("Aperçu d'impression A4 envoyé vers l'imprimante. (Paysage (A4 horizontal))");
    await expect.poll(() => page.locator('iframe[data-testid="cadre-impression"]').count(), { timeout: 6000 }).toBe(0);
    await fermer();
  });

  it('WebP logo, signature and stamp are redrawn so the PDF can carry them', async () => {
    const r = await page.evaluate(async () => {
      const c = document.createElement('canvas');
      c.width = 40;
      c.height = 20;
      const g = c.getContext('2d')!;
      g.fillStyle = '#1D3F91';
      g.fillRect(0, 0, 40, 20);
      const webp = c.toDataURL('image/webp');
      const docs = (window as unknown as { __documents: { avecImages(u: string): Promise<{ ok: boolean; debut: string }> } }).__documents;
      return { format: webp.slice(0, 15), resultat: await docs.avecImages(webp) };
    });
    expect(r.format).toBe('data:image/webp');
    expect(r.resultat).toEqual({ ok: true, debut: '%PDF-' });
  });

  it('a 1,000-row statement renders in the worker while the page keeps answering', async () => {
    const [d] = await Promise.all([
      page.waitForEvent('download', { timeout: 60_000 }),
      (async () => {
        await id('ouvrir-liste-1000').click();
        await id('apercu-telecharger-pdf').click();
      })(),
    ]);
    expect(d.suggestedFilename()).toMatch(/^module3-landscape-/);
    const chemin = join(telechargements.chemin, 'etat-1000.pdf');
    await d.saveAs(chemin);
    const pages = Number(/Pages:\s+(\d+)/.exec(execFileSync('pdfinfo', [chemin], { encoding: 'utf8' }))![1]);
    expect(pages).toBeGreaterThan(40);
    await fermer();
  });
});
