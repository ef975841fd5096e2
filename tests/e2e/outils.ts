/// <reference types="node" />
// Shared end-to-end helpers: Debian's Chromium through playwright-core and the loopback file
// server (both from scripts/navigateur.mjs, shared with the benchmarks), Vite builds, and the
// set-up steps the application tests share.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import { ARGUMENTS_CHROMIUM, CHEMIN_CHROMIUM, lancerContexte } from '../../scripts/navigateur.mjs';

export { servirDossier, type Serveur } from '../../scripts/navigateur.mjs';

export const RACINE_DEPOT = resolve(fileURLToPath(new URL('.', import.meta.url)), '../..');

/** A temporary folder removed by the returned function. */
export function dossierTemporaire(prefixe = 'talmek-e2e-'): { chemin: string; supprimer(): void } {
  const chemin = mkdtempSync(join(tmpdir(), prefixe));
  return { chemin, supprimer: () => rmSync(chemin, { recursive: true, force: true }) };
}

/** Builds a page with Vite from a config file at the repository root; returns nothing, throws on failure. */
export function construireAvecVite(fichierConfig: string): void {
  execFileSync(join(RACINE_DEPOT, 'node_modules/.bin/vite'), ['build', '--config', fichierConfig, '--logLevel', 'warn'], {
    cwd: RACINE_DEPOT,
    stdio: ['ignore', 'inherit', 'inherit'],
  });
}

/** Headless Chromium with a persistent profile in `dossierProfil`. */
export function lancerChromium(dossierProfil: string): Promise<BrowserContext> {
  return lancerContexte(dossierProfil);
}

export interface ChromiumTuable {
  navigateur: Browser;
  contexte: BrowserContext;
  /** Kills the whole browser at once (SIGKILL to its process group), as a power cut would. */
  tuer(): Promise<void>;
}

/**
 * Chromium started by this process (so it can be killed without a clean shutdown) and reached
 * over the DevTools protocol; the profile lives in `dossierProfil`.
 */
export async function lancerChromiumTuable(dossierProfil: string): Promise<ChromiumTuable> {
  const processus = spawn(
    CHEMIN_CHROMIUM,
    [...ARGUMENTS_CHROMIUM, '--headless', `--user-data-dir=${dossierProfil}`, '--remote-debugging-port=0', 'about:blank'],
    { detached: true, stdio: ['ignore', 'ignore', 'pipe'] },
  );
  const termine = new Promise<void>((ok) => processus.once('exit', () => ok()));
  const adresse = await new Promise<string>((ok, echec) => {
    let sortie = '';
    const delai = setTimeout(() => echec(new Error(`Chromium ne répond pas : ${sortie}`)), 30_000);
    processus.stderr!.on('data', (morceau: Buffer) => {
      sortie += morceau.toString();
      const m = /DevTools listening on (ws:\/\/\S+)/.exec(sortie);
      if (m) {
        clearTimeout(delai);
        ok(m[1]!);
      }
    });
    processus.once('exit', (code) => {
      clearTimeout(delai);
      echec(new Error(`Chromium s'est arrêté (${code}) : ${sortie}`));
    });
  });
  processus.stderr!.resume();
  const navigateur = await chromium.connectOverCDP(adresse);
  return {
    navigateur,
    contexte: navigateur.contexts()[0]!,
    async tuer() {
      try {
        process.kill(-processus.pid!, 'SIGKILL');
      } catch {
        // already gone
      }
      await termine;
      await navigateur.close().catch(() => undefined);
    },
  };
}

/** Builds the application with Vite into `dossier` (emptied first); throws on failure. */
export function construireApplication(dossier: string): void {
  execFileSync(join(RACINE_DEPOT, 'node_modules/.bin/vite'), ['build', '--outDir', dossier, '--emptyOutDir', '--logLevel', 'warn'], {
    cwd: RACINE_DEPOT,
    stdio: 'inherit',
  });
}

export interface PageApplication {
  contexte: BrowserContext;
  page: Page;
  /** The profile folder (removed by `fermer`). */
  profil: string;
  /** Closes the browser and removes its profile. */
  fermer(): Promise<void>;
}

/** Headless Chromium in a fresh temporary profile, with one page of the given size. */
export async function ouvrirPage(largeur: number, hauteur: number): Promise<PageApplication> {
  const profil = dossierTemporaire();
  try {
    const contexte = await lancerChromium(profil.chemin);
    const page = await contexte.newPage();
    await page.setViewportSize({ width: largeur, height: hauteur });
    return {
      contexte,
      page,
      profil: profil.chemin,
      async fermer() {
        try {
          await contexte.close();
        } finally {
          profil.supprimer();
        }
      },
    };
  } catch (e) {
    profil.supprimer();
    throw e;
  }
}

/**
 * Loads the application at `url` on a fresh profile and creates the owner "Chef" of "Taxi Plus"
 * in country `pays` with `pin` through the set-up screens, up to the dashboard.
 */
export async function installerProprietaire(page: Page, url: string, pin: string, pays: string): Promise<void> {
  await page.goto(url);
  await page.getByTestId('ecran-installation').waitFor();
  await page.getByTestId('champ-identifiant').fill('Chef');
  await page.getByTestId('champ-pin').fill(pin);
  await page.getByTestId('champ-pays').selectOption(pays);
  await page.getByRole('button', { name: 'Configurer ma structure' }).click();
  await page.getByLabel('Nom de votre structure').fill('Taxi Plus');
  await page.getByTestId('bouton-creer-proprietaire').click();
  await page.getByTestId('ecran-accueil').waitFor();
}

/**
 * Loads the application at `url` on a fresh profile, creates the owner "Chef" of "Taxi Plus"
 * (Congo) with `pin` through the set-up screens, then loads the examples of the five modules.
 */
export async function installerAvecExemples(page: Page, url: string, pin: string): Promise<void> {
  await installerProprietaire(page, url, pin, 'CG');
  await page.getByRole('button', { name: 'Charger des exemples (5 modules)' }).click();
  await page.getByTestId('chiffre-total').getByText('19').waitFor();
}

/** Serious and critical axe-core findings on the page as it is now. */
export async function violationsGraves(page: Page): Promise<string[]> {
  // Through the DevTools protocol: the application's content-security policy refuses inline
  // scripts, as it should, and a script tag would be one.
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Runtime.evaluate', { expression: readFileSync(join(RACINE_DEPOT, 'node_modules/axe-core/axe.min.js'), 'utf8') });
  await cdp.detach();
  const resultat = await page.evaluate(async () => {
    const axe = (window as unknown as { axe: { run(): Promise<{ violations: { id: string; impact: string; nodes: { target: string[] }[] }[] }> } }).axe;
    return (await axe.run()).violations;
  });
  return resultat
    .filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
}
