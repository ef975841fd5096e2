// The working layout's navigation: the current screen and module, the history, the open menu,
// the unsaved-changes guard and the back handler (the shell's "Retour" buttons and the browser's
// back navigation).
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import { MODULES } from '../../modules';
import type { VueModule } from './contexte';
import { depiler, historiqueApres, place, type EntreeHistorique } from './historique';
import type { CleEcran } from './registre';
import { EVT_RETOUR, traiterRetour } from './retour';
import type { CouchesCoquille } from './extensions';

export type Menu = 'modules' | 'plus' | null;

/** A navigation held back by the unsaved-changes guard. */
export interface NavigationRetenue {
  cible: EntreeHistorique;
  reinitialiser: boolean;
}

export interface Navigation {
  ecran: CleEcran;
  moduleId: string;
  historique: EntreeHistorique[];
  menu: Menu;
  /** The navigation waiting for the user's answer in the guard dialog, if any. */
  garde: NavigationRetenue | null;
  /** The module screen's form holds unsaved changes. */
  sale: boolean;
  vueModule: VueModule;
  ouvrirModule(moduleId: string): void;
  /** Opens a screen; `reinitialiser` empties the history (entries that lead home). */
  ouvrirEcran(ecran: CleEcran, reinitialiser?: boolean): void;
  /** Makes `moduleId` the current module without leaving the current screen. */
  choisirModule(moduleId: string): void;
  basculerMenu(menu: Exclude<Menu, null>): void;
  fermerMenu(): void;
  signalerSale(sale: boolean): void;
  signalerVue(vue: VueModule): void;
  /** Guard answers: stay on the form, or leave it and go where the user asked. */
  continuerSaisie(): void;
  quitterSansEnregistrer(): void;
}

export interface OptionsNavigation {
  /** Whether a screen exists and the account may open it. */
  permis(ecran: CleEcran): boolean;
  /** Called on every arrival on the dashboard (its counts are read again). */
  surAccueil(): void;
  /** Layers over the screens whose back steps (backup dialog, waiting conflicts) come after the guard. */
  couches?: CouchesCoquille;
}

export function useNavigation({ permis, surAccueil, couches }: OptionsNavigation): Navigation {
  const [ecran, setEcran] = useState<CleEcran>('accueil');
  const [moduleId, setModuleId] = useState(MODULES[0]?.id ?? '');
  const [historique, setHistorique] = useState<EntreeHistorique[]>([]);
  const [menu, setMenu] = useState<Menu>(null);
  const [garde, setGarde] = useState<NavigationRetenue | null>(null);
  const [sale, setSale] = useState(false);
  const [vueModule, setVueModule] = useState<VueModule>('liste');

  // Current values for the window event handlers.
  const etat = useRef({ ecran, moduleId, historique, menu, garde, sale });
  etat.current = { ecran, moduleId, historique, menu, garde, sale };
  const accueil = useRef(surAccueil);
  accueil.current = surAccueil;
  const lesCouches = useRef(couches);
  lesCouches.current = couches;

  /** Shows `cible`; `pile` is the history to keep. */
  const arriver = useCallback((cible: EntreeHistorique, pile: EntreeHistorique[]) => {
    setHistorique(pile);
    setSale(false);
    setVueModule('liste');
    if (cible.ecran === 'module' && cible.moduleId) setModuleId(cible.moduleId);
    setEcran(cible.ecran);
    if (cible.ecran === 'accueil') accueil.current();
  }, []);

  const aller = useCallback(
    (cible: EntreeHistorique, reinitialiser: boolean) => {
      const e = etat.current;
      arriver(cible, historiqueApres(e.historique, place(e.ecran, e.moduleId), cible, reinitialiser));
      setMenu(null);
      try {
        window.scrollTo(0, 0);
      } catch {
        /* no scrolling here */
      }
    },
    [arriver],
  );

  const naviguer = useCallback(
    (cible: EntreeHistorique, reinitialiser: boolean) => {
      if (!permis(cible.ecran)) return;
      const e = etat.current;
      if (e.ecran === 'module' && e.sale) {
        setMenu(null);
        setGarde({ cible, reinitialiser });
        return;
      }
      aller(cible, reinitialiser);
    },
    [permis, aller],
  );

  const ouvrirModule = useCallback(
    (id: string) => {
      if (!MODULES.some((m) => m.id === id)) return;
      naviguer({ ecran: 'module', moduleId: id }, false);
    },
    [naviguer],
  );
  const ouvrirEcran = useCallback(
    (cle: CleEcran, reinitialiser = false) => {
      naviguer(cle === 'module' ? { ecran: cle, moduleId: etat.current.moduleId } : { ecran: cle }, reinitialiser);
    },
    [naviguer],
  );

  // Back handler.
  useEffect(() => {
    const surRetour = () => {
      const e = etat.current;
      const c = lesCouches.current;
      traiterRetour(
        {
          visionneuseCoquilleOuverte: false,
          calendrierOuvert: document.querySelector('[data-talmek-calendrier]') !== null,
          gardeOuverte: e.garde !== null,
          sauvegardeOuverte: c?.sauvegarde?.active() ?? false,
          conflitsEnAttente: c?.conflits?.active() ?? false,
          menuOuvert: e.menu !== null,
        },
        {
          fermerVisionneuseCoquille: () => {},
          fermerGarde: () => setGarde(null),
          fermerSauvegarde: () => c?.sauvegarde?.fermer(),
          viderConflits: () => c?.conflits?.fermer(),
          fermerMenus: () => setMenu(null),
          depilerHistorique: () => {
            const r = depiler(e.historique, e.ecran);
            if (!r.cible) return false;
            // A popped place is taken as it is: it is not pushed back.
            arriver(r.cible, r.pile);
            return true;
          },
        },
      );
    };
    window.addEventListener(EVT_RETOUR, surRetour);
    return () => window.removeEventListener(EVT_RETOUR, surRetour);
  }, [arriver]);

  return {
    ecran,
    moduleId,
    historique,
    menu,
    garde,
    sale,
    vueModule,
    ouvrirModule,
    ouvrirEcran,
    choisirModule: setModuleId,
    basculerMenu: (m) => setMenu((courant) => (courant === m ? null : m)),
    fermerMenu: () => setMenu(null),
    signalerSale: setSale,
    signalerVue: setVueModule,
    continuerSaisie: () => setGarde(null),
    quitterSansEnregistrer: () => {
      const n = etat.current.garde;
      if (!n) return;
      setGarde(null);
      setSale(false);
      etat.current.sale = false;
      aller(n.cible, n.reinitialiser);
    },
  };
}
