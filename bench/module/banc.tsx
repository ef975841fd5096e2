// Module screen benchmark: payments (and records of the other modules) in the browser's own
// store; time from opening the module to its first rows and to the whole list, the longest task
// meanwhile, from reopening it, and from a search keystroke to the updated list (layout included).
import { render } from 'preact';
import { MODULES, moduleParId } from '../../web/modules';
import type { DefinitionModule, Fiche } from '../../web/modules/modele';
import { lireTable, oublierCacheTables, remplacerTable } from '../../web/store';
import { EcranModule } from '../../web/ui/module/EcranModule';
import { oublierListes } from '../../web/ui/module/memoire';
import '../../web/ui/styles.css';

const versements = moduleParId('module3')!;
const zone = document.getElementById('zone')!;
const NOMS = ['Mabiala', 'Ngoma', 'Bakala', 'Kéléko', 'Moukoko', 'Itoua', 'Okemba', 'Nzaou', 'Loubaki', 'Mavoungou'];
const PRENOMS = ['Jean-Claude', 'Christian', 'Éloïse', 'Bénédicte', 'Arsène', 'Grâce', 'Prince', 'Merveille'];
const STATUTS = versements.champs.find((c) => c.type === 'statut')!.options!;

function fiches(n: number): Fiche[] {
  const liste: Fiche[] = [];
  for (let i = 0; i < n; i++) {
    const jour = String((i % 28) + 1).padStart(2, '0');
    const mois = String(((i >> 5) % 12) + 1).padStart(2, '0');
    const attendu = 32_500;
    const verse = (i * 7919) % 40_000;
    liste.push({
      id: `banc-${i}`,
      op_uuid: `op-${i}`,
      version_enregistrement: 1,
      cree_le: new Date(Date.UTC(2026, 0, 1) + i * 60_000).toISOString(),
      modifie_le: new Date(Date.UTC(2026, 0, 1) + i * 60_000).toISOString(),
      est_exemple: false,
      est_formation: false,
      reference_versement: `VRS-2026-${String(i).padStart(5, '0')}`,
      numero_contrat: `CTR-2026-${String(i % 400).padStart(4, '0')}`,
      compte_affectation: i % 3 ? 'Compte A — Exploitation' : 'Compte B — Acquisition',
      immatriculation: `BZ-${String(1000 + (i % 900))}-CG`,
      conducteur_nom: `${PRENOMS[i % PRENOMS.length]} ${NOMS[(i >> 3) % NOMS.length]}`,
      date_versement: `${jour}/${mois}/2026`,
      periode_concernee: `Semaine ${(i % 52) + 1}`,
      montant_attendu: attendu,
      montant_verse: verse,
      reste_a_verser: Math.max(0, attendu - verse),
      statut: STATUTS[i % STATUTS.length]!,
      observations: i % 10 === 0 ? 'Versement complété au bureau de Poto-Poto' : '',
    });
  }
  return liste;
}

const mediane = (t: number[]) => {
  const s = [...t].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2]! : (s[s.length / 2 - 1]! + s[s.length / 2]!) / 2;
};
const p95 = (t: number[]) => [...t].sort((a, b) => a - b)[Math.min(t.length - 1, Math.floor(t.length * 0.95))]!;
const miseEnPage = () => document.body.getBoundingClientRect().height;
const pause = (ms: number) => new Promise((ok) => setTimeout(ok, ms));

function monter() {
  render(
    <EcranModule
      config={versements}
      utilisateur="banc"
      role="proprietaire"
      devise="FCFA"
      structure={{ nomOrganisme: 'Banc' }}
      modeFormation={false}
    />,
    zone,
  );
}

async function attendre(condition: () => boolean, limiteMs = 600_000): Promise<void> {
  const fin = performance.now() + limiteMs;
  while (!condition()) {
    if (performance.now() > fin) throw new Error('délai dépassé');
    await new Promise((ok) => requestAnimationFrame(() => ok(undefined)));
  }
}

/** Plain records for the other modules: a value of the right kind in every field. */
function autresFiches(module: DefinitionModule, n: number): Fiche[] {
  const liste: Fiche[] = [];
  for (let i = 0; i < n; i++) {
    const instant = new Date(Date.UTC(2025, 0, 1) + i * 3_600_000).toISOString();
    const f: Fiche = {
      id: `banc-${module.id}-${i}`,
      op_uuid: `op-${module.id}-${i}`,
      version_enregistrement: 1,
      cree_le: instant,
      modifie_le: instant,
      est_exemple: false,
      est_formation: false,
    };
    for (const c of module.champs) {
      if (c.type === 'montant' || c.type === 'entier' || c.type === 'decimal' || c.type === 'calcule') f[c.cle] = (i * 7919) % 90_000;
      else if (c.type === 'date') f[c.cle] = `${String((i % 28) + 1).padStart(2, '0')}/${String((i % 12) + 1).padStart(2, '0')}/2025`;
      else if (c.options?.length) f[c.cle] = c.options[i % c.options.length]!;
      else f[c.cle] = `${c.libelle} ${NOMS[i % NOMS.length]} ${i}`;
    }
    liste.push(f);
  }
  return liste;
}

/** `n` payments, and `autres` records in each other module. */
async function preparer(n: number, autres: number) {
  await remplacerTable(versements.table, fiches(n));
  for (const m of MODULES) if (m.id !== versements.id) await remplacerTable(m.table, autresFiches(m, autres));
  return n;
}

/** Opening the module again without forgetting anything the page keeps between visits. */
async function reouvertures(n: number) {
  const durees: number[] = [];
  for (let i = -1; i < n; i++) {
    render(null, zone);
    await pause(20);
    const t0 = performance.now();
    monter();
    while (!zone.querySelector('[data-testid="ligne-fiche"]')) await pause(0);
    miseEnPage();
    if (i >= 0) durees.push(performance.now() - t0);
  }
  return { n, medianeMs: mediane(durees), p95Ms: p95(durees), maxMs: Math.max(...durees) };
}

// Tasks of the page's thread longer than 50 ms (start, duration), as the browser reports them.
const tachesLongues: [number, number][] = [];
if (typeof PerformanceObserver === 'function' && PerformanceObserver.supportedEntryTypes?.includes('longtask')) {
  new PerformanceObserver((l) => {
    for (const e of l.getEntries()) tachesLongues.push([e.startTime, e.duration]);
  }).observe({ type: 'longtask' });
}

/** The longest task of the page's thread that ran between `debut` and `fin` (0 when none over 50 ms). */
function plusLongueTache(debut: number, fin: number): number {
  let max = 0;
  for (const [t, d] of tachesLongues) if (t + d > debut && t < fin) max = Math.max(max, d);
  return max;
}

const etatEcran = () => zone.querySelector<HTMLElement>('[data-testid="ecran-module"]')?.dataset.etat;

/**
 * Opening the module with nothing kept from earlier (the store is read each time): until its
 * first rows are laid out, and until the whole table is in the list (count, figures, totals).
 */
async function ouvertures(n: number) {
  const premieres: number[] = [];
  const completes: number[] = [];
  const taches: number[] = [];
  // The longest task before the first rows: what they waited behind.
  const tachesAvant: number[] = [];
  let lignes = 0;
  let avantLaFin = 0;
  for (let i = -3; i < n; i++) {
    oublierListes();
    await oublierCacheTables();
    render(null, zone);
    await pause(20);
    const t0 = performance.now();
    monter();
    // Poll with microtasks and short timers: the store answers through events.
    while (!zone.querySelector('[data-testid="ligne-fiche"]')) await pause(0);
    miseEnPage();
    const t1 = performance.now();
    const d = t1 - t0;
    // Shown while the rest of the table was still being read.
    const partiel = etatEcran() === 'partiel';
    lignes = zone.querySelectorAll('[data-testid="ligne-fiche"]').length;
    while (etatEcran() !== 'pret') await pause(0);
    miseEnPage();
    const fin = performance.now();
    // Long tasks are reported a little later.
    await pause(50);
    if (i >= 0) {
      premieres.push(d);
      completes.push(fin - t0);
      taches.push(plusLongueTache(t0, fin));
      tachesAvant.push(plusLongueTache(t0, t1));
      if (partiel) avantLaFin++;
    }
  }
  const compte = zone.querySelector('[data-testid="compte-module"]')!.textContent;
  return {
    n,
    medianeMs: mediane(premieres),
    p95Ms: p95(premieres),
    maxMs: Math.max(...premieres),
    completeMedianeMs: mediane(completes),
    completeP95Ms: p95(completes),
    tacheMedianeMs: mediane(taches),
    tacheMaxMs: Math.max(...taches),
    tacheAvantMedianeMs: mediane(tachesAvant),
    tacheAvantMaxMs: Math.max(...tachesAvant),
    avantLaFin,
    lignesRendues: lignes,
    compte,
  };
}

/** The store read alone (the part of the opening that does not depend on the screen). */
async function lectures(n: number) {
  const durees: number[] = [];
  for (let i = -2; i < n; i++) {
    await oublierCacheTables();
    const t0 = performance.now();
    await lireTable(versements.table);
    if (i >= 0) durees.push(performance.now() - t0);
  }
  return { n, medianeMs: mediane(durees), p95Ms: p95(durees) };
}

// Kinds of keystroke: the text extends the previous one (the previous result is filtered), the
// text is new (every record is searched), or the box is emptied (the whole list comes back).
type SorteFrappe = 'prolonge' | 'nouveau' | 'vide';
const SORTES: SorteFrappe[] = ['prolonge', 'nouveau', 'vide'];

function sorteFrappe(avant: string, apres: string): SorteFrappe {
  if (apres === '') return 'vide';
  return avant !== '' && apres.startsWith(avant) ? 'prolonge' : 'nouveau';
}

/**
 * One keystroke in the search box until the count and rows are updated and laid out; figures
 * by kind of keystroke, and the longest task while typing (work deferred after the list included).
 */
async function frappes(n: number) {
  oublierListes();
  render(null, zone);
  monter();
  await attendre(() => !!zone.querySelector('[data-testid="ligne-fiche"]'));
  while (etatEcran() !== 'pret') await pause(5);
  const boite = zone.querySelector<HTMLInputElement>('[data-testid="recherche-module"]')!;
  const compte = zone.querySelector('[data-testid="compte-module"]')!;
  const mots = ['e', 'el', 'elo', 'eloi', 'elois', 'eloise', 'eloise ', 'eloise m', 'eloise ma', 'eloise mab', 'kel', 'ngoma', 'bz-14', 'semaine 3', 'solde', ''];
  const durees: number[] = [];
  const parSorte = new Map<SorteFrappe, number[]>(SORTES.map((s) => [s, []]));
  let debut = 0;
  let precedent = '';
  for (let i = -16; i < n; i++) {
    if (i === 0) debut = performance.now();
    const texte = mots[(i + 16) % mots.length]!;
    const sorte = sorteFrappe(precedent.trim(), texte.trim());
    precedent = texte;
    const avant = compte.textContent;
    const t0 = performance.now();
    boite.value = texte;
    boite.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertText', data: texte.slice(-1) }));
    // The re-render is scheduled as a microtask.
    for (let k = 0; k < 200 && compte.textContent === avant; k++) await Promise.resolve();
    miseEnPage();
    const d = performance.now() - t0;
    if (i >= 0) {
      durees.push(d);
      parSorte.get(sorte)!.push(d);
    }
    await pause(2);
  }
  // The figures and totals left for later, until shown after the last keystroke.
  const derniere = performance.now();
  await attendre(() => !zone.querySelector('[data-testid="indicateurs"][aria-busy="true"]'));
  const chiffresMs = performance.now() - derniere;
  const fin = performance.now();
  await pause(50);
  render(null, zone);
  const sortes = SORTES.filter((s) => parSorte.get(s)!.length > 0).map((s) => {
    const t = parSorte.get(s)!;
    return { sorte: s, n: t.length, medianeMs: mediane(t), p95Ms: p95(t), maxMs: Math.max(...t) };
  });
  return { n, medianeMs: mediane(durees), p95Ms: p95(durees), maxMs: Math.max(...durees), sortes, tacheMaxMs: plusLongueTache(debut, fin), chiffresMs };
}

/** Header clicks on the whole table: time until the new order is shown, and the longest task meanwhile. */
async function tris() {
  oublierListes();
  render(null, zone);
  monter();
  await attendre(() => !!zone.querySelector('[data-testid="ligne-fiche"]'));
  while (etatEcran() !== 'pret') await pause(5);
  const entetes = () => [...zone.querySelectorAll<HTMLElement>('th')].filter((th) => th.querySelector('button.entete-tri'));
  const durees: number[] = [];
  const debut = performance.now();
  // Three sorts never asked before: the second column one way, then the other, then the first column.
  for (const rang of [1, 1, 0]) {
    const avant = entetes()[rang]!.getAttribute('aria-sort');
    const t0 = performance.now();
    entetes()[rang]!.querySelector('button')!.click();
    await attendre(() => {
      const apres = entetes()[rang]!.getAttribute('aria-sort');
      return apres !== null && apres !== avant;
    });
    miseEnPage();
    durees.push(performance.now() - t0);
    await pause(50);
  }
  const fin = performance.now();
  render(null, zone);
  return { n: durees.length, medianeMs: mediane(durees), maxMs: Math.max(...durees), tacheMaxMs: plusLongueTache(debut, fin) };
}

declare global {
  interface Window {
    banc: {
      preparer: typeof preparer;
      ouvertures: typeof ouvertures;
      reouvertures: typeof reouvertures;
      lectures: typeof lectures;
      frappes: typeof frappes;
      tris: typeof tris;
    };
  }
}
window.banc = { preparer, ouvertures, reouvertures, lectures, frappes, tris };
