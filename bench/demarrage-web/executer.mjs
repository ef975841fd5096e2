// Seeds a Chromium profile with an owner account and 2,000 records in each of the five module
// tables, then measures cold starts (new browser each time) until the dashboard shows the total
// and has painted. Prints each run and the median.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { lancerChromium, servirDossier } from '../commun.mjs';

const racine = resolve(process.argv[2] ?? 'build/bench-demarrage');
const runs = Number(process.argv[3] ?? 7);
const PAR_TABLE = 2000;
const TABLES = ['flotte_conducteurs', 'contrats_transport', 'versements_recettes', 'entretien_reparations', 'accidents_contributions'];

const serveur = await servirDossier(racine);
const url = serveur.url;
// One profile for every start: seeded once, then reopened cold.
const profil = mkdtempSync(join(tmpdir(), 'talmek-banc-demarrage-'));
const lancer = async () => (await lancerChromium({ profil, viewport: { width: 1280, height: 800 } })).contexte;

const ID_COMPTE = 'banc-proprietaire';
const TOTAL = String(PAR_TABLE * TABLES.length);

try {
  // Seeding: the application creates its database on first load, then records are added to it.
  let contexte = await lancer();
  let page = await contexte.newPage();
  await page.goto(url);
  await page.getByTestId('ecran-installation').waitFor();
  await page.evaluate(
    async ({ tables, n, idCompte }) => {
      const db = await new Promise((ok, ko) => {
        const r = indexedDB.open('talmek_com_talmek_flotix');
        r.onsuccess = () => ok(r.result);
        r.onerror = () => ko(r.error);
      });
      const tx = db.transaction([...tables, 'comptes', 'parametres'], 'readwrite');
      tx.objectStore('comptes').put({
        id: idCompte, identifiant: 'banc', nom_affiche: 'banc', nom_complet: 'Banc', role: 'proprietaire',
        sel_hex: '00112233445566778899aabbccddeeff', pin_hash_hex: '0'.repeat(64), actif: true, cree_le: new Date().toISOString(),
      });
      tx.objectStore('parametres').put({ cle: 'structure', valeur: { nomOrganisme: 'Banc de démarrage' } });
      const instant = new Date().toISOString();
      for (const table of tables) {
        const store = tx.objectStore(table);
        for (let i = 1; i <= n; i++) {
          store.put({
            id: `${table}-${i}`, op_uuid: `op-${table}-${i}`, version_enregistrement: 1, cree_le: instant, modifie_le: instant,
            est_exemple: false, est_formation: false,
            immatriculation: `BZ-${1000 + (i % 500)}-AB`, conducteur_nom: `Conducteur numéro ${i}`, categorie_vehicule: 'Taxi',
            numero_contrat: `CT-${i}`, reference_versement: `VR-${i}`, montant_verse: 32500, cout_total: 15000 + i,
            observations: 'Fiche générée pour le banc de démarrage, texte de longueur moyenne.', date_operation: '12/12/2026',
          });
        }
      }
      await new Promise((ok, ko) => {
        tx.oncomplete = ok;
        tx.onerror = () => ko(tx.error);
      });
      db.close();
    },
    { tables: TABLES, n: PAR_TABLE, idCompte: ID_COMPTE },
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
  for (let i = 0; i < runs; i++) {
    contexte = await lancer();
    // A window session already unlocked for this account, and a watcher that notes the instant
    // the dashboard shows the total, then the next painted frame.
    await contexte.addInitScript(
      ({ idCompte, total }) => {
        sessionStorage.setItem('talmek-session-uid', idCompte);
        const voir = () => {
          const el = document.querySelector('[data-testid="chiffre-total"] .chiffre-valeur');
          if (el && el.textContent === total && document.querySelector('[data-testid="acces-module1"]')) {
            obs.disconnect();
            requestAnimationFrame(() => setTimeout(() => (window.__talmekPret = performance.now()), 0));
          }
        };
        const obs = new MutationObserver(voir);
        obs.observe(document, { childList: true, subtree: true, characterData: true });
      },
      { idCompte: ID_COMPTE, total: TOTAL },
    );
    page = await contexte.newPage();
    await page.goto(url);
    await page.waitForFunction(() => window.__talmekPret !== undefined, null, { timeout: 30_000 });
    const ms = await page.evaluate(() => window.__talmekPret);
    mesures.push(ms);
    await contexte.close();

    contexte = await lancer();
    page = await contexte.newPage();
    await page.goto(url + 'plancher-banc.html');
    await page.waitForFunction(() => window.__talmekPret !== undefined, null, { timeout: 30_000 });
    const p = await page.evaluate(() => window.__talmekPret);
    plancher.push(p);
    await contexte.close();
    console.log(`démarrage ${i + 1} : application ${ms.toFixed(1)} ms, page nue ${p.toFixed(1)} ms`);
  }
  const mediane = (l) => [...l].sort((a, b) => a - b)[Math.floor(l.length / 2)];
  console.log(
    `Plancher (page nue : ouverture de la base et comptage des 5 tables, même profil) : médiane ${mediane(plancher).toFixed(1)} ms sur ${runs} démarrages`,
  );
  console.log(
    `Démarrage à froid jusqu'au tableau de bord interactif (${TABLES.length} × ${PAR_TABLE} fiches, Chromium sans interface) : médiane ${mediane(mesures).toFixed(1)} ms sur ${runs} démarrages (objectif < 600 ms)`,
  );
} finally {
  await serveur.fermer();
  rmSync(profil, { recursive: true, force: true });
}
