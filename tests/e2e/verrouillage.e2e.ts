/// <reference types="node" />
// Owner set-up, lock screen and locking in the built application, in real Chromium: the set-up
// keeps its step-2 details across a reload, telephone boxes show the organisation's dialling
// prefix, the PIN is typed on the keyboard with one error shown, and every lock (manual,
// inactivity, background) closes the document viewer and leaves nothing reachable but the PIN.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { construireApplication, dossierTemporaire, ouvrirPage, servirDossier, violationsGraves, type PageApplication, type Serveur } from './outils';

const PIN = '582913';
let serveur: Serveur;
let sortie: ReturnType<typeof dossierTemporaire>;
let navigateur: PageApplication;
let page: Page;

beforeAll(async () => {
  sortie = dossierTemporaire('talmek-e2e-verrou-dist-');
  construireApplication(sortie.chemin);
  serveur = await servirDossier(sortie.chemin);
  navigateur = await ouvrirPage(1280, 800);
  page = navigateur.page;
  // A controllable clock for the automatic locks; time flows normally until told otherwise.
  await page.clock.install();
}, 120_000);
afterAll(async () => {
  await navigateur?.fermer();
  await serveur?.fermer();
  sortie?.supprimer();
});

const id = (t: string) => page.getByTestId(t);

/** Opens the blank paper form of the fleet in the viewer. */
async function ouvrirVisualiseur(): Promise<void> {
  await id('nav-module1').click();
  await page.locator('[data-testid="ecran-module"][data-module="module1"][data-etat="pret"]').waitFor();
  await id('fiche-vierge-module1').click();
  await id('visualiseur-a4-interne').waitFor();
}

/** The lock screen is shown with `raison`, the viewer is gone and Tab reaches only the lock screen. */
async function verifierVerrouille(raison: string): Promise<void> {
  await id('ecran-connexion').waitFor();
  expect(await page.getByText(raison).count()).toBe(1);
  expect(await id('visualiseur-a4-interne').count()).toBe(0);
  expect(await page.getByRole('button', { name: 'Enregistrer PDF' }).count()).toBe(0);
  const atteints = new Set<string>();
  for (let i = 0; i < 25; i++) {
    await page.keyboard.press('Tab');
    atteints.add(
      await page.evaluate(() => {
        const el = document.activeElement;
        if (!el || el === document.body) return 'body';
        return el.closest('[data-testid="ecran-connexion"], .entete-simple') ? 'verrou' : 'ailleurs:' + el.outerHTML.slice(0, 60);
      }),
    );
  }
  expect([...atteints].filter((a) => a.startsWith('ailleurs'))).toEqual([]);
}

/** Types the PIN on the keyboard alone (the PIN box has the focus) and waits for the dashboard. */
async function deverrouillerAuClavier(): Promise<void> {
  await page.getByTestId('login-pin').focus();
  await page.keyboard.type(PIN);
  await page.keyboard.press('Enter');
  await id('ecran-accueil').waitFor({ timeout: 30_000 });
  expect(await id('visualiseur-a4-interne').count()).toBe(0);
}

describe('set-up, lock screen and locks at 1280 px', () => {
  it('keeps the step-2 details after going back to step 1 and reloading', async () => {
    await page.goto(serveur.url);
    await id('ecran-installation').waitFor();
    await id('champ-identifiant').fill('Chef');
    await id('champ-pays').selectOption('CD');
    await page.getByRole('button', { name: 'Configurer ma structure' }).click();
    await page.getByLabel('Nom de votre structure').fill('Kin Express');
    await page.getByLabel('Ville de signature').fill('Kinshasa');
    await page.getByRole('button', { name: 'Précédent' }).click();
    await page.reload();
    await id('ecran-installation').waitFor();
    expect(await id('champ-pin').inputValue()).toBe('');
    await id('champ-pin').fill(PIN);
    await id('bouton-creer-proprietaire').click();
    await id('ecran-accueil').waitFor({ timeout: 30_000 });
    expect(await page.getByRole('heading', { level: 1 }).textContent()).toBe('Tableau de bord — Kin Express');
  });

  it("telephone boxes show the organisation's dialling prefix, also after a reload", async () => {
    for (const recharger of [false, true]) {
      if (recharger) {
        await page.reload();
        await id('ecran-accueil').waitFor();
      }
      await id('nav-module1').click();
      await id('bouton-ajouter').click();
      const tel = id('formulaire-fiche').locator('[id$="-telephone_conducteur"]').first();
      expect(await tel.getAttribute('placeholder')).toBe('Ex. +243 06 612 34 56');
      await id('barre-vue').getByRole('button', { name: 'Annuler' }).click();
    }
    await page.getByTestId('barre-laterale').getByRole('button', { name: 'Accueil' }).click();
  });

  it('manual lock: the viewer closes, the PIN box has the focus, a wrong PIN shows one error', async () => {
    await ouvrirVisualiseur();
    // The padlock sits under the viewer's backdrop: it is pressed as a script would.
    await id('bouton-verrouiller').evaluate((b: HTMLElement) => b.click());
    await verifierVerrouille('Session verrouillée manuellement.');
    expect(await violationsGraves(page)).toEqual([]);
    await id('login-pin').focus();
    await page.keyboard.type('000000');
    await page.keyboard.press('Enter');
    await page.getByRole('alert').waitFor({ timeout: 30_000 });
    expect(await page.getByText(/PIN (incorrect|erroné)/).count()).toBe(1);
    // The focus is back in the emptied PIN box: the right PIN is typed at once.
    expect(await page.evaluate(() => document.activeElement?.getAttribute('data-testid'))).toBe('login-pin');
    await page.keyboard.type(PIN);
    await page.keyboard.press('Enter');
    await id('ecran-accueil').waitFor({ timeout: 30_000 });
  });

  it('a fresh lock screen has the focus in the PIN box', async () => {
    await id('bouton-verrouiller').click();
    await id('ecran-connexion').waitFor();
    expect(await page.evaluate(() => document.activeElement?.getAttribute('data-testid'))).toBe('login-pin');
    await deverrouillerAuClavier();
  });

  it('inactivity lock closes the viewer', async () => {
    await ouvrirVisualiseur();
    await page.clock.fastForward('15:16');
    await verifierVerrouille('Verrouillage automatique après 15 minutes d\'inactivité.');
    await deverrouillerAuClavier();
  });

  it('background lock closes the viewer', async () => {
    await ouvrirVisualiseur();
    const visibilite = (etat: 'hidden' | 'visible') =>
      page.evaluate((e) => {
        Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => e });
        document.dispatchEvent(new Event('visibilitychange'));
      }, etat);
    await visibilite('hidden');
    // No timer runs while the window sleeps; only the clock moves on.
    const maintenant = await page.evaluate(() => Date.now());
    await page.clock.pauseAt(maintenant + 1000);
    await page.clock.setSystemTime(maintenant + 1000 + 16 * 60_000);
    await visibilite('visible');
    await page.clock.resume();
    await verifierVerrouille('Verrouillage automatique après 15 minutes en arrière-plan.');
    await deverrouillerAuClavier();
  });
});
