// The module tables the money screens, dashboard cards and record-sheet sections work on: read
// through the store on this device, or taken from the main device's data on a collaborator
// device. They are read again after every write the shell hears of.
import { useEffect, useMemo, useState } from 'preact/hooks';
import { messageErreur } from '../../commun/erreurs';
import { MODULES } from '../../modules';
import type { Fiche } from '../../modules/modele';
import { jourLocal, synthesePilotageDifferee, type Jour, type SynthesePilotage } from '../../pilotage';
import { lireTable } from '../../store';
import { EVENEMENT_PARAMETRES_MODULES } from '../../settings/parametres-modules';
import { EVT_DONNEES_MODIFIEES } from '../../sync/evenements';
import { demanderOuvertureFiche } from '../module/ouverture';
import { useCoquille, type ContexteCoquille } from '../shell/contexte';

export type Tables = Record<string, Fiche[]>;

/** On a collaborator device, the main device's tables as the shell holds them. */
export function tablesCollaborateur(c: ContexteCoquille): Tables | undefined {
  return (c as ContexteCoquille & { liaison?: { tables?: Tables } }).liaison?.tables;
}

/** Reads the five module tables through the store: the real world, or only the training records. */
export async function lireTablesPilotage(formation = false): Promise<Tables> {
  const tables: Tables = {};
  for (const m of MODULES) {
    try {
      tables[m.table] = (await lireTable<Fiche>(m.table)).filter((f) => (f.est_formation === true) === formation);
    } catch {
      tables[m.table] = [];
    }
  }
  return tables;
}

export interface EtatTables {
  tables: Tables | null;
  /** Reads again (after a write made by the screen itself). */
  recharger(): void;
}

/**
 * The tables, read when the screen opens and again when the record counts change (every write
 * of the shell) or records are written elsewhere. `externes` (collaborator device) are used as
 * given; `formation` reads the training records of this device instead of the real ones.
 */
export function useTables(externes?: Tables, formation = false): EtatTables {
  const c = useCoquille();
  const [tables, setTables] = useState<Tables | null>(externes ?? null);
  const [version, setVersion] = useState(0);
  useEffect(() => {
    if (externes) {
      setTables(externes);
      return;
    }
    let actif = true;
    void lireTablesPilotage(formation).then((t) => {
      if (actif) setTables(t);
    });
    return () => {
      actif = false;
    };
  }, [externes, formation, c.comptages, version]);
  useEffect(() => {
    const f = () => setVersion((v) => v + 1);
    // Records written elsewhere, or module parameters changed (alert windows, accounts).
    window.addEventListener(EVT_DONNEES_MODIFIEES, f);
    window.addEventListener(EVENEMENT_PARAMETRES_MODULES, f);
    return () => {
      window.removeEventListener(EVT_DONNEES_MODIFIEES, f);
      window.removeEventListener(EVENEMENT_PARAMETRES_MODULES, f);
    };
  }, []);
  return { tables, recharger: () => setVersion((v) => v + 1) };
}

/** Today as the device's clock gives it. */
export function useAujourdhui(): Jour {
  return useMemo(() => jourLocal(), []);
}

/**
 * Figures, balances and alerts of the dashboard (null until first computed), and whether they
 * are those of the tables as last read.
 */
export function useSynthese(): { s: SynthesePilotage | null; aJour: boolean; erreur: string | null } {
  const c = useCoquille();
  const { tables } = useTables(tablesCollaborateur(c));
  const jour = useAujourdhui();
  const devise = c.identite.devise;
  const [synthese, setSynthese] = useState<{ de: Tables; jour: Jour; devise: string; s: SynthesePilotage } | null>(null);
  const [erreur, setErreur] = useState<string | null>(null);
  useEffect(() => {
    if (!tables) return;
    let actif = true;
    // Computed in slices: a large payments table never holds the page for long.
    synthesePilotageDifferee(tables, jour, undefined, undefined, devise).then(
      (s) => {
        if (!actif) return;
        setSynthese({ de: tables, jour, devise, s });
        setErreur(null);
      },
      (e: unknown) => {
        if (actif) setErreur(messageErreur(e));
      },
    );
    return () => {
      actif = false;
    };
  }, [tables, jour, devise]);
  // While new figures are computed the last ones stay on screen (no flash at each write), marked
  // as not up to date.
  return {
    s: synthese?.s ?? null,
    aJour: !erreur && !!synthese && synthese.de === tables && synthese.jour === jour && synthese.devise === devise,
    erreur,
  };
}

/** Opens a record's sheet in its module. */
export function useOuvrirFiche(): (moduleId: string, id: string) => void {
  const c = useCoquille();
  return (moduleId, id) => {
    demanderOuvertureFiche(moduleId, id);
    c.ouvrirModule(moduleId);
  };
}
