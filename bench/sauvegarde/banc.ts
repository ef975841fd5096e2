// Backup and package benchmark page: fills a fresh base with realistic records, then times the
// export and restore of encrypted backups (both container versions) and of sync packages, with
// the page's long tasks seen during each operation.
import { MODULES } from '../../web/modules';
import { completerCalculs } from '../../web/modules/fiche';
import { ecrireEnregistrements, lireTable, ouvrirMagasin, remplacerTable, utiliserMagasin } from '../../web/store';
import { construireSauvegarde, restaurerSauvegarde, type FichierSauvegarde } from '../../web/backup/sauvegarde';
import { deriverCle } from '../../web/backup/chiffrement';
import { enBase64 } from '../../web/commun/octets';
import { Cedeur } from '../../web/commun/ceder';
import { construirePaquet, importerPaquet } from '../../web/sync/paquet';
import { viderConflits } from '../../web/sync/conflits';

const NOM_BASE = 'banc_sauvegarde';
const PHRASE = 'phrase du banc 2026';

const longues: { debut: number; duree: number }[] = [];
new PerformanceObserver((l) => {
  for (const e of l.getEntries()) longues.push({ debut: e.startTime, duree: e.duration });
}).observe({ type: 'longtask', buffered: true });

/** Long tasks (50 ms and more) that started during [t0, t1]. */
function tachesLongues(t0: number, t1: number) {
  const l = longues.filter((e) => e.debut >= t0 && e.debut <= t1);
  return { nb: l.length, maxMs: l.reduce((m, e) => Math.max(m, e.duree), 0) };
}

function supprimerBase(nom: string): Promise<void> {
  return new Promise((ok, echec) => {
    const r = indexedDB.deleteDatabase(nom);
    r.onsuccess = () => ok();
    r.onerror = () => echec(r.error);
  });
}

/** A realistic record of the module: one of its examples with computed fields and metadata. */
function fiche(moduleIndex: number, i: number): Record<string, unknown> {
  const m = MODULES[moduleIndex]!;
  const e = m.exemples[i % m.exemples.length]!;
  const instant = new Date(Date.UTC(2022, 0, 1) + i * 3_600_000).toISOString();
  const f: Record<string, unknown> = { ...completerCalculs(m, { ...e }) };
  for (const [cle, v] of Object.entries(f)) if (typeof v === 'string' && /^[A-Z]{2,4}-/.test(v)) f[cle] = `${v}-${i}`;
  return { ...f, id: crypto.randomUUID(), op_uuid: crypto.randomUUID(), version_enregistrement: 1 + (i % 4), cree_le: instant, modifie_le: instant, est_exemple: false, est_formation: false };
}

async function preparer(parTable: number[]): Promise<{ fiches: number; ms: number }> {
  const t0 = performance.now();
  await utiliserMagasin(null);
  await supprimerBase(NOM_BASE);
  await utiliserMagasin(await ouvrirMagasin({ nom: NOM_BASE, durabilite: 'relaxed' }));
  let fiches = 0;
  for (const [k, n] of parTable.entries()) {
    for (let i = 0; i < n; i += 5000) {
      await ecrireEnregistrements(MODULES[k]!.table, Array.from({ length: Math.min(5000, n - i) }, (_, j) => fiche(k, i + j)));
    }
    fiches += n;
  }
  return { fiches, ms: performance.now() - t0 };
}

let dernier: FichierSauvegarde | null = null;

/** Steps of the last operation as told by its progress reports: name, start, end. */
let etapes: [string, number, number][] = [];
function suivre(): (etape: string) => void {
  etapes = [];
  let courante = '';
  let debut = performance.now();
  return (etape: string) => {
    if (etape === courante) return;
    const t = performance.now();
    if (courante) etapes.push([courante, debut, t]);
    courante = etape;
    debut = t;
  };
}
/** Each step's time and its longest task. */
function finEtapes(suivi: (etape: string) => void): Record<string, string> {
  suivi('fin');
  return Object.fromEntries(
    etapes.map(([e, t0, t1]) => {
      const l = tachesLongues(t0, t1);
      return [e, `${Math.round(t1 - t0)} ms` + (l.nb ? ` (tâche max ${Math.round(l.maxMs)} ms)` : '')];
    }),
  );
}

async function mesurer<T>(f: () => Promise<T>) {
  await new Promise((ok) => setTimeout(ok, 300));
  const t0 = performance.now();
  const r = await f();
  const t1 = performance.now();
  // Long task entries arrive after the task ended.
  await new Promise((ok) => setTimeout(ok, 300));
  return { r, ms: t1 - t0, longues: tachesLongues(t0, t1) };
}

/** Builds the backup file (read, encrypt, container) in memory. */
async function exporter(version: 1 | 2, iterations: number) {
  dernier = null;
  try {
    const suivi = suivre();
    const { r, ms, longues } = await mesurer(() => construireSauvegarde(PHRASE, { version, iterations, suivi }));
    dernier = r;
    const parEtape = finEtapes(suivi);
    return { ok: true, ms, longues, etapes: parEtape, version: r.version, fiches: r.fiches, tailleContenu: r.tailleContenu, tailleFichier: r.octets.length };
  } catch (e) {
    return { ok: false, erreur: e instanceof Error ? `${e.name}: ${e.message}` : String(e) };
  }
}

/**
 * What handing the last file to the desktop host costs the page: Base64 in slices, then the
 * bridge's JSON.stringify of the arguments, as the window's injected script does.
 */
async function versHote() {
  if (!dernier) return { ok: false, erreur: 'aucun fichier' };
  const octets = dernier.octets;
  try {
    const { r, ms, longues } = await mesurer(async () => {
      const b = await enBase64(octets, new Cedeur());
      return JSON.stringify({ dossierApp: 'TALMEK Flotix', nomFichier: 'x', contenuBase64: b, ouvrirApres: false }).length;
    });
    return { ok: true, ms, longues, caracteres: r };
  } catch (e) {
    return { ok: false, erreur: e instanceof Error ? `${e.name}: ${e.message}` : String(e) };
  }
}

/** Restores the last file into the base (read, decrypt, parse, one transaction). */
async function restaurer() {
  if (!dernier) return { ok: false, erreur: 'aucun fichier' };
  const octets = dernier.octets;
  try {
    const suivi = suivre();
    const { r, ms, longues } = await mesurer(() => restaurerSauvegarde(new Blob([octets as BlobPart]), PHRASE, 'banc', { suivi }));
    const parEtape = finEtapes(suivi);
    return { ok: true, ms, longues, etapes: parEtape, lignes: r.lignesRestaurees };
  } catch (e) {
    return { ok: false, erreur: e instanceof Error ? `${e.message} (${String((e as Error).cause)})` : String(e) };
  }
}

/** Key derivation alone (600,000 iterations), median of three. */
async function derivation() {
  const sel = crypto.getRandomValues(new Uint8Array(16));
  const mesures: number[] = [];
  for (let i = 0; i < 3; i++) {
    const t0 = performance.now();
    await deriverCle(PHRASE, sel, 600_000);
    mesures.push(performance.now() - t0);
  }
  return mesures.sort((a, b) => a - b)[1]!;
}

let dernierPaquet: Uint8Array | null = null;

async function exporterPaquet() {
  const { r, ms, longues } = await mesurer(() => construirePaquet());
  dernierPaquet = r.octets;
  return { ms, longues, taille: r.octets.length, fiches: r.fiches };
}

/** Imports the last package into the same base: every record is compared, nothing is added. */
async function importerDernierPaquet() {
  if (!dernierPaquet) return { ok: false, erreur: 'aucun paquet' };
  const octets = dernierPaquet;
  const { r, ms, longues } = await mesurer(() => importerPaquet(new Blob([octets as BlobPart]), 'banc'));
  viderConflits();
  return { ok: r.ok, ms, longues, message: r.message };
}

/** What the engine alone costs here: 10,000 payments written in one transaction, then read back. */
async function reference() {
  await preparer([0, 0, 0, 0, 0]);
  const fiches = Array.from({ length: 10_000 }, (_, i) => fiche(2, i));
  const t0 = performance.now();
  await remplacerTable('versements_recettes', fiches);
  const t1 = performance.now();
  const lues = await lireTable('versements_recettes');
  const t2 = performance.now();
  return { ecritureMs: t1 - t0, lectureMs: t2 - t1, n: lues.length };
}

async function compter() {
  let n = 0;
  for (const m of MODULES) n += (await lireTable(m.table)).length;
  return n;
}

declare global {
  interface Window {
    banc: Record<string, (...a: never[]) => Promise<unknown>>;
  }
}

window.banc = { reference, preparer, exporter, versHote, restaurer, derivation, exporterPaquet, importerDernierPaquet, compter } as unknown as Window['banc'];
