// Drives the store benchmark page in headless Chromium and prints its figures.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { cpuChromiumMs, lancerChromium, servirDossier } from '../commun.mjs';

const racine = resolve(process.argv[2] ?? 'build/bench-store');
const nLecture = Number(process.argv[3] ?? 10_000);
const nJournal = Number(process.argv[4] ?? 100_000);
const serveur = await servirDossier(racine);
const { contexte, fermer } = await lancerChromium({ prefixe: 'talmek-banc-' });
const f = (x) => x.toFixed(2).padStart(9);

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
    const r = await mesurer(page, ([d, n]) => window.banc.sauvegardes(d, 1000, n), [durabilite, nLecture]);
    console.log(
      `enregistrerFiche x${r.n} (${durabilite.padEnd(7)}, table de ${r.taille} fiches) : médiane ${f(r.medianeMs)} ms  p95 ${f(r.p95Ms)} ms  max ${f(r.maxMs)} ms  total ${f(r.totalMs)} ms  CPU ${f(r.cpuMs / r.n)} ms/fiche  (objectif médiane < ${cible} ms)`,
    );
  }
  await page.evaluate((n) => window.banc.preparerLecture(n), nLecture);
  const l = await mesurer(page, () => window.banc.lecture());
  console.log(
    `lireTable ${l.lues} fiches : première (lecture de la base) ${f(l.premiereMs)} ms  suivantes (copie de la page) médiane ${f(l.medianeMs)} ms  max ${f(l.maxMs)} ms  CPU ${f(l.cpuMs / 6)} ms/lecture  (objectif < 200 ms)`,
  );
  await page.evaluate((n) => window.banc.preparerJournal(n), nJournal);
  const v = await mesurer(page, () => window.banc.verification());
  console.log(
    `verifierJournal ${v.resultat.total} entrées (intact=${v.resultat.intact}) : première ${f(v.premiereMs)} ms  médiane ${f(v.medianeMs)} ms  max ${f(v.maxMs)} ms  CPU ${f(v.cpuMs / 3)} ms/vérification  (objectif < 8000 ms pour 300 000 entrées)`,
  );
  console.log(
    `verifierJournal : progression annoncée ${v.avis} fois, jusqu'à ${v.pourcent} % ; plus longue tâche du fil principal pendant les vérifications ${f(v.tacheMaxMs)} ms (page réactive : objectif < 100 ms)`,
  );
  console.log(`Charge de la machine à la fin : ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`);
} finally {
  await fermer();
  await serveur.fermer();
}
