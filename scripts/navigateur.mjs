// Debian's headless Chromium and a loopback static file server, shared by the end-to-end tests
// (tests/e2e/outils.ts) and the benchmarks (bench/commun.mjs).
import { readFile, stat } from 'node:fs/promises';
import { createServer } from 'node:http';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { chromium } from 'playwright-core';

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

export const TYPES_CONTENU = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.woff2': 'font/woff2',
};

/**
 * Serves `racine` read-only on 127.0.0.1 (a port chosen by the system); paths outside it and
 * missing files get 404. Answers carry "Cache-Control: no-store" unless `cachable` (a benchmark
 * that measures starts with the browser's own cache).
 */
export async function servirDossier(racine, { cachable = false } = {}) {
  const base = resolve(racine);
  const serveur = createServer(async (req, res) => {
    try {
      const chemin = decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname);
      let fichier = normalize(join(base, chemin));
      if (fichier !== base && !fichier.startsWith(base + sep)) throw new Error('hors racine');
      if ((await stat(fichier)).isDirectory()) fichier = join(fichier, 'index.html');
      const contenu = await readFile(fichier);
      const entetes = { 'Content-Type': TYPES_CONTENU[extname(fichier)] ?? 'application/octet-stream' };
      if (!cachable) entetes['Cache-Control'] = 'no-store';
      res.writeHead(200, entetes);
      res.end(contenu);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((ok) => serveur.listen(0, '127.0.0.1', ok));
  return {
    url: `http://127.0.0.1:${serveur.address().port}/`,
    fermer: () =>
      new Promise((ok) => {
        serveur.closeAllConnections();
        serveur.close(() => ok());
      }),
  };
}

/** Headless Chromium with a persistent profile in `dossierProfil`. */
export function lancerContexte(dossierProfil, { viewport } = {}) {
  return chromium.launchPersistentContext(dossierProfil, {
    executablePath: CHEMIN_CHROMIUM,
    args: ARGUMENTS_CHROMIUM,
    headless: true,
    ...(viewport ? { viewport } : {}),
  });
}
