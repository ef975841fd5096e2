// Seeds a Chromium profile with an owner account, payments and records in each of the four other
// module tables, then measures cold starts (new browser each time) until the dashboard shows the
// total and has painted, and the longest main-thread task until the exact counts are in place.
// Prints each run and the medians.
//   node executer.mjs <dist> [runs=7] [payments=2000] [records of each other module=2000]
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { lancerChromium, servirDossier } from '../commun.mjs';

const racine = resolve(process.argv[2] ?? 'build/bench-demarrage');
const runs = Number(process.argv[3] ?? 7);
const VERSEMENTS = Number(process.argv[4] ?? 2000);
const AUTRES = Number(process.argv[5] ?? 2000);
const TABLES = ['flotte_conducteurs', 'contrats_transport', 'versements_recettes', 'entretien_reparations', 'accidents_contributions'];
const nombre = (table) => (table === 'versements_recettes' ? VERSEMENTS : AUTRES);

const serveur = await servirDossier(racine);
const url = serveur.url;
// One profile for every start: seeded once, then reopened cold.
const profil = mkdtempSync(join(tmpdir(), 'talmek-banc-demarrage-'));
const lancer = async () => (await lancerChromium({ profil, viewport: { width: 1280, height: 800 } })).contexte;

const ID_COMPTE = 'banc-proprietaire';

/** Prints a CPU profile's self time by script and its heaviest functions. */
function resumerProfil(profil) {
  const pas = new Map();
  profil.samples.forEach((id, k) => pas.set(id, (pas.get(id) ?? 0) + (profil.timeDeltas[k] ?? 0) / 1000));
  const parScript = new Map();
  const parFonction = new Map();
  for (const n of profil.nodes) {
    const t = pas.get(n.id) ?? 0;
    const script = n.callFrame.url.split('/').pop() || `(${n.callFrame.functionName || 'programme'})`;
    parScript.set(script, (parScript.get(script) ?? 0) + t);
    const cle = `${n.callFrame.functionName || '(anonyme)'} ${script}:${n.callFrame.lineNumber + 1}:${n.callFrame.columnNumber + 1}`;
    parFonction.set(cle, (parFonction.get(cle) ?? 0) + t);
  }
  const haut = (m, n) => [...m].sort((a, b) => b[1] - a[1]).slice(0, n).map(([k, v]) => `    ${v.toFixed(1)} ms  ${k}`).join('\n');
  console.log(`Profil du premier démarrage, temps propre par script :\n${haut(parScript, 8)}\nfonctions les plus lourdes :\n${haut(parFonction, 20)}`);
}
const TOTAL = TABLES.reduce((s, t) => s + nombre(t), 0);

try {
  // Seeding: the application creates its database on first load, then records are added to it.
  let contexte = await lancer();
  let page = await contexte.newPage();
  await page.goto(url);
  await page.getByTestId('ecran-installation').waitFor();
  await page.evaluate(
    async ({ tables, nombres, idCompte }) => {
      const db = await new Promise((ok, ko) => {
        const r = indexedDB.open('talmek_com_talmek_flotix');
        r.onsuccess = () => ok(r.result);
        r.onerror = () => ko(r.error);
      });
      const fin = (tx) =>
        new Promise((ok, ko) => {
          tx.oncomplete = ok;
          tx.onerror = () => ko(tx.error);
        });
      let tx = db.transaction(['comptes', 'parametres'], 'readwrite');
      tx.objectStore('comptes').put({
        id: idCompte, identifiant: 'banc', nom_affiche: 'banc', nom_complet: 'Banc', role: 'proprietaire',
        sel_hex: '00112233445566778899aabbccddeeff', pin_hash_hex: '0'.repeat(64), actif: true, cree_le: new Date().toISOString(),
      });
      tx.objectStore('parametres').put({ cle: 'structure', valeur: { nomOrganisme: 'Banc de démarrage' } });
      await fin(tx);
      const instant = new Date().toISOString();
      for (const [k, table] of tables.entries()) {
        for (let debut = 1; debut <= nombres[k]; debut += 10_000) {
        tx = db.transaction([table], 'readwrite');
        const store = tx.objectStore(table);
        for (let i = debut; i <= Math.min(nombres[k], debut + 9_999); i++) {
          store.put({
            id: `${table}-${i}`, op_uuid: `op-${table}-${i}`, version_enregistrement: 1, cree_le: instant, modifie_le: instant,
            est_exemple: false, est_formation: false,
            immatriculation: `BZ-${1000 + (i % 500)}-AB`, conducteur_nom: `Conducteur numéro ${i}`, categorie_vehicule: 'Taxi',
            numero_contrat: `CT-${i}`, reference_versement: `VR-${i}`, montant_verse: 32500, cout_total: 15000 + i,
            observations: 'Fiche générée pour le banc de démarrage, texte de longueur moyenne.', date_operation: '12/12/2026',
          });
        }
        await fin(tx);
        }
      }
      db.close();
    },
    { tables: TABLES, nombres: TABLES.map(nombre), idCompte: ID_COMPTE },
  );
  await contexte.close();

  // Floor of the same cold start: a bare page of the same origin that only opens the database
  // and counts the five tables. Runs alternate with the application's so that a change of
  // machine load weighs on both alike.
  writeFileSync(
    join(racine, 'plancher-banc.html'),
    `<!doctype html><script>
const r = indexedDB.open('talmek_com_talmek_flotix');
r.onsuccess = () => {
  const t = r.result.transaction(${JSON.stringify(TABLES)});
  for (const nom of ${JSON.stringify(TABLES)}) t.objectStore(nom).count();
  t.oncomplete = () => requestAnimationFrame(() => setTimeout(() => (window.__talmekPret = performance.now()), 0));
};
</script>`,
  );
  const mesures = [];
  const plancher = [];
  const tachesApres = [];
  const etapesParRun = [];
  const ATTENTE_APRES_MS = Number(process.env.ATTENTE_APRES_MS ?? 5000);
  for (let i = 0; i < runs; i++) {
    contexte = await lancer();
    // A window session already unlocked for this account, and a watcher that notes the instant
    // the dashboard shows the total, then the next painted frame.
    await contexte.addInitScript(
      ({ idCompte, total }) => {
        sessionStorage.setItem('talmek-session-uid', idCompte);
        window.__talmekTaches = [];
        new PerformanceObserver((l) => {
          for (const e of l.getEntries()) window.__talmekTaches.push([e.startTime, e.duration]);
        }).observe({ type: 'longtask', buffered: true });
        const voir = () => {
          const el = document.querySelector('[data-testid="chiffre-total"] .chiffre-valeur');
          if (el && el.textContent === String(total) && document.querySelector('[data-testid="acces-module1"]')) {
            obs.disconnect();
            performance.mark('talmek-total-affiche');
            requestAnimationFrame(() => performance.mark('talmek-image'));
            requestAnimationFrame(() => setTimeout(() => (window.__talmekPret = performance.now()), 0));
          }
        };
        const obs = new MutationObserver(voir);
        obs.observe(document, { childList: true, subtree: true, characterData: true });
      },
      { idCompte: ID_COMPTE, total: TOTAL },
    );
    page = await contexte.newPage();
    // PROFIL_CPU=file.cpuprofile: the first start's main-thread CPU profile (DevTools format),
    // with the heaviest functions by self time printed.
    const cdp = process.env.PROFIL_CPU && i === 0 ? await contexte.newCDPSession(page) : null;
    if (cdp) {
      await cdp.send('Profiler.enable');
      await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
      await cdp.send('Profiler.start');
    }
    // TRACE=file.json: the first start's engine events (Chromium's trace format), until ready.
    const trace = process.env.TRACE && i === 0 ? await contexte.newCDPSession(page) : null;
    const evenements = [];
    if (trace) {
      trace.on('Tracing.dataCollected', (d) => evenements.push(...d.value));
      await trace.send('Tracing.start', { traceConfig: { includedCategories: (process.env.TRACE_CATEGORIES ?? 'devtools.timeline,v8,blink,disabled-by-default-devtools.timeline').split(',') } });
    }
    await page.goto(url);
    await page.waitForFunction(() => window.__talmekPret !== undefined, null, { timeout: 30_000 });
    if (trace && process.env.TRACE_APRES) await page.waitForTimeout(Number(process.env.ATTENTE_APRES_MS ?? 5000));
    if (trace) {
      const fini = new Promise((ok) => trace.once('Tracing.tracingComplete', ok));
      await trace.send('Tracing.end');
      await fini;
      writeFileSync(process.env.TRACE, JSON.stringify(evenements));
    }
    // PROFIL_APRES=1: the profile covers the seconds after the display too.
    if (cdp && process.env.PROFIL_APRES) await page.waitForTimeout(Number(process.env.ATTENTE_APRES_MS ?? 5000));
    if (cdp) {
      const { profile } = await cdp.send('Profiler.stop');
      writeFileSync(process.env.PROFIL_CPU, JSON.stringify(profile));
      resumerProfil(profile);
    }
    const ms = await page.evaluate(() => window.__talmekPret);
    mesures.push(ms);
    // Where the time goes: the entry script fetched, the first app script run, the start-up
    // reads, the time spent in tasks over 50 ms before the ready instant.
    const etapes = await page.evaluate((pret) => {
      const scripts = performance.getEntriesByType('resource').filter((e) => e.initiatorType === 'script' || e.name.endsWith('.js'));
      const marques = Object.fromEntries(performance.getEntriesByType('mark').map((m) => [m.name, m.startTime]));
      const longues = window.__talmekTaches.filter(([debut]) => debut < pret);
      return {
        scripts: scripts.length ? Math.max(...scripts.map((e) => e.responseEnd)) : 0,
        page: performance.getEntriesByType('navigation')[0]?.responseEnd,
        entree: scripts.length ? Math.min(...scripts.map((e) => e.responseEnd)) : 0,
        octets: scripts.reduce((s, e) => s + (e.decodedBodySize || 0), 0),
        ...marques,
        longues: longues.reduce((s, [, d]) => s + d, 0),
        plusLongue: Math.max(0, ...longues.map(([, d]) => d)),
      };
    }, ms);
    etapesParRun.push(etapes);
    // The exact counts and the rest of the idle work follow the first display: the longest task
    // of the main thread from the ready instant over the next seconds.
    await page.waitForTimeout(ATTENTE_APRES_MS);
    const apres = await page.evaluate(
      (pret) => Math.max(0, ...window.__talmekTaches.filter(([debut, duree]) => debut + duree > pret).map(([, duree]) => duree)),
      ms,
    );
    tachesApres.push(apres);
    await contexte.close();

    contexte = await lancer();
    page = await contexte.newPage();
    await page.goto(url + 'plancher-banc.html');
    await page.waitForFunction(() => window.__talmekPret !== undefined, null, { timeout: 30_000 });
    const p = await page.evaluate(() => window.__talmekPret);
    plancher.push(p);
    await contexte.close();
    const e = etapesParRun.at(-1);
    const f = (v) => (v === undefined ? '—' : v.toFixed(0));
    console.log(
      `  étapes : page reçue ${f(e.page)} ms, premier script reçu ${f(e.entree)} ms, scripts reçus ${f(e.scripts)} ms (${Math.round(e.octets / 1024)} Kio), entrée lancée ${f(e['talmek-entree'])} ms, application évaluée ${f(e['talmek-script-evalue'])} ms, base ouverte ${f(e['talmek-base-ouverte'])} ms, comptes ${f(e['talmek-comptes-lus'])} ms, structure ${f(e['talmek-structure-lue'])} ms, comptages ${f(e['talmek-comptages-lus'])} ms, total affiché ${f(e['talmek-total-affiche'])} ms, image ${f(e['talmek-image'])} ms, tâches longues avant l'affichage ${f(e.longues)} ms (la plus longue ${f(e.plusLongue)} ms)`,
    );
    console.log(
      `démarrage ${i + 1} : application ${ms.toFixed(1)} ms, page nue ${p.toFixed(1)} ms, plus longue tâche dans les ${ATTENTE_APRES_MS / 1000} s suivantes ${apres.toFixed(0)} ms`,
    );
  }
  const mediane = (l) => [...l].sort((a, b) => a - b)[Math.floor(l.length / 2)];
  console.log(
    `Plancher (page nue : ouverture de la base et comptage des 5 tables, même profil) : médiane ${mediane(plancher).toFixed(1)} ms sur ${runs} démarrages`,
  );
  console.log(
    `Démarrage à froid jusqu'au tableau de bord interactif (${VERSEMENTS} versements et ${AUTRES} fiches de chaque autre module, Chromium sans interface) : médiane ${mediane(mesures).toFixed(1)} ms sur ${runs} démarrages, ${(mediane(mesures) / mediane(plancher)).toFixed(2)} × la page nue (objectif < 1,5 ×)`,
  );
  console.log(
    `Plus longue tâche du fil principal pendant les ${ATTENTE_APRES_MS / 1000} s après l'affichage (comptages exacts, indicateurs) : médiane ${mediane(tachesApres).toFixed(0)} ms, max ${Math.max(...tachesApres).toFixed(0)} ms (objectif < 100 ms)`,
  );
} finally {
  await serveur.fermer();
  rmSync(profil, { recursive: true, force: true });
}
