// Start-up benchmark of the host against a bare WebKitGTK window (run under an X server, see
// run.sh). Prints figures; asserts nothing.
//
//   node mesurer.mjs <talmek-flotix> <banc_fenetre_nue> [executions=10]
//
// For each program and each compositing setting: one warm-up run, then N runs alternating the
// two programs. Per run: process start -> first page script, process start -> first contentful
// paint (both read from the page's clock, performance.timeOrigin + now), then the PSS summed over
// the program and every process under it (WebKit web and network processes), 1.5 s after the
// page reported.
import { spawn, execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { descendants, pssKio } from '../commun.mjs';

const [hote, nue, executionsTexte] = process.argv.slice(2);
if (!hote || !nue) {
  console.error('usage : node mesurer.mjs <talmek-flotix> <banc_fenetre_nue> [executions]');
  process.exit(2);
}
const EXECUTIONS = Number(executionsTexte ?? 10);
const attendre = (ms) => new Promise((r) => setTimeout(r, ms));

function nomProcessus(pid) {
  try { return readFileSync(`/proc/${pid}/comm`, 'utf8').trim(); } catch { return '?'; }
}

async function executer(programme, env, dossier, numero) {
  const rapport = join(dossier, `rapport-${numero}.json`);
  rmSync(rapport, { force: true });
  const envComplet = { ...process.env, ...env, TALMEK_ESSAI_RAPPORT: rapport, BANC_RAPPORT: rapport };
  const debut = Date.now();
  const enfant = spawn(programme, [], { env: envComplet, stdio: ['ignore', 'ignore', 'pipe'] });
  let erreurs = '';
  enfant.stderr.on('data', (d) => { erreurs += d; });
  let donnees = null;
  for (let i = 0; i < 600 && donnees === null; i++) {
    await attendre(50);
    if (existsSync(rapport)) {
      try {
        const r = JSON.parse(readFileSync(rapport, 'utf8'));
        if (r && typeof r === 'object' && 'scriptMs' in r) donnees = r;
      } catch { /* partial write or the round-trip line */ }
    }
    if (enfant.exitCode !== null) break;
  }
  let pss = null;
  const detail = {};
  if (donnees !== null) {
    await attendre(1500);
    pss = 0;
    for (const pid of descendants(enfant.pid)) {
      const k = pssKio(pid);
      pss += k;
      const nom = nomProcessus(pid);
      detail[nom] = (detail[nom] ?? 0) + k;
    }
  }
  const famille = descendants(enfant.pid);
  enfant.kill('SIGTERM');
  await new Promise((r) => (enfant.exitCode !== null ? r() : enfant.once('exit', r)));
  // Let the WebKit processes of this run end before the next one starts.
  for (let i = 0; i < 100 && famille.some((pid) => existsSync(`/proc/${pid}`)); i++) await attendre(30);
  if (donnees === null) throw new Error(`${programme} : pas de rapport. ${erreurs.slice(0, 400)}`);
  return {
    script: donnees.scriptMs - debut,
    rendu: donnees.premierRenduMs == null ? null : donnees.premierRenduMs - debut,
    pss,
    detail,
  };
}

const mediane = (valeurs) => {
  const v = valeurs.filter((x) => x !== null && Number.isFinite(x)).sort((a, b) => a - b);
  if (v.length === 0) return null;
  return v.length % 2 ? v[(v.length - 1) / 2] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2;
};
const ms = (x) => (x === null ? '   n/d' : `${Math.round(x).toString().padStart(6)}`);
const mio = (kio) => (kio === null ? 'n/d' : `${(kio / 1024).toFixed(1)} Mio`);
const rapportRatio = (a, b) => (a === null || b === null ? 'n/d' : `${(a / b).toFixed(2)}×`);

function tailleFichier(chemin) {
  const brute = statSync(chemin).size;
  const dossier = mkdtempSync(join(tmpdir(), 'banc-taille-'));
  let nue = null;
  try {
    execFileSync('strip', ['-o', join(dossier, 'x'), chemin]);
    nue = statSync(join(dossier, 'x')).size;
  } catch { /* strip unavailable */ }
  rmSync(dossier, { recursive: true, force: true });
  return { brute, nue };
}

async function principal() {
  const racine = mkdtempSync(join(tmpdir(), 'banc-demarrage-'));
  const resultats = {};
  try {
    for (const [reglage, envReglage] of [
      ['aucune variable d\'environnement', {}],
      ['WEBKIT_DISABLE_COMPOSITING_MODE=1', { WEBKIT_DISABLE_COMPOSITING_MODE: '1' }],
    ]) {
      const progs = { hote, nue };
      const envs = {};
      for (const nom of Object.keys(progs)) {
        const maison = join(racine, `${nom}-${Object.keys(envReglage).length}`);
        for (const d of ['maison', 'donnees', 'cache', 'config']) mkdirSync(join(maison, d), { recursive: true });
        envs[nom] = {
          ...envReglage,
          HOME: join(maison, 'maison'),
          XDG_DATA_HOME: join(maison, 'donnees'),
          XDG_CACHE_HOME: join(maison, 'cache'),
          XDG_CONFIG_HOME: join(maison, 'config'),
        };
        await executer(progs[nom], envs[nom], maison, 'chauffe'); // warm-up
      }
      const mesures = { hote: [], nue: [] };
      for (let i = 0; i < EXECUTIONS; i++) {
        for (const nom of Object.keys(progs)) {
          mesures[nom].push(await executer(progs[nom], envs[nom], join(racine, `${nom}-${Object.keys(envReglage).length}`), i));
        }
      }
      resultats[reglage] = mesures;
    }
  } finally {
    rmSync(racine, { recursive: true, force: true });
  }

  console.log(`Démarrage : médiane de ${EXECUTIONS} exécutions (après une exécution de chauffe), en ms depuis le lancement du processus`);
  console.log('talmek-flotix peint toujours sans le compositeur accéléré (son propre réglage) ; la fenêtre nue');
  console.log('garde le réglage par défaut de WebKit sauf sous WEBKIT_DISABLE_COMPOSITING_MODE=1.');
  for (const [reglage, m] of Object.entries(resultats)) {
    const med = (nom, cle) => mediane(m[nom].map((r) => r[cle]));
    console.log(`\n[${reglage}]`);
    console.log('                         premier script  premier rendu   PSS (hôte + WebKit)');
    for (const [nom, libelle] of [['hote', 'talmek-flotix'], ['nue', 'fenêtre nue']]) {
      console.log(`  ${libelle.padEnd(22)} ${ms(med(nom, 'script'))}          ${ms(med(nom, 'rendu'))}          ${mio(med(nom, 'pss'))}`);
    }
    console.log(`  rapport hôte / nue      ${rapportRatio(med('hote', 'script'), med('nue', 'script')).padStart(6)}          ${rapportRatio(med('hote', 'rendu'), med('nue', 'rendu')).padStart(6)}          ${rapportRatio(med('hote', 'pss'), med('nue', 'pss'))}   (objectif ≤ 1.2×)`);
    const dernier = m.hote[m.hote.length - 1].detail;
    console.log(`  PSS par processus (talmek-flotix, dernière exécution) : ${Object.entries(dernier).map(([n, k]) => `${n} ${mio(k)}`).join(', ')}`);
  }
  const t = tailleFichier(hote);
  console.log(`\nTaille de l'exécutable : ${(t.brute / 1048576).toFixed(2)} Mio` +
    (t.nue === null ? '' : ` (${(t.nue / 1048576).toFixed(2)} Mio sans symboles)`) + ' (objectif < 6 Mio)');
}

principal().catch((e) => {
  console.error(e instanceof Error ? e.message : e);
  process.exit(1);
});
