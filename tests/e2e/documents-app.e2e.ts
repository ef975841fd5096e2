/// <reference types="node" />
// Documents in the built application: the module screen's document buttons, the dashboard's
// synthesis report and the journal document; the PDF writer and fonts load only on first use.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { execFileSync } from 'node:child_process';
import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import {
  construireApplication,
  dossierTemporaire,
  installerAvecExemples,
  ouvrirPage,
  servirDossier,
  type PageApplication,
  type Serveur,
} from './outils';

const PIN = '739164';
let serveur: Serveur;
let sortie: ReturnType<typeof dossierTemporaire>;
let navigateur: PageApplication;
let page: Page;
const requetes: string[] = [];

beforeAll(async () => {
  sortie = dossierTemporaire('talmek-e2e-documents-dist-');
  construireApplication(sortie.chemin);
  serveur = await servirDossier(sortie.chemin);
  navigateur = await ouvrirPage(1280, 900);
  page = navigateur.page;
  page.on('request', (r) => requetes.push(new URL(r.url()).pathname));
  await installerAvecExemples(page, serveur.url, PIN);
}, 120_000);

afterAll(async () => {
  await navigateur?.fermer();
  await serveur?.fermer();
  sortie?.supprimer();
});

const id = (t: string) => page.getByTestId(t);
const chargesPdf = () => requetes.filter((r) => /\/assets\/(pdfmake|vfs_fonts|pdf\.worker)-/.test(r));

describe('documents in the application', () => {
  it('module list and record sheet open the viewer; the writer loads on the first PDF only', async () => {
    await id('acces-module3').click();
    await id('apercu-module3').click();
    await id('visualiseur-a4-interne').waitFor();
    expect(await id('visualiseur-a4-interne').getAttribute('aria-label')).toMatch(/^Visualiseur PDF A4 : État — /);
    expect(chargesPdf()).toEqual([]);
    const [d] = await Promise.all([page.waitForEvent('download', { timeout: 60_000 }), id('apercu-telecharger-pdf').click()]);
    expect(d.suggestedFilename()).toMatch(/^module3-landscape-\d{13}\.pdf$/);
    const charges = chargesPdf();
    expect(charges.some((r) => r.includes('/pdf.worker-'))).toBe(true);
    expect(charges.some((r) => r.includes('/pdfmake-'))).toBe(true);
    expect(charges.some((r) => r.includes('/vfs_fonts-'))).toBe(true);
    await page.keyboard.press('Escape');
    await expect.poll(() => id('visualiseur-a4-interne').count()).toBe(0);
    // Second PDF: nothing loaded again.
    const avant = chargesPdf().length;
    await id('fiche-vierge-module3').click();
    const [v] = await Promise.all([page.waitForEvent('download', { timeout: 60_000 }), id('apercu-telecharger-pdf').click()]);
    expect(v.suggestedFilename()).toMatch(/^fiche-vierge-module3-landscape-\d+\.pdf$/);
    expect(chargesPdf().length).toBe(avant);
    await page.keyboard.press('Escape');
    await page.getByTestId('ligne-fiche').first().getByRole('button', { name: 'Ouvrir' }).click();
    await id('pdf-module3').click();
    expect(await id('apercu-feuille-a4').getAttribute('data-orientation')).toBe('portrait');
    await page.keyboard.press('Escape');
  });

  it('alignment bar on the list: a column choice is applied to its cells', async () => {
    await id('nav-module2').click();
    await id('alignement-cellules-module2').click();
    await id('barre-alignement-cellules').waitFor();
    await id('align-portee-colonne').click();
    await id('align-h-right').click();
    const premiere = page.locator('[data-testid="table-large"] tbody td[data-cell-key]').first();
    expect(await premiere.getAttribute('data-align-h')).toBe('right');
    expect(await id('alignement-cellules-module2').textContent()).toBe('Alignement (1)');
    await id('align-reset').click();
    await id('alignement-cellules-module2').click();
    // On a narrow screen the alignment mode shows the full table.
    await page.setViewportSize({ width: 360, height: 740 });
    await id('table-etroite').waitFor();
    await id('bouton-outils').click();
    await id('alignement-cellules-module2').click();
    await id('table-large').waitFor();
    expect(await id('barre-alignement-cellules').count()).toBe(1);
    // Choosing the tool closed the drawer.
    expect(await id('outils-module').count()).toBe(0);
    await id('bouton-outils').click();
    await id('alignement-cellules-module2').click();
    await page.setViewportSize({ width: 1280, height: 900 });
  });

  it('dashboard synthesis report and journal document', async () => {
    await id('barre-laterale').getByRole('button', { name: 'Accueil' }).click();
    await id('ecran-accueil').waitFor();
    await id('bouton-rapport-synthese').click();
    await id('visualiseur-a4-interne').waitFor();
    expect(await id('visualiseur-a4-interne').getAttribute('aria-label')).toBe('Visualiseur PDF A4 : Rapport de synthèse — Taxi Plus');
    const [s] = await Promise.all([page.waitForEvent('download', { timeout: 60_000 }), id('apercu-telecharger-pdf').click()]);
    expect(s.suggestedFilename()).toBe('Synthese-fxt-portrait.pdf');
    await page.keyboard.press('Escape');
    await page.getByTestId('nav-journal').click();
    await id('ecran-journal').waitFor();
    await expect.poll(() => id('bouton-journal-pdf').isEnabled()).toBe(true);
    await id('bouton-journal-pdf').click();
    expect(await id('apercu-feuille-a4').getAttribute('data-orientation')).toBe('landscape');
    const [j] = await Promise.all([page.waitForEvent('download', { timeout: 60_000 }), id('apercu-telecharger-pdf').click()]);
    expect(j.suggestedFilename()).toBe('Journal-Audit-SHA256-fxt-landscape.pdf');
    await page.keyboard.press('Escape');
  });
});

describe('one copy of the PDF writer', () => {
  it('the build holds the writer and its fonts once, shared by the worker and the page', () => {
    const fichiers = readdirSync(join(sortie.chemin, 'assets'));
    expect(fichiers.filter((f) => /^pdfmake-.*\.js$/.test(f))).toHaveLength(1);
    expect(fichiers.filter((f) => /^vfs_fonts-.*\.js$/.test(f))).toHaveLength(1);
  });

  it('without a worker the page renders with the same chunks, and the PDF reads back', async () => {
    const sansTravailleur = await ouvrirPage(1280, 900);
    try {
      const p = sansTravailleur.page;
      await p.addInitScript(() => Object.defineProperty(window, 'Worker', { value: undefined, configurable: true }));
      const charges: string[] = [];
      p.on('request', (r) => charges.push(new URL(r.url()).pathname));
      await installerAvecExemples(p, serveur.url, PIN);
      await p.getByTestId('acces-module3').click();
      await p.getByTestId('apercu-module3').click();
      const [d] = await Promise.all([p.waitForEvent('download', { timeout: 60_000 }), p.getByTestId('apercu-telecharger-pdf').click()]);
      const chemin = join(sansTravailleur.profil, 'sans-travailleur.pdf');
      await d.saveAs(chemin);
      expect(execFileSync('pdfinfo', [chemin], { encoding: 'utf8' })).toMatch(/Pages:\s+[1-9]/);
      expect(execFileSync('pdftotext', [chemin, '-'], { encoding: 'utf8' })).toContain('VERSEMENTS');
      const pdf = charges.filter((r) => /\/assets\/(pdfmake|vfs_fonts|pdf\.worker)-/.test(r)).map((r) => r.replace(/^.*\/assets\/([a-z_.]+)-.*$/, '$1'));
      expect(pdf.sort()).toEqual(['pdf.worker', 'pdfmake', 'vfs_fonts']);
    } finally {
      await sansTravailleur.fermer();
    }
  });
});
