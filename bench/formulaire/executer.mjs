// Drives the record form benchmark page in headless Chromium and prints its figures.
import { mkdtempSync, rmSync } from 'node:fs';
import { readFile, stat } from 'node:fs/promises';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { chromium } from 'playwright-core';

const racine = resolve(process.argv[2] ?? 'build/bench-formulaire');
const nRendus = Number(process.argv[3] ?? 30);
const nFrappes = Number(process.argv[4] ?? 200);
const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
};
const serveur = createServer(async (req, res) => {
  try {
    let f = normalize(join(racine, decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname)));
    if (f !== racine && !f.startsWith(racine + sep)) throw new Error('hors racine');
    if ((await stat(f)).isDirectory()) f = join(f, 'index.html');
    res.writeHead(200, { 'Content-Type': types[extname(f)] ?? 'application/octet-stream' });
    res.end(await readFile(f));
  } catch {
    res.writeHead(404).end();
  }
});
await new Promise((ok) => serveur.listen(0, '127.0.0.1', ok));
const profil = mkdtempSync(join(tmpdir(), 'talmek-banc-formulaire-'));
const contexte = await chromium.launchPersistentContext(profil, {
  executablePath: '/usr/bin/chromium',
  headless: true,
  viewport: { width: 1280, height: 900 },
  args: [
    '--no-sandbox',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
  ],
});
const f = (x) => x.toFixed(2).padStart(7);
try {
  const page = await contexte.newPage();
  await page.goto(`http://127.0.0.1:${serveur.address().port}/`);
  await page.waitForFunction(() => window.banc !== undefined);
  console.log('Banc du formulaire de fiche (Chromium sans interface, contrat à 27 champs affichés, médianes après échauffement)');
  for (const [largeur, hauteur] of [[1280, 900], [360, 740]]) {
    await page.setViewportSize({ width: largeur, height: hauteur });
    const r = await page.evaluate((n) => window.banc.rendus(n), nRendus);
    console.log(
      `${String(largeur).padStart(4)} px  rendu initial x${r.n} : première de la série ${f(r.premierMs)} ms (dont script ${f(r.premierScriptMs)} ms)  médiane ${f(r.medianeMs)} ms  p95 ${f(r.p95Ms)} ms  max ${f(r.maxMs)} ms  (objectif < 50 ms)`,
    );
    const k = await page.evaluate((n) => window.banc.frappes(n), nFrappes);
    console.log(
      `${String(largeur).padStart(4)} px  frappe -> valeurs calculées x${k.n} : médiane ${f(k.medianeMs)} ms  p95 ${f(k.p95Ms)} ms  max ${f(k.maxMs)} ms  (objectif < 8 ms)`,
    );
  }
} finally {
  await contexte.close();
  serveur.close();
  rmSync(profil, { recursive: true, force: true });
}
