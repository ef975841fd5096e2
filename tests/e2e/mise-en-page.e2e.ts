/// <reference types="node" />
// Layout in the built application, in real Chromium at 1280 and 360 px: every action of every
// list inside the window without scrolling sideways, the calendar of the rightmost date box inside
// the window, whole field labels and dashboard tile names broken only between words, and the
// form's accent text and buttons readable in the dark theme.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { construireApplication, dossierTemporaire, installerAvecExemples, ouvrirPage, servirDossier, type PageApplication, type Serveur } from './outils';

const PIN = '739164';
const MODULES = ['module1', 'module2', 'module3', 'module4', 'module5'];
const NOMS_LONGS: Record<string, string> = { module4: 'Entretiens, pannes et immobilisations', module5: 'Accidents, contributions et charges' };
let serveur: Serveur;
let sortie: ReturnType<typeof dossierTemporaire>;

beforeAll(async () => {
  sortie = dossierTemporaire('talmek-e2e-mise-en-page-dist-');
  construireApplication(sortie.chemin);
  serveur = await servirDossier(sortie.chemin);
}, 120_000);
afterAll(async () => {
  await serveur?.fermer();
  sortie?.supprimer();
});

/** Opens a module from the side bar, or on a phone from the bottom bar or its "Plus" panel. */
async function ouvrirModule(page: Page, id: string, telephone: boolean): Promise<void> {
  const rang = MODULES.indexOf(id);
  if (!telephone) await page.getByTestId('nav-' + id).click();
  else if (rang < 3) await page.getByTestId('barre-inferieure').locator('button').nth(rang).click();
  else {
    await page.getByTestId('bouton-plus').click();
    await page.getByTestId('panneau-plus').getByRole('button', { name: NOMS_LONGS[id] }).click();
  }
  await page.locator(`[data-testid="ecran-module"][data-module="${id}"][data-vue="liste"][data-etat="pret"]`).waitFor();
}

/** Buttons of the list's rows that do not lie wholly inside the window and their scroll box, unscrolled. */
function actionsHorsDeVue(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const dehors: string[] = [];
    for (const b of document.querySelectorAll<HTMLElement>('[data-testid="ecran-module"] [data-testid="ligne-fiche"] button')) {
      const r = b.getBoundingClientRect();
      const boite = b.closest('.table-defilante')?.getBoundingClientRect();
      const droite = Math.min(window.innerWidth, boite?.right ?? Infinity);
      if (r.left < 0 || r.right > droite + 0.5) dehors.push(`${b.textContent ?? ''} ${Math.round(r.left)}–${Math.round(r.right)} (limite ${Math.round(droite)})`);
    }
    return dehors;
  });
}

/** Contrast ratio of an element's text colour over the first opaque background behind it. */
function contraste(page: Page, selecteur: string): Promise<number> {
  return page.evaluate((sel) => {
    const el = document.querySelector<HTMLElement>(sel);
    if (!el) throw new Error('absent : ' + sel);
    const rgb = (c: string) => (c.match(/[\d.]+/g) ?? []).map(Number);
    let fond: number[] = [];
    for (let n: HTMLElement | null = el; n; n = n.parentElement) {
      const c = rgb(getComputedStyle(n).backgroundColor);
      if (c.length === 3 || (c.length === 4 && c[3]! >= 0.99)) {
        fond = c.slice(0, 3);
        break;
      }
    }
    if (fond.length === 0) fond = [255, 255, 255];
    const lum = (c: number[]) =>
      c
        .slice(0, 3)
        .map((v) => v / 255)
        .map((v) => (v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4))
        .reduce((s, v, i) => s + v * [0.2126, 0.7152, 0.0722][i]!, 0);
    const [a, b] = [lum(rgb(getComputedStyle(el).color)), lum(fond)];
    return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
  }, selecteur);
}

describe.each([
  [1280, 800, false],
  [360, 740, true],
] as const)('layout at %i px', (largeur, hauteur, telephone) => {
  let navigateur: PageApplication;
  let page: Page;

  beforeAll(async () => {
    navigateur = await ouvrirPage(largeur, hauteur);
    page = navigateur.page;
    await installerAvecExemples(page, serveur.url, PIN);
  }, 120_000);
  afterAll(async () => {
    await navigateur?.fermer();
  });

  it('dashboard tile names break between words only', async () => {
    await page.getByTestId('ecran-accueil').waitFor();
    const coupes = await page.evaluate(() => {
      const mots: string[] = [];
      for (const nom of document.querySelectorAll<HTMLElement>('.tuile-nom')) {
        const texte = nom.firstChild;
        if (!texte || texte.nodeType !== Node.TEXT_NODE) continue;
        const contenu = texte.textContent ?? '';
        for (const m of contenu.matchAll(/\S+/g)) {
          const r = document.createRange();
          r.setStart(texte, m.index!);
          r.setEnd(texte, m.index! + m[0].length);
          // A word cut across two lines has two boxes.
          const lignes = new Set([...r.getClientRects()].map((b) => Math.round(b.top)));
          if (lignes.size > 1) mots.push(m[0]);
        }
      }
      return mots;
    });
    expect(coupes).toEqual([]);
  });

  it.each(MODULES)('every row action of %s lies inside the window', async (id) => {
    await ouvrirModule(page, id, telephone);
    expect(await page.locator('[data-testid="ligne-fiche"]').count()).toBeGreaterThan(0);
    expect(await actionsHorsDeVue(page)).toEqual([]);
  });

  it.each(MODULES)('the form of %s shows whole labels and keeps the rightmost calendar inside the window', async (id) => {
    await ouvrirModule(page, id, telephone);
    await page.getByTestId('bouton-ajouter').click();
    await page.getByTestId('formulaire-fiche').waitFor();
    const coupes = await page.evaluate(() =>
      [...document.querySelectorAll<HTMLElement>('[data-testid="formulaire-fiche"] .ff-ligne-libelle label')]
        .filter((l) => l.scrollWidth > l.clientWidth + 1 || l.getBoundingClientRect().right > window.innerWidth)
        .map((l) => l.textContent),
    );
    const boutons = page.locator('[data-testid="formulaire-fiche"] .ff-date-bouton');
    const n = await boutons.count();
    let calendrier: number[] = [];
    if (n > 0) {
      let droite = -1;
      let indice = 0;
      for (let i = 0; i < n; i++) {
        const b = (await boutons.nth(i).boundingBox())!;
        if (b.x + b.width > droite) [droite, indice] = [b.x + b.width, i];
      }
      await boutons.nth(indice).click();
      const cal = (await page.getByTestId('calendrier').boundingBox())!;
      calendrier = [Math.round(cal.x), Math.round(cal.x + cal.width)];
      await page.keyboard.press('Escape');
      await page.getByTestId('calendrier').waitFor({ state: 'detached' });
    }
    // Closed before the checks, so that a failure leaves the next module reachable.
    await page.getByRole('button', { name: 'Annuler' }).first().click();
    await page.locator('[data-testid="ecran-module"][data-vue="liste"]').waitFor();
    expect(coupes).toEqual([]);
    if (n > 0) expect([calendrier[0]! >= 0, calendrier[1]! <= largeur, calendrier]).toEqual([true, true, calendrier]);
  });

  it('the dark theme keeps the form title, "+" and calendar buttons readable', async () => {
    if (telephone) {
      await page.getByTestId('bouton-plus').click();
      await page.getByTestId('panneau-plus').getByRole('button', { name: /Mode sombre/ }).click();
    } else {
      await page.getByTestId('bouton-theme').click();
    }
    await page.waitForFunction(() => document.documentElement.dataset.theme === 'sombre');
    await ouvrirModule(page, 'module3', telephone);
    await page.getByTestId('bouton-ajouter').click();
    await page.getByTestId('formulaire-fiche').waitFor();
    const mesures = {
      titre: await contraste(page, '[data-testid="formulaire-fiche"] .ff-titre'),
      plus: await contraste(page, '[data-testid="formulaire-fiche"] .ff-plus'),
      calendrier: await contraste(page, '[data-testid="formulaire-fiche"] .ff-date-bouton'),
    };
    for (const [nom, v] of Object.entries(mesures)) expect([nom, v >= 4.5]).toEqual([nom, true]);
  });
});
