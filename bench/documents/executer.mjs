// Drives the documents test page in headless Chromium and prints the PDF timings.
import { resolve } from 'node:path';
import { lancerChromium, servirDossier } from '../commun.mjs';

const racine = resolve(process.argv[2] ?? 'build/harnais');
const repetitions = Number(process.argv[3] ?? 3);
const serveur = await servirDossier(racine);
const ms = (x) => `${x.toFixed(0).padStart(6)} ms`;
const mediane = (t) => [...t].sort((a, b) => a - b)[Math.floor(t.length / 2)];
const resultats = { premiere: [], fiche: [], e100: [], e1000: [], tache: [] };
try {
  for (let i = 0; i < repetitions; i++) {
    const { contexte, fermer } = await lancerChromium({ prefixe: 'talmek-banc-documents-' });
    try {
      const page = await contexte.newPage();
      // Long tasks (over 50 ms) of the page's main thread.
      await page.addInitScript(() => {
        window.__taches = [];
        new PerformanceObserver((l) => {
          for (const e of l.getEntries()) window.__taches.push(e.duration);
        }).observe({ type: 'longtask', buffered: true });
      });
      await page.goto(`${serveur.url}documents.html`);
      await page.waitForFunction(() => window.__documents !== undefined);
      await page.evaluate(() => (window.__taches.length = 0));
      const premiere = await page.evaluate(() => window.__documents.fiche());
      const fiche = await page.evaluate(() => window.__documents.fiche());
      const e100 = await page.evaluate(() => window.__documents.etat(100));
      const e1000 = await page.evaluate(() => window.__documents.etat(1000));
      const taches = await page.evaluate(() => window.__taches);
      resultats.premiere.push(premiere.ms);
      resultats.fiche.push(fiche.ms);
      resultats.e100.push(e100.ms);
      resultats.e1000.push(e1000.ms);
      resultats.tache.push(taches.length ? Math.max(...taches) : 0);
      console.log(
        `passe ${i + 1} : première fiche ${ms(premiere.ms)}  fiche suivante ${ms(fiche.ms)}  état 100 lignes ${ms(e100.ms)}  état 1 000 lignes ${ms(e1000.ms)} (${(e1000.octets / 1024).toFixed(0)} Kio)  tâche principale la plus longue ${ms(resultats.tache.at(-1))}`,
      );
    } finally {
      await fermer();
    }
  }
  console.log('Médianes (Chromium sans interface, rendu dans le travailleur PDF) :');
  console.log(`  première fiche, écrivain et polices chargés compris : ${ms(mediane(resultats.premiere))}  (objectif < 1 500 ms)`);
  console.log(`  fiche suivante                                      : ${ms(mediane(resultats.fiche))}`);
  console.log(`  état de 100 lignes                                  : ${ms(mediane(resultats.e100))}`);
  console.log(`  état de 1 000 lignes                                : ${ms(mediane(resultats.e1000))}  (objectif < 4 000 ms)`);
  console.log(`  tâche la plus longue du fil principal               : ${ms(Math.max(...resultats.tache))}  (objectif < 200 ms)`);
} finally {
  await serveur.fermer();
}
