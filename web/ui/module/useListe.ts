// The module list's state: search, status filter and sort (remembered per module for the life of
// the page), the displayed records, the scroll position kept while a form or sheet is open, and
// the searchable text prepared while the page is idle.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { Cedeur, tacheSuivante } from '../../commun/ceder';
import type { DefinitionModule, Fiche } from '../../modules/modele';
import {
  TOUS,
  champStatut,
  chiffresParEtapes,
  colonnesEtroites,
  indicateursAffiches,
  normaliserRecherche,
  ordreTri,
  ordreTriParTranches,
  rangerSelon,
  totauxColonnes,
  triApresClic,
  type IndicateurAffiche,
  type Sens,
} from './liste';
import { IndexRecherche, selectionTriee } from './recherche';
import { etatListe, memoriserListe } from './memoire';

export interface EtatListeModule {
  recherche: string;
  filtreStatut: string;
  triColonne: string | null;
  triSens: Sens;
  /** The records shown: sorted, then filtered. */
  affichees: Fiche[];
  /** Key figures and totals of the displayed records; null while they are being worked out. */
  chiffres: ChiffresListe | null;
  /** Rows the table renders at least (enough to scroll back to the kept position). */
  lignesMin: number;
  chercher(texte: string): void;
  filtrer(statut: string): void;
  /**
   * A click on a column header. A long list is sorted in short slices first and shows the new
   * order once it is ready (`triEnCours` meanwhile); clicks that follow apply to the order asked.
   */
  trier(colonne: string): void;
  /** The column whose sort is being worked out, or null. */
  triEnCours: string | null;
  effacerFiltres(): void;
  /** Keeps the scroll position before a form or sheet takes the screen. */
  memoriserDefilement(): void;
  /** Back on the list: scrolls to the kept position once the list is shown. */
  revenir(): void;
}

export interface OptionsListe {
  config: DefinitionModule;
  fiches: Fiche[];
  devise: string;
  /** The list is on screen and its records are loaded (the scroll waits for both). */
  listeVisible: boolean;
}

/** How the focused control is found again once the list is back: its test id, or its row and text. */
interface AdresseFocus {
  testid?: string;
  ligne?: string;
  texte?: string;
}

function adresseFocus(el: Element | null): AdresseFocus | null {
  if (!(el instanceof HTMLElement) || el === document.body) return null;
  const ligne = el.closest<HTMLElement>('[data-testid="ligne-fiche"]')?.dataset.id;
  if (ligne !== undefined) return { ligne, texte: el.textContent ?? '' };
  const testid = el.dataset.testid;
  return testid ? { testid } : null;
}

function retrouverFocus(a: AdresseFocus): HTMLElement | null {
  if (a.testid) return [...document.querySelectorAll<HTMLElement>('[data-testid]')].find((el) => el.dataset.testid === a.testid) ?? null;
  const ligne = [...document.querySelectorAll<HTMLElement>('[data-testid="ligne-fiche"]')].find((l) => l.dataset.id === a.ligne);
  if (!ligne) return null;
  const controles = [...ligne.querySelectorAll<HTMLElement>('button, a[href], input')];
  return controles.find((c) => c.textContent === a.texte) ?? controles[0] ?? null;
}

/** Longest stretch of search index preparation per idle slice. */
const TRANCHE_PREPARATION_MS = 12;
/** Displayed records beyond which the key figures and totals are worked out after the list is shown. */
export const SEUIL_CHIFFRES_DIFFERES = 10_000;
/** Records beyond which a header click sorts in slices before showing the new order. */
export const SEUIL_TRI_DIFFERE = 10_000;
/**
 * Quiet time after a keystroke or a change of the displayed records before the deferred figures
 * are worked out: longer than the time between two keystrokes of someone typing.
 */
const DELAI_CHIFFRES_MS = 200;

// What a list derives from its records, kept by the records array's identity: a module opened
// again on an unchanged table reuses its sort, search index, figures and totals.
const tris = new WeakMap<Fiche[], Map<string, ListeTriee>>();
const index = new WeakMap<Fiche[], IndexRecherche>();
const chiffresParListe = new WeakMap<object, Map<string, ChiffresListe>>();

interface ListeTriee {
  triees: Fiche[];
  /** The loaded position of each sorted record; null when the sort keeps the loaded order. */
  ordre: Int32Array | null;
}

/** What the list shows about all its displayed records. */
export interface ChiffresListe {
  indicateurs: IndicateurAffiche[];
  /** Sums of the narrow list's amount columns (null when it has none). */
  totaux: Record<string, string> | null;
}

function trierAvecOrdre(config: DefinitionModule, fiches: Fiche[], triColonne: string | null, triSens: Sens): ListeTriee {
  const ordre = ordreTri(config, fiches, { triColonne, triSens });
  return { triees: ordre ? rangerSelon(fiches, ordre) : fiches, ordre };
}

/**
 * Sorts a table just read for the list, in short slices, and keeps the sort: the list then shows
 * it at once instead of sorting the whole table in one task.
 */
export async function preparerTri(config: DefinitionModule, fiches: Fiche[], triColonne: string | null, triSens: Sens, cedeur: Cedeur): Promise<void> {
  const cle = `${config.id}|${triColonne ?? ''}|${triSens}`;
  if (tris.get(fiches)?.has(cle)) return;
  const ordre = await ordreTriParTranches(config, fiches, { triColonne, triSens }, cedeur);
  memoParListe(tris, fiches, cle, () => ({ triees: ordre ? rangerSelon(fiches, ordre) : fiches, ordre }));
}

function indexDe(fiches: Fiche[]): IndexRecherche {
  let i = index.get(fiches);
  if (!i) {
    i = new IndexRecherche(fiches);
    index.set(fiches, i);
  }
  return i;
}

const selections = new WeakMap<Int32Array, WeakMap<ListeTriee, Map<string, Fiche[]>>>();

function memoSelection(positions: Int32Array, tri: ListeTriee, filtreStatut: string, calculer: () => Fiche[]): Fiche[] {
  let parTri = selections.get(positions);
  if (!parTri) {
    parTri = new WeakMap();
    selections.set(positions, parTri);
  }
  let parFiltre = parTri.get(tri);
  if (!parFiltre) {
    parFiltre = new Map();
    parTri.set(tri, parFiltre);
  }
  let r = parFiltre.get(filtreStatut);
  if (!r) {
    r = calculer();
    parFiltre.set(filtreStatut, r);
  }
  return r;
}

function chiffresDeja(ensemble: object, cle: string): ChiffresListe | undefined {
  return chiffresParListe.get(ensemble)?.get(cle);
}

/** Figures of the displayed records, kept for the same records in any order (`ensemble`). */
function calculerChiffres(config: DefinitionModule, affichees: Fiche[], ensemble: object, devise: string, cle: string): ChiffresListe {
  return memoParListe(chiffresParListe, ensemble, cle, () => ({
    indicateurs: indicateursAffiches(config, affichees, devise),
    totaux: totauxColonnes(config, colonnesEtroites(config), affichees, devise),
  }));
}

function memoParListe<K extends object, V>(memo: WeakMap<K, Map<string, V>>, liste: K, cle: string, calculer: () => V): V {
  let parCle = memo.get(liste);
  if (!parCle) {
    parCle = new Map();
    memo.set(liste, parCle);
  }
  let v = parCle.get(cle);
  if (v === undefined) {
    v = calculer();
    parCle.set(cle, v);
  }
  return v;
}

export function useListe({ config, fiches, devise, listeVisible }: OptionsListe): EtatListeModule {
  const memoire = useMemo(() => etatListe(config), [config]);
  const [recherche, setRecherche] = useState(memoire.recherche);
  const [filtreStatut, setFiltreStatut] = useState(memoire.filtreStatut);
  const [triColonne, setTriColonne] = useState<string | null>(memoire.triColonne);
  const [triSens, setTriSens] = useState<Sens>(memoire.triSens);
  const scrollMemorise = useRef(memoire.scrollY);
  const [lignesMin, setLignesMin] = useState(0);
  const [defilerVers, setDefilerVers] = useState<number | null>(null);
  const focusMemorise = useRef<AdresseFocus | null>(null);
  const focusARendre = useRef(false);
  // The sort last asked by a header click (ahead of the state while a long sort is worked out).
  const triDemande = useRef<{ triColonne: string | null; triSens: Sens; jeton: number } | null>(null);
  const [triEnCours, setTriEnCours] = useState<string | null>(null);
  // Another module: a sort still worked out for the previous one is dropped.
  useEffect(() => {
    triDemande.current = null;
    setTriEnCours(null);
  }, [config]);

  // Remembered list state: written whenever search, filter or sort changes.
  useEffect(() => {
    memoriserListe(config.id, { recherche, filtreStatut, triColonne, triSens, scrollY: scrollMemorise.current });
  }, [config.id, recherche, filtreStatut, triColonne, triSens]);

  // Displayed list: sorted once per data or sort change, searched on every keystroke through the
  // records' search index (one per records array, prepared while the page is idle).
  const tri = useMemo(
    () => memoParListe(tris, fiches, `${config.id}|${triColonne ?? ''}|${triSens}`, () => trierAvecOrdre(config, fiches, triColonne, triSens)),
    [config, fiches, triColonne, triSens],
  );
  const index = useMemo(() => indexDe(fiches), [fiches]);
  // The displayed records, and what decides which records they are whatever their order: the
  // search result (or the whole table) and the status filter. Figures and totals are kept by that,
  // so a new sort of the same records reuses them.
  const { affichees, ensemble, filtre } = useMemo(() => {
    const q = normaliserRecherche(recherche);
    const statut = champStatut(config);
    const garder = statut && filtreStatut !== TOUS ? (f: Fiche) => f[statut.cle] === filtreStatut : null;
    const filtre = garder ? filtreStatut : TOUS;
    if (q === '' && garder === null) return { affichees: tri.triees, ensemble: fiches, filtre };
    const positions = q === '' ? null : index.chercher(q);
    // The same search result (a backspace back to a text typed before) gives the same array, and
    // so reuses its figures.
    if (!positions) return { affichees: selectionTriee(tri.triees, tri.ordre, null, garder), ensemble: fiches, filtre };
    return { affichees: memoSelection(positions, tri, filtreStatut, () => selectionTriee(tri.triees, tri.ordre, positions, garder)), ensemble: positions, filtre };
  }, [config, fiches, tri, index, recherche, filtreStatut]);

  // Key figures and the narrow list's totals cover every displayed record. On a long list they
  // are worked out once the list is shown (none while keystrokes follow each other closely), one
  // figure per task, and read "Calcul…" meanwhile.
  const cleChiffres = `${config.id}|${devise}|${filtre}`;
  const chiffresConnus = chiffresDeja(ensemble, cleChiffres);
  const [, setChiffresPrets] = useState(0);
  const chiffres =
    chiffresConnus ??
    (affichees.length <= SEUIL_CHIFFRES_DIFFERES ? calculerChiffres(config, affichees, ensemble, devise, cleChiffres) : null);
  useEffect(() => {
    if (chiffres) return;
    let annule = false;
    // One figure or one column total per task, so that a long list never holds the page long.
    const ceder = async () => {
      if (!annule) await tacheSuivante();
      return !annule;
    };
    const minuterie = setTimeout(() => {
      void chiffresParEtapes(config, colonnesEtroites(config), affichees, devise, ceder).then((c) => {
        if (!c || annule) return;
        memoParListe(chiffresParListe, ensemble, cleChiffres, () => c);
        setChiffresPrets((n) => n + 1);
      });
    }, DELAI_CHIFFRES_MS);
    return () => {
      annule = true;
      clearTimeout(minuterie);
    };
    // Every keystroke starts the quiet time again, even one that leaves the same records.
  }, [chiffres, config, affichees, ensemble, devise, cleChiffres, recherche, filtreStatut]);

  // The search index is prepared while the page is idle, so that the first keystroke does not
  // pay for it.
  useEffect(() => {
    let annule = false;
    const attendre: (f: (d?: IdleDeadline) => void) => void =
      typeof requestIdleCallback === 'function' ? (f) => requestIdleCallback(f, { timeout: 500 }) : (f) => setTimeout(f, 50);
    const tranche = (delai?: IdleDeadline) => {
      if (annule) return;
      const fin = performance.now() + Math.max(4, Math.min(TRANCHE_PREPARATION_MS, delai?.timeRemaining() ?? 0));
      while (index.preparerBloc()) if (performance.now() >= fin) return attendre(tranche);
    };
    attendre(tranche);
    return () => {
      annule = true;
    };
  }, [index]);

  useLayoutEffect(() => {
    if (defilerVers === null || !listeVisible) return;
    window.scrollTo(0, defilerVers);
    setDefilerVers(null);
  }, [defilerVers, listeVisible, affichees]);

  // Back on the list the focus goes back to the control that left it (the "+" button, a row's
  // button), or to the "+" button or the search box when that one is gone; never taken from
  // an element that already has it.
  useLayoutEffect(() => {
    if (!focusARendre.current || !listeVisible) return;
    focusARendre.current = false;
    const actif = document.activeElement;
    if (actif && actif !== document.body) return;
    const cible =
      (focusMemorise.current && retrouverFocus(focusMemorise.current)) ??
      document.querySelector<HTMLElement>('[data-testid="bouton-ajouter"], [data-testid="recherche-module"]');
    cible?.focus({ preventScroll: true });
  }, [listeVisible, affichees, defilerVers]);

  return {
    recherche,
    filtreStatut,
    triColonne,
    triSens,
    affichees,
    chiffres,
    lignesMin,
    chercher: setRecherche,
    filtrer: setFiltreStatut,
    trier(colonne) {
      const t = triApresClic(triDemande.current ?? { triColonne, triSens }, colonne);
      const jeton = (triDemande.current?.jeton ?? 0) + 1;
      const appliquer = () => {
        if (triDemande.current?.jeton !== jeton) return;
        triDemande.current = null;
        setTriEnCours(null);
        setTriColonne(t.triColonne);
        setTriSens(t.triSens);
      };
      triDemande.current = { ...t, jeton };
      if (fiches.length <= SEUIL_TRI_DIFFERE) return appliquer();
      setTriEnCours(t.triColonne);
      // The prepared sort is kept for this list: the list then shows it without sorting again.
      preparerTri(config, fiches, t.triColonne, t.triSens, new Cedeur()).then(appliquer, appliquer);
    },
    triEnCours,
    effacerFiltres() {
      setRecherche('');
      setFiltreStatut(TOUS);
    },
    memoriserDefilement() {
      scrollMemorise.current = window.scrollY;
      focusMemorise.current = adresseFocus(document.activeElement);
      memoriserListe(config.id, { recherche, filtreStatut, triColonne, triSens, scrollY: window.scrollY });
    },
    revenir() {
      const y = scrollMemorise.current;
      setLignesMin(Math.ceil(y / 30) + 60);
      setDefilerVers(y);
      focusARendre.current = true;
    },
  };
}
