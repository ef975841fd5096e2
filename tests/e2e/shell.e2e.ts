/// <reference types="node" />
// The built application in real Chromium: owner set-up, dashboard, examples, navigation and
// back, lock and unlock, reload, journal check, and accessibility of the main screens.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { existsSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { dossierTemporaire, installerProprietaire, lancerChromium, servirDossier, violationsGraves, RACINE_DEPOT, type Serveur } from './outils';

const PIN = '739164';
let serveur: Serveur;

beforeAll(async () => {
  const dist = join(RACINE_DEPOT, 'dist');
  if (!existsSync(join(dist, 'index.html'))) {
    execFileSync(join(RACINE_DEPOT, 'node_modules/.bin/vite'), ['build', '--logLevel', 'warn'], { cwd: RACINE_DEPOT, stdio: 'inherit' });
  }
  serveur = await servirDossier(dist);
});
afterAll(async () => {
  await serveur?.fermer();
});

const ecran = (page: Page) =>
  page.evaluate(() => {
    const m = document.querySelector('[data-testid="ecran-module"]');
    if (m) return 'module:' + m.getAttribute('data-module');
    if (document.querySelector('[data-testid="ecran-journal"]')) return 'journal';
    if (document.querySelector('[data-testid="ecran-accueil"]')) return 'accueil';
    return '?';
  });

describe.each([
  ['1280 px', 1280, 800],
  ['360 px', 360, 740],
])('application at %s', (_nom, largeur, hauteur) => {
  let profil: ReturnType<typeof dossierTemporaire>;
  let contexte: BrowserContext;
  let page: Page;
  const telephone = largeur < 640;

  beforeAll(async () => {
    profil = dossierTemporaire();
    contexte = await lancerChromium(profil.chemin);
    await contexte.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: serveur.url });
    page = await contexte.newPage();
    await page.setViewportSize({ width: largeur, height: hauteur });
  });
  afterAll(async () => {
    await contexte?.close();
    profil?.supprimer();
  });

  it('a fresh profile goes through the owner set-up to the dashboard', async () => {
    await page.goto(serveur.url);
    await page.getByTestId('ecran-installation').waitFor();
    expect(await violationsGraves(page)).toEqual([]);
    await page.getByTestId('champ-identifiant').fill('Chef');
    await page.getByTestId('champ-pin').fill(PIN);
    await page.getByTestId('champ-pays').selectOption('CM');
    await page.getByRole('button', { name: 'Configurer ma structure' }).click();
    await page.getByLabel('Nom de votre structure').fill('Taxi Plus');
    await page.getByTestId('bouton-creer-proprietaire').click();
    await page.getByTestId('ecran-accueil').waitFor();
    expect(await page.getByRole('heading', { level: 1 }).textContent()).toBe('Tableau de bord — Taxi Plus');
    expect(await page.evaluate(() => localStorage.getItem('talmek-assistant-draft-v1'))).toBeNull();
  });

  it('loads the examples and shows the counts', async () => {
    await page.getByRole('button', { name: 'Charger des exemples (5 modules)' }).click();
    await page.getByTestId('chiffre-total').getByText('19').waitFor();
    expect(await page.getByTestId('acces-module1').locator('.badge').textContent()).toBe('4');
    expect(await violationsGraves(page)).toEqual([]);
  });

  it('switches to the dark theme and back, stored for the device', async () => {
    const basculer = async () => {
      if (telephone) {
        await page.getByTestId('bouton-plus').click();
        await page.getByTestId('panneau-plus').getByRole('button', { name: /Mode (sombre|clair)/ }).click();
      } else {
        await page.getByTestId('bouton-theme').click();
      }
    };
    // The root attribute follows the state update on the next render: wait for it.
    const themeRacine = (t: string) => page.waitForFunction((v) => document.documentElement.dataset.theme === v, t);
    await basculer();
    await themeRacine('sombre');
    expect(await page.evaluate(() => [document.documentElement.dataset.theme, localStorage.getItem('talmek-theme')])).toEqual(['sombre', 'sombre']);
    expect(await violationsGraves(page)).toEqual([]);
    await basculer();
    await themeRacine('clair');
    expect(await page.evaluate(() => localStorage.getItem('talmek-theme'))).toBe('clair');
  });

  it('module 1 → module 2 → journal → back → back → back', async () => {
    if (telephone) {
      await page.getByTestId('barre-inferieure').getByRole('button', { name: 'Flotte' }).click();
      await page.getByTestId('barre-inferieure').getByRole('button', { name: 'Contrats' }).click();
      await page.getByTestId('bouton-plus').click();
      await page.getByTestId('panneau-plus').getByRole('button', { name: 'Audit SHA-256' }).click();
    } else {
      await page.getByTestId('nav-module1').click();
      await page.getByTestId('nav-module2').click();
      await page.getByTestId('nav-journal').click();
    }
    await page.getByTestId('ecran-journal').waitFor();
    const vus: string[] = [];
    for (let i = 0; i < 4; i++) {
      await page.goBack({ waitUntil: 'commit' }).catch(() => null);
      await page.waitForTimeout(50);
      vus.push(await ecran(page));
    }
    // the fourth back, on the dashboard, leaves the application where it is
    expect(vus).toEqual(['module:module2', 'module:module1', 'accueil', 'accueil']);
    expect(page.url().startsWith(serveur.url)).toBe(true);
  });

  it('locks, unlocks with the PIN, and a reload does not ask the PIN again', async () => {
    await page.getByTestId('bouton-verrouiller').click();
    await page.getByTestId('ecran-connexion').waitFor();
    expect(await page.getByText('Session verrouillée manuellement.').count()).toBe(1);
    expect(await violationsGraves(page)).toEqual([]);
    await page.getByTestId('login-pin').fill('000000');
    await page.getByTestId('bouton-deverrouiller').click();
    await page.getByText('Code PIN incorrect. Veuillez réessayer.').waitFor();
    for (const c of PIN) await page.getByTestId('clavier-pin-tactile').getByRole('button', { name: c, exact: true }).click();
    await page.getByTestId('clavier-pin-tactile').getByRole('button', { name: 'OK' }).click();
    await page.getByTestId('ecran-accueil').waitFor();
    await page.reload();
    await page.getByTestId('ecran-accueil').waitFor();
    // another window session starts locked
    const autre = await contexte.newPage();
    await autre.goto(serveur.url);
    await autre.getByTestId('ecran-connexion').waitFor();
    await autre.close();
  });

  it('the journal lists the entries and reports an intact chain', async () => {
    if (telephone) {
      await page.getByTestId('bouton-plus').click();
      await page.getByTestId('panneau-plus').getByRole('button', { name: 'Audit SHA-256' }).click();
    } else {
      await page.getByTestId('nav-journal').click();
    }
    await page.getByTestId('ecran-journal').waitFor();
    const actions = await page.locator('[data-testid="table-journal"] tbody tr td:nth-child(3)').allTextContents();
    expect(actions).toEqual(['GENERATION_EXEMPLES', 'INITIALISATION']);
    await page.getByRole('button', { name: "Vérifier l'intégrité SHA-256" }).click();
    expect(await page.getByTestId('info-journal').textContent()).toBe('Chaîne SHA-256 intacte (2 entrées).');
    await page.locator('.bouton-empreinte').first().click();
    await page.getByText('Copié').waitFor();
    expect(await violationsGraves(page)).toEqual([]);
  });
});

describe('application code loaded on demand', () => {
  let profil: ReturnType<typeof dossierTemporaire>;
  let contexte: BrowserContext;
  beforeAll(async () => {
    profil = dossierTemporaire();
    contexte = await lancerChromium(profil.chemin);
  });
  afterAll(async () => {
    await contexte?.close();
    profil?.supprimer();
  });

  it('a screen whose code cannot be fetched shows a French message, and "Réessayer" opens it once the file answers', async () => {
    const page = await contexte.newPage();
    await page.setViewportSize({ width: 1280, height: 800 });
    await installerProprietaire(page, serveur.url, PIN, 'CM');

    // The journal screen's file does not answer (a team server gone, a damaged installation).
    const coupure = '**/assets/EcranJournal-*.js';
    await page.route(coupure, (r) => r.abort('connectionrefused'));
    await page.getByTestId('nav-journal').click();
    await page.getByTestId('ecran-indisponible').waitFor();
    expect(await page.getByTestId('ecran-indisponible').getByRole('alert').textContent()).toBe(
      "Cet écran n'a pas pu être chargé. Vérifiez la connexion à l'appareil principal, puis réessayez.",
    );
    expect(await violationsGraves(page)).toEqual([]);
    // The rest of the application still answers; once the file answers, retrying opens the screen.
    await page.unroute(coupure);
    // By keyboard: the retry button takes the focus and Enter.
    await page.getByTestId('ecran-indisponible').getByRole('button', { name: 'Réessayer' }).focus();
    await page.keyboard.press('Enter');
    await page.getByTestId('ecran-journal').waitFor();
    expect(await page.getByTestId('ecran-indisponible').count()).toBe(0);
    await page.close();
  });

  it('when the application file itself cannot be fetched, the page says so in French instead of staying blank', async () => {
    const page = await contexte.newPage();
    await page.route('**/assets/application-*.js', (r) => r.abort('connectionrefused'));
    await page.goto(serveur.url);
    const echec = page.getByTestId('echec-chargement');
    await echec.waitFor();
    expect(await echec.getByRole('alert').textContent()).toBe(
      "Une partie de l'application n'a pas pu être chargée. Vérifiez la connexion à l'appareil principal ou réinstallez l'application, puis réessayez.",
    );
    // "Réessayer" reloads the page, which then starts normally (a new tab: the PIN is asked).
    await page.unroute('**/assets/application-*.js');
    await echec.getByRole('button', { name: 'Réessayer' }).click();
    await page.getByTestId('ecran-connexion').waitFor();
    expect(await echec.count()).toBe(0);
    await page.close();
  });
});
