/// <reference types="node" />
// Settings, help and About in the built application: identity, country, logo and orientation
// reach the next document; imported images are checked and scaled in the browser; the module
// parameters stay on the device; the help guide renders as a PDF; axe finds nothing serious.
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  RACINE_DEPOT,
  construireApplication,
  dossierTemporaire,
  installerAvecExemples,
  ouvrirPage,
  servirDossier,
  violationsGraves,
  type PageApplication,
  type Serveur,
} from './outils';

const PIN = '739164';
const CONVERT = '/usr/bin/convert';
const ARTEFACTS = join(RACINE_DEPOT, 'artefacts', 'parametres');
let serveur: Serveur;
let sortie: ReturnType<typeof dossierTemporaire>;
let fichiers: ReturnType<typeof dossierTemporaire>;
let navigateur: PageApplication;
let page: Page;

beforeAll(async () => {
  mkdirSync(ARTEFACTS, { recursive: true });
  sortie = dossierTemporaire('talmek-e2e-parametres-dist-');
  fichiers = dossierTemporaire('talmek-e2e-parametres-fichiers-');
  // Images made for the run by ImageMagick: a transparent logo, a 12-megapixel photo, and a text
  // file carrying an image's name.
  execFileSync(CONVERT, ['-size', '1200x400', 'xc:none', '-fill', '#1D3F91', '-draw', 'roundrectangle 100,50 1100,350 40,40', join(fichiers.chemin, 'logo.png')]);
  execFileSync(CONVERT, ['-size', '4000x3000', 'gradient:#E8A808-#1D3F91', '-quality', '92', join(fichiers.chemin, 'photo.jpg')]);
  writeFileSync(join(fichiers.chemin, 'faux.png'), 'Ceci est un texte, pas une image.\n');
  construireApplication(sortie.chemin);
  serveur = await servirDossier(sortie.chemin);
  navigateur = await ouvrirPage(1280, 900);
  page = navigateur.page;
  await installerAvecExemples(page, serveur.url, PIN);
}, 180_000);

afterAll(async () => {
  await navigateur?.fermer();
  await serveur?.fermer();
  sortie?.supprimer();
  fichiers?.supprimer();
});

const id = (t: string) => page.getByTestId(t);
const message = () => id('message-parametres').textContent();

/** Size, format and corner/centre transparency of a preview image, read back in the page. */
function lireApercu(testid: string) {
  return page.evaluate(async (t) => {
    const img = document.querySelector(`[data-testid="${t}"]`) as HTMLImageElement;
    await img.decode();
    const toile = document.createElement('canvas');
    toile.width = img.naturalWidth;
    toile.height = img.naturalHeight;
    const ctx = toile.getContext('2d')!;
    ctx.drawImage(img, 0, 0);
    const alpha = (x: number, y: number) => ctx.getImageData(x, y, 1, 1).data[3];
    return {
      format: img.src.slice(5, img.src.indexOf(';')),
      largeur: img.naturalWidth,
      hauteur: img.naturalHeight,
      octets: Math.round(((img.src.length - img.src.indexOf(',') - 1) * 3) / 4),
      coin: alpha(1, 1),
      centre: alpha(img.naturalWidth >> 1, img.naturalHeight >> 1),
    };
  }, testid);
}

async function pdfTelecharge(nom: string): Promise<string> {
  const [d] = await Promise.all([page.waitForEvent('download', { timeout: 60_000 }), id('apercu-telecharger-pdf').click()]);
  const chemin = join(fichiers.chemin, nom);
  await d.saveAs(chemin);
  return chemin;
}

describe('settings screen in the application', () => {
  it('carries the backup buttons; the dashboard no longer does', async () => {
    expect(await id('btn-exporter-sauvegarde').count()).toBe(0);
    await id('bouton-parametres').click();
    await id('ecran-parametres').waitFor();
    expect(await id('btn-exporter-sauvegarde').textContent()).toBe('Exporter sauvegarde AES-256-GCM');
    expect(await page.getByRole('button', { name: 'Restaurer sauvegarde' }).count()).toBe(1);
  });

  it('imports images checked and scaled in the browser: transparency kept, a photo reduced, a text file refused', async () => {
    await id('param-fichier-logo').setInputFiles(join(fichiers.chemin, 'logo.png'));
    await expect.poll(message, { timeout: 30_000 }).toContain('Visuel importé et activé pour vos documents A4.');
    const logo = await lireApercu('param-apercu-logo');
    expect(logo).toMatchObject({ format: 'image/png', largeur: 600, hauteur: 200, coin: 0, centre: 255 });
    expect(await id('param-case-logo').isChecked()).toBe(true);

    await id('param-fichier-signature').setInputFiles(join(fichiers.chemin, 'photo.jpg'));
    await expect.poll(() => id('param-apercu-signature').count(), { timeout: 30_000 }).toBe(1);
    const signature = await lireApercu('param-apercu-signature');
    expect(signature).toMatchObject({ format: 'image/jpeg', largeur: 600, hauteur: 450, coin: 255 });
    expect(signature.octets).toBeLessThan(150_000);

    await id('param-fichier-cachet').setInputFiles(join(fichiers.chemin, 'faux.png'));
    await expect.poll(message, { timeout: 30_000 }).toContain('Impossible de charger ce fichier image.');
    expect(await id('param-apercu-cachet').count()).toBe(0);
    expect(await id('param-case-cachet').isChecked()).toBe(false);
  });

  it('a new name, country, logo and orientation appear on the next document', async () => {
    await id('param-nom-org').fill('Moto Express Dakar');
    await id('param-pays').selectOption('SN');
    expect(await id('param-mentions').inputValue()).toBe('Sénégal\nDevise : FCFA (XOF)');
    await id('btn-sauver-structure').click();
    await expect.poll(message).toContain('Identité et préférences documentaires enregistrées.');
    await id('param-orientation-fiche-landscape').check();
    await expect.poll(message).toContain('Orientation des fiches individuelles enregistrée : Paysage.');
    // The signature photo is not wanted on documents.
    await id('btn-retour-manuscrit').click();
    await expect.poll(message).toContain('Retour au manuscrit activé');

    await id('nav-module1').click();
    await page.getByTestId('ligne-fiche').first().getByRole('button', { name: 'Ouvrir' }).click();
    await id('pdf-module1').click();
    expect(await id('apercu-feuille-a4').getAttribute('data-orientation')).toBe('landscape');
    const chemin = await pdfTelecharge('fiche.pdf');
    await page.keyboard.press('Escape');
    const info = execFileSync('pdfinfo', [chemin], { encoding: 'utf8' });
    expect(info).toMatch(/Page size:\s+841\.89 x 595\.28 pts \(A4\)/);
    const texte = execFileSync('pdftotext', ['-layout', chemin, '-'], { encoding: 'utf8' });
    expect(texte).toContain('Moto Express Dakar');
    expect(texte).toContain('Sénégal');
    expect(texte).toContain('Devise : FCFA (XOF)');
    // The logo with its transparency mask, and no signature image.
    const images = execFileSync('pdfimages', ['-list', chemin], { encoding: 'utf8' }).split('\n').slice(2).filter((l) => l.trim());
    expect(images.map((l) => l.trim().split(/\s+/)[2])).toEqual(['image', 'smask']);
    execFileSync('pdftoppm', ['-png', '-r', '60', '-singlefile', chemin, join(ARTEFACTS, 'fiche-apres-parametres')]);
  });

  it('module parameters stay on this device across a reload', async () => {
    await id('bouton-parametres').click();
    await id('param-tab-modules').click();
    const jours = id('param-module-module1-alerte_assurance_jours');
    await jours.fill('45');
    await jours.press('Enter');
    await expect.poll(message).toContain('« Rappel échéance assurance (jours) » enregistré : 45.');
    await jours.fill('abc');
    await jours.press('Tab');
    await expect.poll(message).toContain('saisissez un nombre entier de 0 à 3 650.');
    expect(await jours.inputValue()).toBe('45');
    await page.reload();
    await page.getByTestId('ecran-connexion').or(page.getByTestId('ecran-accueil')).first().waitFor();
    if (await page.getByTestId('ecran-connexion').count()) {
      for (const c of PIN) await page.getByRole('button', { name: c, exact: true }).click();
    }
    await id('ecran-accueil').waitFor();
    await id('bouton-parametres').click();
    expect(await id('param-module-module1-alerte_assurance_jours').inputValue()).toBe('45');
  });

  it('at 360 px by keyboard: tabs, country and currency, orientations, sliders with reset, tools', async () => {
    await page.setViewportSize({ width: 360, height: 740 });
    await id('ecran-parametres').waitFor();
    const variable = (nom: string) => page.evaluate((n) => document.documentElement.style.getPropertyValue(n), nom);
    const presser = async (testid: string, touche = 'Enter') => {
      await id(testid).focus();
      await page.keyboard.press(touche);
    };

    // A tab shows its section alone; pressing it again shows them all.
    await presser('param-tab-identite');
    expect(await id('param-tab-identite').getAttribute('aria-selected')).toBe('true');
    expect(await page.locator('#param-section-visuels').count()).toBe(0);
    expect(await id('param-tab-tous').count()).toBe(1);
    await presser('param-tab-identite', ' ');
    expect(await page.locator('#param-section-visuels').count()).toBe(1);
    expect(await id('param-tab-tous').count()).toBe(0);

    // A country chosen after hand-written mentions replaces them with its name and currency.
    await id('param-mentions').focus();
    await page.keyboard.press('ControlOrMeta+a');
    await page.keyboard.type('Agrément n° 12');
    await id('param-pays').selectOption('CD');
    expect(await id('param-mentions').inputValue()).toBe('République démocratique du Congo\nDevise : CDF (CDF)');
    await presser('btn-sauver-structure');
    await expect.poll(message).toContain('Identité et préférences documentaires enregistrées.');

    // Orientation switches move with the arrow keys; the reset brings back the recommendations.
    await id('param-orientation-liste-landscape').focus();
    await page.keyboard.press('ArrowLeft');
    await expect.poll(message).toContain('Orientation des états récapitulatifs enregistrée : Portrait.');
    expect(await id('param-orientation-liste-portrait').isChecked()).toBe(true);
    await presser('btn-reset-orientation');
    await expect.poll(message).toContain('Orientations recommandées rétablies (Portrait pour fiches, Paysage pour états et fiches vierges).');
    for (const [testid, coche] of [
      ['param-orientation-fiche-portrait', true],
      ['param-orientation-liste-landscape', true],
      ['param-orientation-vierge-landscape', true],
    ] as const) {
      expect(await id(testid).isChecked(), testid).toBe(coche);
    }

    // Phone profile: dp sliders from 40 / 2, applied at each move, reset to the phone defaults.
    const hauteur = id('slider-hauteur-champs');
    expect(await page.getByText('Hauteur (40 dp)').count()).toBe(1);
    await hauteur.focus();
    for (let i = 0; i < 3; i++) await page.keyboard.press('ArrowRight');
    expect(await page.getByText('Hauteur (43 dp)').count()).toBe(1);
    expect(await variable('--talmek-field-height')).toBe('43px');
    await id('slider-espacement-libelle').focus();
    await page.keyboard.press('End');
    expect(await page.getByText('Écart libellé (16 dp)').count()).toBe(1);
    expect(await variable('--talmek-label-gap')).toBe('16px');
    expect(await id('btn-reset-reglages-form').textContent()).toBe('Rétablir (40 dp / 2 dp)');
    await presser('btn-reset-reglages-form');
    expect(await page.getByText('Hauteur (40 dp)').count()).toBe(1);
    expect(await variable('--talmek-field-height')).toBe('40px');
    expect(await variable('--talmek-label-gap')).toBe('2px');

    // The desktop profile keeps its own values: px, default 44 / 8, bounded at 56.
    await page.setViewportSize({ width: 1280, height: 900 });
    await expect.poll(() => page.getByText('Hauteur (44 px)').count()).toBe(1);
    await hauteur.focus();
    await page.keyboard.press('End');
    expect(await page.getByText('Hauteur (56 px)').count()).toBe(1);
    expect(await variable('--talmek-field-height')).toBe('56px');
    await presser('btn-reset-reglages-form');
    expect(await page.getByText('Hauteur (44 px)').count()).toBe(1);
    expect(await variable('--talmek-label-gap')).toBe('8px');

    // Tools: example data removed then made again, same count; the update screen opens.
    await page.setViewportSize({ width: 360, height: 740 });
    await presser('btn-effacer-exemples');
    await expect.poll(message, { timeout: 30_000 }).toMatch(/^\d+ exemples supprimés \(vos fiches réelles sont préservées\)\.Fermer$/);
    const supprimes = Number((await message())!.split(' ')[0]);
    expect(supprimes).toBeGreaterThan(0);
    await presser('btn-generer-exemples');
    await expect.poll(message, { timeout: 30_000 }).toBe(`${supprimes} exemples créés.Fermer`);
    await presser('param-ouvrir-mises-a-jour');
    await id('ecran-mises-a-jour').waitFor();
    await page.setViewportSize({ width: 1280, height: 900 });
    await id('bouton-parametres').click();
  });

  it('nothing serious for axe on the settings screen at 1280 and 360 px', async () => {
    await id('ecran-parametres').waitFor();
    expect(await violationsGraves(page)).toEqual([]);
    await page.screenshot({ path: join(ARTEFACTS, 'parametres-1280.png'), fullPage: true });
    await page.setViewportSize({ width: 360, height: 740 });
    expect(await violationsGraves(page)).toEqual([]);
    await page.screenshot({ path: join(ARTEFACTS, 'parametres-360.png'), fullPage: true });
    await page.setViewportSize({ width: 1280, height: 900 });
  });
});

describe('help and About in the application', () => {
  it('the printable guide renders: A4 portrait, its sections in module order, fonts embedded', async () => {
    await id('barre-laterale').getByRole('button', { name: 'Aide' }).click();
    await id('ecran-aide').waitFor();
    await id('btn-pdf-aide').click();
    expect(await id('apercu-feuille-a4').getAttribute('data-orientation')).toBe('portrait');
    const chemin = await pdfTelecharge('guide.pdf');
    await expect.poll(() => id('resultat-guide-aide').textContent()).not.toBe('');
    await page.keyboard.press('Escape');
    expect(execFileSync('pdfinfo', [chemin], { encoding: 'utf8' })).toMatch(/Page size:\s+595\.28 x 841\.89 pts \(A4\)/);
    const texte = execFileSync('pdftotext', [chemin, '-'], { encoding: 'utf8' }).replace(/\s+/g, ' ');
    // The title is printed in capitals.
    expect(texte).toContain("GUIDE D'UTILISATION HORS LIGNE — TALMEK FLOTIX");
    expect(texte).toContain('Manuel pratique pas-à-pas · Version 2.1.0');
    expect(texte).toContain('AIDE-FXT');
    expect(texte).toContain('3. Sauvegardes chiffrées et verrouillage par code PIN');
    const positions = ['Module : Flotte', 'Module : Contrats', 'Module : Versements', 'Module : Entretiens', 'Module : Accidents'].map((t) => texte.indexOf(t));
    expect(positions.every((p) => p > 0)).toBe(true);
    expect([...positions].sort((a, b) => a - b)).toEqual(positions);
    const polices = execFileSync('pdffonts', [chemin], { encoding: 'utf8' }).split('\n').slice(2).filter((l) => l.trim());
    expect(polices.length).toBeGreaterThan(0);
    expect(polices.every((l) => /Roboto/.test(l) && / yes /.test(l))).toBe(true);
    execFileSync('pdftoppm', ['-png', '-r', '60', '-f', '1', '-l', '1', '-singlefile', chemin, join(ARTEFACTS, 'guide-aide')]);
  });

  it('nothing serious for axe on the help, About and update screens at 1280 and 360 px', async () => {
    for (const [entree, ecran] of [
      ['Aide', 'ecran-aide'],
      ['À propos', 'ecran-apropos'],
      ['Mises à jour', 'ecran-mises-a-jour'],
    ] as const) {
      await page.setViewportSize({ width: 1280, height: 900 });
      await id('barre-laterale').getByRole('button', { name: entree }).click();
      await id(ecran).waitFor();
      expect(await violationsGraves(page), ecran).toEqual([]);
      await page.setViewportSize({ width: 360, height: 740 });
      expect(await violationsGraves(page), ecran + ' 360').toEqual([]);
      await page.screenshot({ path: join(ARTEFACTS, `${ecran}-360.png`), fullPage: true });
    }
    await page.setViewportSize({ width: 1280, height: 900 });
  });
});
