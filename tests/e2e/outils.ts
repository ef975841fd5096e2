/// <reference types="node" />
// Shared end-to-end helpers: Debian's Chromium through playwright-core, a loopback HTTP server
// for built pages, Vite builds, and the set-up steps the application tests share.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { readFile, stat } from 'node:fs/promises';
import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';

export const RACINE_DEPOT = resolve(fileURLToPath(new URL('.', import.meta.url)), '../..');
export const CHEMIN_CHROMIUM = '/usr/bin/chromium';
export const ARGUMENTS_CHROMIUM = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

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

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.woff2': 'font/woff2',
};

export interface Serveur {
  url: string;
  fermer(): Promise<void>;
}

/** Serves a folder read-only on 127.0.0.1 (a port chosen by the system). */
export async function servirDossier(racine: string): Promise<Serveur> {
  const base = resolve(racine);
  const serveur = createServer(async (req, res) => {
    try {
      const chemin = decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname);
      let fichier = normalize(join(base, chemin));
      if (fichier !== base && !fichier.startsWith(base + sep)) throw new Error('hors racine');
      if ((await stat(fichier)).isDirectory()) fichier = join(fichier, 'index.html');
      const contenu = await readFile(fichier);
      res.writeHead(200, { 'Content-Type': TYPES[extname(fichier)] ?? 'application/octet-stream', 'Cache-Control': 'no-store' });
      res.end(contenu);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise<void>((ok) => serveur.listen(0, '127.0.0.1', ok));
  const { port } = serveur.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}/`,
    fermer: () =>
      new Promise<void>((ok) => {
        serveur.closeAllConnections();
        serveur.close(() => ok());
      }),
  };
}

/** Headless Chromium with a persistent profile in `dossierProfil`. */
export function lancerChromium(dossierProfil: string): Promise<BrowserContext> {
  return chromium.launchPersistentContext(dossierProfil, {
    executablePath: CHEMIN_CHROMIUM,
    args: ARGUMENTS_CHROMIUM,
    headless: true,
  });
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
 * Loads the application at `url` on a fresh profile, creates the owner "Chef" of "Taxi Plus"
 * (Congo) with `pin` through the set-up screens, then loads the examples of the five modules.
 */
export async function installerAvecExemples(page: Page, url: string, pin: string): Promise<void> {
  await page.goto(url);
  await page.getByTestId('ecran-installation').waitFor();
  await page.getByTestId('champ-identifiant').fill('Chef');
  await page.getByTestId('champ-pin').fill(pin);
  await page.getByTestId('champ-pays').selectOption('CG');
  await page.getByRole('button', { name: 'Configurer ma structure' }).click();
  await page.getByLabel('Nom de votre structure').fill('Taxi Plus');
  await page.getByTestId('bouton-creer-proprietaire').click();
  await page.getByTestId('ecran-accueil').waitFor();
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
