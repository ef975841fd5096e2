// Browser-shell benchmark (run under an X server, see run.sh). Prints figures; asserts nothing.
//
//   node mesurer.mjs <talmek-flotix> <chromium> [executions=5]
//
// Three programs, each with its own home and profile, one warm-up run each, then N runs taken in
// turn: talmek-flotix in its WebKitGTK window, talmek-flotix with the browser shell (Chromium in
// app mode), and a bare Chromium app window showing a small static page served from this process.
// Per run: process start -> first page script and -> first contentful paint (read from the page's
// clock, performance.timeOrigin + now), then the PSS summed over the program and every process
// under it, 1.5 s after the page reported.
import { spawn } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { descendants, pssKio } from '../commun.mjs';

const [hote, chromium, executionsTexte] = process.argv.slice(2);
if (!hote || !chromium) {
  console.error('usage : node mesurer.mjs <talmek-flotix> <chromium> [executions]');
  process.exit(2);
}
const EXECUTIONS = Number(executionsTexte ?? 5);
const attendre = (ms) => new Promise((r) => setTimeout(r, ms));

// The bare window's page and where it reports (same measurements as the shells' test hook).
const PAGE = `<!doctype html>
<html lang="fr"><head><meta charset="utf-8"><title>Fenêtre nue</title>
<script>
  const debut = performance.timeOrigin + performance.now();
  const envoyer = (fcp) => fetch('/rapport' + location.search, { method: 'POST', body: JSON.stringify({
    scriptMs: debut, premierRenduMs: fcp === null ? null : performance.timeOrigin + fcp }) });
  new PerformanceObserver((l) => {
    const e = l.getEntriesByName('first-contentful-paint')[0];
    if (e) envoyer(e.startTime);
  }).observe({ type: 'paint', buffered: true });
</script></head>
<body><main><h1>TALMEK Flotix</h1><p>Version 2.1.0</p></main></body></html>`;
const rapportsNus = new Map();
const serveur = createServer((req, res) => {
  const url = new URL(req.url, 'http://127.0.0.1');
  if (req.method === 'POST' && url.pathname === '/rapport') {
    let corps = '';
    req.on('data', (d) => { corps += d; });
    req.on('end', () => {
      try { rapportsNus.set(url.searchParams.get('n'), JSON.parse(corps)); } catch { /* ignored */ }
      res.writeHead(204).end();
    });
    return;
  }
  res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' }).end(PAGE);
});

async function executer(nom, args, env, rapport, numero) {
  rmSync(rapport, { force: true });
  rapportsNus.delete(numero);
  const debut = Date.now();
  const enfant = spawn(args[0], args.slice(1), { env: { ...process.env, ...env }, stdio: ['ignore', 'ignore', 'pipe'] });
  let erreurs = '';
  enfant.stderr.on('data', (d) => { erreurs += d; });
  let donnees = null;
  for (let i = 0; i < 1200 && donnees === null; i++) {
    await attendre(50);
    if (nom === 'nu') {
      donnees = rapportsNus.get(numero) ?? null;
    } else if (existsSync(rapport)) {
      try {
        const r = JSON.parse(readFileSync(rapport, 'utf8'));
        if (r && typeof r === 'object' && 'scriptMs' in r) donnees = r;
      } catch { /* partial write */ }
    }
    if (enfant.exitCode !== null) break;
  }
  let pss = null;
  if (donnees !== null) {
    await attendre(1500);
    pss = descendants(enfant.pid).reduce((s, pid) => s + pssKio(pid), 0);
  }
  // The whole family ends, the browser included, before the next run starts.
  const famille = descendants(enfant.pid);
  for (const pid of famille) { try { process.kill(pid, 'SIGTERM'); } catch { /* gone */ } }
  for (let i = 0; i < 200 && famille.some((pid) => existsSync(`/proc/${pid}`)); i++) await attendre(30);
  for (const pid of famille) { try { process.kill(pid, 'SIGKILL'); } catch { /* gone */ } }
  for (let i = 0; i < 100 && famille.some((pid) => existsSync(`/proc/${pid}`)); i++) await attendre(30);
  if (donnees === null) throw new Error(`${nom} : pas de rapport. ${erreurs.slice(0, 400)}`);
  return {
    script: donnees.scriptMs - debut,
    rendu: donnees.premierRenduMs == null ? null : donnees.premierRenduMs - debut,
    pss,
  };
}

const mediane = (valeurs) => {
  const v = valeurs.filter((x) => x !== null && Number.isFinite(x)).sort((a, b) => a - b);
  if (v.length === 0) return null;
  return v.length % 2 ? v[(v.length - 1) / 2] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2;
};
const ms = (x) => (x === null ? '   n/d' : `${Math.round(x).toString().padStart(6)}`);
const mio = (kio) => (kio === null ? 'n/d' : `${(kio / 1024).toFixed(1)} Mio`);

async function principal() {
  await new Promise((r) => serveur.listen(0, '127.0.0.1', r));
  const port = serveur.address().port;
  const racine = mkdtempSync(join(tmpdir(), 'banc-coquille-'));
  // As root in a container Chromium needs --no-sandbox; Xvfb has no GPU.
  const enveloppe = join(racine, 'chromium');
  const options = process.getuid?.() === 0 ? '--no-sandbox --disable-gpu' : '--disable-gpu';
  writeFileSync(enveloppe, `#!/bin/sh\nexec "${chromium}" ${options} "$@"\n`);
  chmodSync(enveloppe, 0o755);
  const programmes = {
    gtk: { libelle: 'talmek-flotix (WebKitGTK)', args: () => [hote] },
    navigateur: { libelle: 'talmek-flotix (navigateur)', args: () => [hote, '--navigateur', enveloppe] },
    nu: {
      libelle: 'Chromium --app nu',
      args: (numero, maison) => [enveloppe, `--app=http://127.0.0.1:${port}/?n=${numero}`, `--user-data-dir=${join(maison, 'profil')}`,
        '--window-size=1200,800', '--no-first-run', '--no-default-browser-check', '--disable-sync',
        '--disable-background-networking', '--disable-component-update', '--password-store=basic'],
    },
  };
  const mesures = Object.fromEntries(Object.keys(programmes).map((n) => [n, []]));
  try {
    const envs = {};
    for (const nom of Object.keys(programmes)) {
      const maison = join(racine, nom);
      for (const d of ['maison', 'donnees', 'cache', 'config']) mkdirSync(join(maison, d), { recursive: true });
      envs[nom] = { HOME: join(maison, 'maison'), XDG_DATA_HOME: join(maison, 'donnees'), XDG_CACHE_HOME: join(maison, 'cache'),
        XDG_CONFIG_HOME: join(maison, 'config'), TALMEK_ESSAI_RAPPORT: join(maison, 'rapport.json') };
    }
    for (let i = -1; i < EXECUTIONS; i++) {  // -1: warm-up
      for (const [nom, p] of Object.entries(programmes)) {
        const numero = `${nom}-${i}`;
        const m = await executer(nom, p.args(numero, join(racine, nom)), envs[nom], envs[nom].TALMEK_ESSAI_RAPPORT, numero);
        if (i >= 0) mesures[nom].push(m);
      }
    }
  } finally {
    serveur.close();
    rmSync(racine, { recursive: true, force: true });
  }
  console.log(`Coquilles : médiane de ${EXECUTIONS} exécutions (après une exécution de chauffe), en ms depuis le lancement du processus`);
  console.log(`Navigateur : ${chromium}`);
  console.log('                              premier script  premier rendu   PSS (tous les processus)');
  for (const [nom, p] of Object.entries(programmes)) {
    const med = (cle) => mediane(mesures[nom].map((r) => r[cle]));
    console.log(`  ${p.libelle.padEnd(28)} ${ms(med('script'))}          ${ms(med('rendu'))}          ${mio(med('pss'))}`);
  }
}

principal().catch((e) => {
  console.error(e instanceof Error ? e.message : e);
  process.exit(1);
});
