// Shared pieces of the benchmark drivers: a loopback static file server and Debian's headless
// Chromium with a persistent profile.
import { mkdtempSync, rmSync } from 'node:fs';
import { readFile, stat } from 'node:fs/promises';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { chromium } from 'playwright-core';

export const TYPES_PAR_DEFAUT = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
};

/** Serves `racine` read-only on 127.0.0.1 (port chosen by the system); refuses paths outside it. */
export async function servirDossier(racine, types = TYPES_PAR_DEFAUT) {
  const base = resolve(racine);
  const serveur = createServer(async (req, res) => {
    try {
      let f = normalize(join(base, decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname)));
      if (f !== base && !f.startsWith(base + sep)) throw new Error('hors racine');
      if ((await stat(f)).isDirectory()) f = join(f, 'index.html');
      res.writeHead(200, { 'Content-Type': types[extname(f)] ?? 'application/octet-stream' });
      res.end(await readFile(f));
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((ok) => serveur.listen(0, '127.0.0.1', ok));
  return { url: `http://127.0.0.1:${serveur.address().port}/`, fermer: () => serveur.close() };
}

export const ARGUMENTS_CHROMIUM = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

/**
 * Headless Chromium with a persistent context. Without `profil`, the profile is a new temporary
 * folder (name starting with `prefixe`) that `fermer()` removes; a given `profil` is kept.
 */
export async function lancerChromium({ profil, prefixe = 'talmek-banc-', viewport } = {}) {
  const temporaire = profil === undefined;
  const dossier = temporaire ? mkdtempSync(join(tmpdir(), prefixe)) : profil;
  const supprimer = () => {
    if (temporaire) rmSync(dossier, { recursive: true, force: true });
  };
  let contexte;
  try {
    contexte = await chromium.launchPersistentContext(dossier, {
      executablePath: '/usr/bin/chromium',
      headless: true,
      ...(viewport ? { viewport } : {}),
      args: ARGUMENTS_CHROMIUM,
    });
  } catch (e) {
    supprimer();
    throw e;
  }
  return {
    contexte,
    profil: dossier,
    async fermer() {
      try {
        await contexte.close();
      } finally {
        supprimer();
      }
    },
  };
}
