// Drives the record form benchmark page in headless Chromium and prints its figures.
import { resolve } from 'node:path';
import { lancerChromium, servirDossier } from '../commun.mjs';

const racine = resolve(process.argv[2] ?? 'build/bench-formulaire');
const nRendus = Number(process.argv[3] ?? 30);
const nFrappes = Number(process.argv[4] ?? 200);
const serveur = await servirDossier(racine);
const { contexte, fermer } = await lancerChromium({ prefixe: 'talmek-banc-formulaire-', viewport: { width: 1280, height: 900 } });
const f = (x) => x.toFixed(2).padStart(7);
try {
  const page = await contexte.newPage();
  await page.goto(serveur.url);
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
  await fermer();
  await serveur.fermer();
}
