// Drives the money rules benchmark page in headless Chromium and prints its figures.
import { loadavg, cpus } from 'node:os';
import { resolve } from 'node:path';
import { lancerChromium, servirDossier } from '../commun.mjs';

const racine = resolve(process.argv[2] ?? 'build/bench-pilotage');
const nVersements = Number(process.argv[3] ?? 150_000);
const nInterventions = Number(process.argv[4] ?? 5_000);
const nMesures = Number(process.argv[5] ?? 15);
const serveur = await servirDossier(racine);
const { contexte, fermer } = await lancerChromium({ prefixe: 'talmek-banc-pilotage-' });
const f = (x) => x.toFixed(1).padStart(7);
const ligne = (nom, s, fin = '') => console.log(`${nom.padEnd(44)} x${s.n} : médiane ${f(s.medianeMs)} ms  p95 ${f(s.p95Ms)} ms  max ${f(s.maxMs)} ms${fin}`);
console.log(`Charge de la machine (moyenne 1 min) : ${loadavg()[0].toFixed(1)} pour ${cpus().length} cœurs`);
try {
  const page = await contexte.newPage();
  await page.goto(serveur.url);
  await page.waitForFunction(() => window.banc !== undefined);
  const tailles = await page.evaluate(([v, i]) => window.banc.preparer(v, i), [nVersements, nInterventions]);
  console.log(`Banc des montants (Chromium sans interface, en mémoire) : ${JSON.stringify(tailles)}`);
  const t = await page.evaluate((n) => window.banc.tableau(n), nMesures);
  ligne('Tableau de bord (soldes, chiffres, alertes)', t, `  (${t.alertes} alertes ; objectif < 300 ms)`);
  const r = await page.evaluate((n) => window.banc.rentabilite(n), nMesures);
  ligne('Rentabilité par véhicule, un mois', r.mois, '  (objectif < 300 ms)');
  ligne('Rentabilité par véhicule, douze mois', r.annee, '  (objectif < 300 ms)');
  if (process.env.TALMEK_BANC_LECTURE === '1') {
    const l = await page.evaluate((n) => window.banc.lecture(n), 5);
    ligne('Pour mémoire : lecture des cinq tables (IndexedDB)', l);
  }
} finally {
  await fermer();
  await serveur.fermer();
}
