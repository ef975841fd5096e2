// Drives the module screen benchmark page in headless Chromium and prints its figures.
import { writeFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { lancerChromium, servirDossier } from '../commun.mjs';

const racine = resolve(process.argv[2] ?? 'build/bench-module');
const nFiches = Number(process.argv[3] ?? 10_000);
const nAutres = Number(process.argv[4] ?? 0);
const nOuvertures = Number(process.argv[5] ?? 20);
const nFrappes = Number(process.argv[6] ?? 100);
const LIBELLES_FRAPPE = {
  prolonge: 'texte prolongé (résultat filtré)',
  nouveau: 'texte nouveau (toutes les fiches)',
  vide: 'boîte vidée (liste entière)',
};

/**
 * With TALMEK_BANC_PROFIL=<prefix>, the keystrokes run under the CPU profiler: the profile is
 * written to <prefix>-<width>.cpuprofile and the functions that take most time are printed.
 */
async function demarrerProfil(page) {
  const client = await page.context().newCDPSession(page);
  await client.send('Profiler.enable');
  await client.send('Profiler.setSamplingInterval', { interval: 200 });
  await client.send('Profiler.start');
  return {
    async arreter(fichier) {
      const { profile } = await client.send('Profiler.stop');
      await client.detach();
      writeFileSync(fichier, JSON.stringify(profile));
      const propre = new Map();
      const dt = profile.timeDeltas ?? [];
      const parNoeud = new Map(profile.nodes.map((nd) => [nd.id, nd]));
      profile.samples.forEach((id, i) => {
        const nd = parNoeud.get(id);
        const cf = nd.callFrame;
        const cle = `${cf.functionName || '(anonyme)'} ${cf.url.split('/').pop()}:${cf.lineNumber + 1}`;
        propre.set(cle, (propre.get(cle) ?? 0) + (dt[i] ?? 0) / 1000);
      });
      const total = [...propre.values()].reduce((a, b) => a + b, 0);
      console.log(`      profil (${fichier}) : ${total.toFixed(0)} ms échantillonnés ; temps propre le plus élevé :`);
      for (const [cle, ms] of [...propre].sort((a, b) => b[1] - a[1]).slice(0, 18)) console.log(`        ${ms.toFixed(0).padStart(6)} ms  ${cle}`);
    },
  };
}

const serveur = await servirDossier(racine);
const { contexte, fermer } = await lancerChromium({ prefixe: 'talmek-banc-module-', viewport: { width: 1280, height: 900 } });
const f = (x) => x.toFixed(2).padStart(7);
console.log(`Charge de la machine (moyenne 1 min) : ${(await import('node:os')).loadavg()[0].toFixed(1)} pour ${(await import('node:os')).cpus().length} cœurs`);
try {
  const page = await contexte.newPage();
  await page.goto(serveur.url);
  await page.waitForFunction(() => window.banc !== undefined);
  await page.evaluate(([n, a]) => window.banc.preparer(n, a), [nFiches, nAutres]);
  console.log(
    `Banc de l'écran de module (Chromium sans interface, ${nFiches} versements et ${nAutres} fiches de chaque autre module dans le magasin local, médianes après échauffement)`,
  );
  const tas = async () => {
    const client = await page.context().newCDPSession(page);
    await client.send('HeapProfiler.collectGarbage');
    const { usedSize } = await client.send('Runtime.getHeapUsage');
    await client.detach();
    return (usedSize / 1e6).toFixed(0);
  };
  for (const [largeur, hauteur] of [[1280, 900], [360, 740]]) {
    await page.setViewportSize({ width: largeur, height: hauteur });
    const profilO = process.env.TALMEK_BANC_PROFIL ? await demarrerProfil(page) : null;
    const o = await page.evaluate((n) => window.banc.ouvertures(n), nOuvertures);
    if (profilO) await profilO.arreter(`${process.env.TALMEK_BANC_PROFIL}-ouvertures-${largeur}.cpuprofile`);
    console.log(
      `${String(largeur).padStart(4)} px  ouverture -> premières lignes affichées x${o.n} : médiane ${f(o.medianeMs)} ms  p95 ${f(o.p95Ms)} ms  max ${f(o.maxMs)} ms  (objectif < 300 ms ; ${o.lignesRendues} lignes rendues, ${o.avantLaFin}/${o.n} fois avant la fin de la lecture)`,
    );
    console.log(
      `${String(largeur).padStart(4)} px  ouverture -> liste complète x${o.n} : médiane ${f(o.completeMedianeMs)} ms  p95 ${f(o.completeP95Ms)} ms  (« ${o.compte} ») ; plus longue tâche du fil principal pendant ce temps : médiane ${f(o.tacheMedianeMs)} ms  max ${f(o.tacheMaxMs)} ms ; avant les premières lignes : médiane ${f(o.tacheAvantMedianeMs)} ms  max ${f(o.tacheAvantMaxMs)} ms`,
    );
    const r = await page.evaluate((n) => window.banc.reouvertures(n), nOuvertures);
    console.log(
      `${String(largeur).padStart(4)} px  réouverture -> liste affichée x${r.n} : médiane ${f(r.medianeMs)} ms  p95 ${f(r.p95Ms)} ms  max ${f(r.maxMs)} ms  (objectif < 50 ms)`,
    );
    console.log(`${String(largeur).padStart(4)} px  tas JavaScript de la page, module ouvert, après ramasse-miettes : ${await tas()} Mo (objectif < 400 Mo)`);
    const l = await page.evaluate((n) => window.banc.lectures(n), nOuvertures);
    console.log(`${String(largeur).padStart(4)} px    dont lecture de la table seule x${l.n} : médiane ${f(l.medianeMs)} ms  p95 ${f(l.p95Ms)} ms`);
    const profil = process.env.TALMEK_BANC_PROFIL ? await demarrerProfil(page) : null;
    const k = await page.evaluate((n) => window.banc.frappes(n), nFrappes);
    console.log(
      `${String(largeur).padStart(4)} px  frappe de recherche -> liste à jour x${k.n} : médiane ${f(k.medianeMs)} ms  p95 ${f(k.p95Ms)} ms  max ${f(k.maxMs)} ms  (objectif p95 < 50 ms) ; plus longue tâche pendant la saisie : ${f(k.tacheMaxMs)} ms ; chiffres affichés ${f(k.chiffresMs)} ms après la dernière frappe`,
    );
    for (const s of k.sortes) {
      console.log(
        `${String(largeur).padStart(4)} px    dont ${LIBELLES_FRAPPE[s.sorte].padEnd(34)} x${String(s.n).padStart(3)} : médiane ${f(s.medianeMs)} ms  p95 ${f(s.p95Ms)} ms  max ${f(s.maxMs)} ms`,
      );
    }
    if (profil) await profil.arreter(`${process.env.TALMEK_BANC_PROFIL}-${largeur}.cpuprofile`);
    const profilT = process.env.TALMEK_BANC_PROFIL ? await demarrerProfil(page) : null;
    const t = await page.evaluate(() => window.banc.tris());
    if (profilT) await profilT.arreter(`${process.env.TALMEK_BANC_PROFIL}-tris-${largeur}.cpuprofile`);
    console.log(
      `${String(largeur).padStart(4)} px  clic d'en-tête -> liste triée affichée x${t.n} : médiane ${f(t.medianeMs)} ms  max ${f(t.maxMs)} ms ; plus longue tâche du fil principal pendant ce temps : ${f(t.tacheMaxMs)} ms`,
    );
  }
} finally {
  await fermer();
  await serveur.fermer();
}
