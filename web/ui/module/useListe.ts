// The module list's state: search, status filter and sort (remembered per module for the life of
// the page), the displayed records, the scroll position kept while a form or sheet is open, and
// the searchable text prepared while the page is idle.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import type { DefinitionModule, Fiche } from '../../modules/modele';
import { TOUS, filtrerFiches, indicateursAffiches, normaliserRecherche, texteRecherche, triApresClic, trierFiches, type Sens } from './liste';
import { etatListe, memoriserListe } from './memoire';

export interface EtatListeModule {
  recherche: string;
  filtreStatut: string;
  triColonne: string | null;
  triSens: Sens;
  /** The records shown: sorted, then filtered. */
  affichees: Fiche[];
  indicateurs: ReturnType<typeof indicateursAffiches>;
  /** Rows the table renders at least (enough to scroll back to the kept position). */
  lignesMin: number;
  chercher(texte: string): void;
  filtrer(statut: string): void;
  /** A click on a column header. */
  trier(colonne: string): void;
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

/** Records prepared per idle slice. */
const TRANCHE_PREPARATION = 500;

export function useListe({ config, fiches, devise, listeVisible }: OptionsListe): EtatListeModule {
  const memoire = useMemo(() => etatListe(config), [config]);
  const [recherche, setRecherche] = useState(memoire.recherche);
  const [filtreStatut, setFiltreStatut] = useState(memoire.filtreStatut);
  const [triColonne, setTriColonne] = useState<string | null>(memoire.triColonne);
  const [triSens, setTriSens] = useState<Sens>(memoire.triSens);
  const scrollMemorise = useRef(memoire.scrollY);
  const [lignesMin, setLignesMin] = useState(0);
  const [defilerVers, setDefilerVers] = useState<number | null>(null);

  // Remembered list state: written whenever search, filter or sort changes.
  useEffect(() => {
    memoriserListe(config.id, { recherche, filtreStatut, triColonne, triSens, scrollY: scrollMemorise.current });
  }, [config.id, recherche, filtreStatut, triColonne, triSens]);

  // Displayed list: sorted once per data or sort change, filtered on every keystroke.
  const triees = useMemo(() => trierFiches(config, fiches, { triColonne, triSens }), [config, fiches, triColonne, triSens]);
  // A search that extends the previous one filters the previous result instead of every record.
  const dernierFiltre = useRef<{ triees: Fiche[]; filtreStatut: string; q: string; resultat: Fiche[] } | null>(null);
  const affichees = useMemo(() => {
    const q = normaliserRecherche(recherche);
    const d = dernierFiltre.current;
    const base = d && d.triees === triees && d.filtreStatut === filtreStatut && d.q !== '' && q.startsWith(d.q) ? d.resultat : triees;
    const resultat = filtrerFiches(config, base, { recherche, filtreStatut });
    dernierFiltre.current = { triees, filtreStatut, q, resultat };
    return resultat;
  }, [config, triees, recherche, filtreStatut]);
  const indicateurs = useMemo(() => indicateursAffiches(config, affichees, devise), [config, affichees, devise]);

  // The searchable text of every record is prepared while the page is idle, so that the first
  // keystroke does not pay for it.
  useEffect(() => {
    let i = 0;
    let annule = false;
    const attendre: (f: () => void) => void =
      typeof requestIdleCallback === 'function' ? (f) => requestIdleCallback(f, { timeout: 500 }) : (f) => setTimeout(f, 50);
    const tranche = () => {
      if (annule) return;
      const fin = Math.min(fiches.length, i + TRANCHE_PREPARATION);
      for (; i < fin; i++) texteRecherche(fiches[i]!);
      if (i < fiches.length) attendre(tranche);
    };
    attendre(tranche);
    return () => {
      annule = true;
    };
  }, [fiches]);

  useLayoutEffect(() => {
    if (defilerVers === null || !listeVisible) return;
    window.scrollTo(0, defilerVers);
    setDefilerVers(null);
  }, [defilerVers, listeVisible, affichees]);

  return {
    recherche,
    filtreStatut,
    triColonne,
    triSens,
    affichees,
    indicateurs,
    lignesMin,
    chercher: setRecherche,
    filtrer: setFiltreStatut,
    trier(colonne) {
      const t = triApresClic({ triColonne, triSens }, colonne);
      setTriColonne(t.triColonne);
      setTriSens(t.triSens);
    },
    effacerFiltres() {
      setRecherche('');
      setFiltreStatut(TOUS);
    },
    memoriserDefilement() {
      scrollMemorise.current = window.scrollY;
      memoriserListe(config.id, { recherche, filtreStatut, triColonne, triSens, scrollY: window.scrollY });
    },
    revenir() {
      const y = scrollMemorise.current;
      setLignesMin(Math.ceil(y / 30) + 60);
      setDefilerVers(y);
    },
  };
}
