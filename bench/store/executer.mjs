// Drives the store benchmark page in headless Chromium and prints its figures.
import { readdirSync, readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { lancerChromium, servirDossier } from '../commun.mjs';

const racine = resolve(process.argv[2] ?? 'build/bench-store');
const serveur = await servirDossier(racine);
const { contexte, fermer } = await lancerChromium({ prefixe: 'talmek-banc-' });
const f = (x) => x.toFixed(2).padStart(9);

// CPU time (user + system, ms) used so far by the Chromium processes this driver started: a
// figure that shared machines disturb much less than elapsed time.
const TICKS_PAR_S = 100;
function cpuChromiumMs() {
  const parents = new Map();
  const cpu = new Map();
  for (const nom of readdirSync('/proc')) {
    if (!/^\d+$/.test(nom)) continue;
    try {
      const stat = readFileSync(`/proc/${nom}/stat`, 'utf8');
      const champs = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(nom), Number(champs[1]));
      cpu.set(Number(nom), Number(champs[11]) + Number(champs[12]));
    } catch {
      // process gone meanwhile
    }
  }
  let total = 0;
  for (const [pid, ticks] of cpu) {
    for (let p = parents.get(pid); p !== undefined && p > 1; p = parents.get(p)) {
      if (p === process.pid) {
        total += ticks;
        break;
      }
    }
  }
  return (total * 1000) / TICKS_PAR_S;
}

async function mesurer(page, fonction, argument) {
  const avant = cpuChromiumMs();
  const r = await page.evaluate(fonction, argument);
  return { ...r, cpuMs: cpuChromiumMs() - avant };
}
try {
  const page = await contexte.newPage();
  await page.goto(serveur.url);
  await page.waitForFunction(() => window.banc !== undefined);
  console.log('Banc du magasin local (Chromium sans interface)');
  const charge = readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
  console.log(`Charge de la machine au départ (1, 5, 15 min) : ${charge}`);
  for (const [durabilite, cible] of [['relaxed', 5], ['strict', 20]]) {
    const r = await mesurer(page, (d) => window.banc.sauvegardes(d, 1000), durabilite);
    console.log(
      `enregistrerFiche x${r.n} (${durabilite.padEnd(7)}) : médiane ${f(r.medianeMs)} ms  p95 ${f(r.p95Ms)} ms  max ${f(r.maxMs)} ms  total ${f(r.totalMs)} ms  CPU ${f(r.cpuMs / r.n)} ms/fiche  (objectif médiane < ${cible} ms)`,
    );
  }
  await page.evaluate(() => window.banc.preparerLecture(10_000));
  const l = await mesurer(page, () => window.banc.lecture());
  console.log(
    `lireTable ${l.lues} fiches : première ${f(l.premiereMs)} ms  médiane ${f(l.medianeMs)} ms  max ${f(l.maxMs)} ms  CPU ${f(l.cpuMs / 6)} ms/lecture  (objectif < 200 ms)`,
  );
  await page.evaluate(() => window.banc.preparerJournal(100_000));
  const v = await mesurer(page, () => window.banc.verification());
  console.log(
    `verifierJournal ${v.resultat.total} entrées (intact=${v.resultat.intact}) : première ${f(v.premiereMs)} ms  médiane ${f(v.medianeMs)} ms  max ${f(v.maxMs)} ms  CPU ${f(v.cpuMs / 3)} ms/vérification  (objectif < 3000 ms)`,
  );
  console.log(`Charge de la machine à la fin : ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`);
} finally {
  await fermer();
  await serveur.fermer();
}
