// Store benchmark page: each measure runs on its own fresh database and returns its figures.
import {
  ecrireEnregistrements,
  enregistrerFiche,
  lireTable,
  ouvrirMagasin,
  remplacerTable,
  utiliserMagasin,
  verifierJournal,
  type Durabilite,
} from '../../web/store';
import { EMPREINTE_INITIALE, empreinte, type EntreeJournal } from '../../web/store/journal';

function supprimerBase(nom: string): Promise<void> {
  return new Promise((ok, echec) => {
    const r = indexedDB.deleteDatabase(nom);
    r.onsuccess = () => ok();
    r.onerror = () => echec(r.error);
  });
}

async function baseNeuve(nom: string, durabilite: Durabilite = 'strict') {
  await utiliserMagasin(null);
  await supprimerBase(nom);
  await utiliserMagasin(await ouvrirMagasin({ nom, durabilite }));
}

/** Closes and reopens the base, after a pause for the engine's background work on fresh writes. */
async function rouvrir(nom: string) {
  await utiliserMagasin(null);
  await new Promise((ok) => setTimeout(ok, 2000));
  await utiliserMagasin(await ouvrirMagasin({ nom }));
}

function statistiques(mesures: number[]) {
  const tri = [...mesures].sort((a, b) => a - b);
  const rang = (q: number) => tri[Math.min(tri.length - 1, Math.ceil(q * tri.length) - 1)]!;
  return {
    n: tri.length,
    medianeMs: rang(0.5),
    p95Ms: rang(0.95),
    maxMs: tri[tri.length - 1]!,
    totalMs: tri.reduce((s, x) => s + x, 0),
  };
}

function versement(i: number) {
  return {
    reference_versement: `VRS-2026-${String(i).padStart(5, '0')}`,
    date_versement: '21/11/2026',
    immatriculation: `BZV-${100 + (i % 50)}-AA`,
    conducteur_nom: 'Jean-Baptiste Mabiala',
    compte_affectation: 'Compte A',
    montant_du: 32500,
    montant_verse: 30000 + (i % 5) * 1000,
    mode_paiement: 'Espèces',
    observations: 'Versement hebdomadaire du lundi au vendredi.',
  };
}

/** `n` saves through enregistrerFiche into a table of `taille` records, each timed, after a short warm-up. */
async function sauvegardes(durabilite: Durabilite, n: number, taille = 0) {
  await baseNeuve(`banc_sauvegardes_${durabilite}`, durabilite);
  if (taille > 0) {
    await remplacerTable('versements_recettes', fichesLues(taille));
    // Read once, as the module screen would: each save then also updates the page's copy.
    await lireTable('versements_recettes');
  }
  for (let i = 0; i < 20; i++) await enregistrerFiche('versements_recettes', versement(i), 'banc');
  const mesures: number[] = [];
  for (let i = 0; i < n; i++) {
    const t0 = performance.now();
    await enregistrerFiche('versements_recettes', versement(1000 + i), 'banc');
    mesures.push(performance.now() - t0);
  }
  return { durabilite, taille, ...statistiques(mesures) };
}

function fichesLues(n: number) {
  return Array.from({ length: n }, (_, i) => ({
    ...versement(i),
    id: crypto.randomUUID(),
    op_uuid: crypto.randomUUID(),
    version_enregistrement: 1,
    cree_le: new Date(1_790_000_000_000 + i).toISOString(),
    modifie_le: new Date(1_790_000_000_000 + i).toISOString(),
    est_exemple: false,
    est_formation: false,
  }));
}

/** Writes `n` records, then reopens the base as the application would at a later start. */
async function preparerLecture(n: number) {
  await baseNeuve('banc_lecture', 'relaxed');
  await remplacerTable('versements_recettes', fichesLues(n));
  await rouvrir('banc_lecture');
}

/** Whole-table reads: the first one, then five more. */
async function lecture() {
  const mesures: number[] = [];
  let lues = 0;
  for (let k = 0; k < 6; k++) {
    const t0 = performance.now();
    lues = (await lireTable('versements_recettes')).length;
    mesures.push(performance.now() - t0);
  }
  return { lues, premiereMs: mesures[0]!, ...statistiques(mesures.slice(1)) };
}

/** Writes a chain of `n` entries, then reopens the base. */
async function preparerJournal(n: number) {
  await baseNeuve('banc_journal', 'relaxed');
  let precedent = EMPREINTE_INITIALE;
  const debut = Date.parse('2026-01-01T00:00:00.000Z');
  for (let depart = 0; depart < n; depart += 10_000) {
    const lot: EntreeJournal[] = [];
    for (let i = depart; i < Math.min(n, depart + 10_000); i++) {
      const e = {
        hash_precedent: precedent,
        horodatage: new Date(debut + i).toISOString(),
        utilisateur: 'proprietaire',
        action: 'CREATION',
        cible: `versements_recettes:${crypto.randomUUID()}`,
        details: 'version=1',
      };
      precedent = empreinte(e);
      lot.push({ id: crypto.randomUUID(), ...e, hash_courant: precedent });
    }
    await ecrireEnregistrements('journal', lot);
  }
  await rouvrir('banc_journal');
}

// Tasks of the page's thread longer than 50 ms (start, duration), as the browser reports them.
const tachesLongues: [number, number][] = [];
if (typeof PerformanceObserver === 'function' && PerformanceObserver.supportedEntryTypes?.includes('longtask')) {
  new PerformanceObserver((l) => {
    for (const e of l.getEntries()) tachesLongues.push([e.startTime, e.duration]);
  }).observe({ type: 'longtask' });
}

/**
 * verifierJournal over the whole chain, three times, with a progress follower as the journal
 * screen has: how often it was told, its last figure, and the longest task of the page meanwhile.
 */
async function verification() {
  const mesures: number[] = [];
  let resultat = { intact: false, total: 0 } as Awaited<ReturnType<typeof verifierJournal>>;
  let avis = 0;
  let dernier = [0, 0];
  let tacheMax = 0;
  // Longest gap between two timer turns of the page, for engines that report no long tasks.
  let ecartMax = 0;
  for (let k = 0; k < 3; k++) {
    avis = 0;
    const t0 = performance.now();
    let tour = t0;
    let enCours = true;
    const battre = () => {
      const t = performance.now();
      ecartMax = Math.max(ecartMax, t - tour);
      tour = t;
      if (enCours) setTimeout(battre, 0);
    };
    setTimeout(battre, 0);
    resultat = await verifierJournal((faites, total) => {
      avis++;
      dernier = [faites, total];
    });
    enCours = false;
    const fin = performance.now();
    mesures.push(fin - t0);
    await new Promise((ok) => setTimeout(ok, 50));
    for (const [t, d] of tachesLongues) if (t + d > t0 && t < fin) tacheMax = Math.max(tacheMax, d);
  }
  const pourcent = dernier[1]! > 0 ? Math.floor((dernier[0]! * 100) / dernier[1]!) : 100;
  return { resultat, premiereMs: mesures[0]!, ...statistiques(mesures), avis, pourcent, tacheMaxMs: tacheMax, ecartMaxMs: ecartMax };
}

declare global {
  interface Window {
    banc: {
      sauvegardes: typeof sauvegardes;
      preparerLecture: typeof preparerLecture;
      lecture: typeof lecture;
      preparerJournal: typeof preparerJournal;
      verification: typeof verification;
    };
  }
}

window.banc = { sauvegardes, preparerLecture, lecture, preparerJournal, verification };
