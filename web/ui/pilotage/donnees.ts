// The module tables the money screens, dashboard cards and record-sheet sections work on: read
// through the store on this device, or taken from the main device's data on a collaborator
// device. They are read again after every write the shell hears of.
import { useEffect, useMemo, useState } from 'preact/hooks';
import { MODULES } from '../../modules';
import type { Fiche } from '../../modules/modele';
import { jourLocal, synthesePilotage, type Jour, type SynthesePilotage } from '../../pilotage';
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

/** Figures, balances and alerts of the dashboard, or null while the tables are read. */
export function useSynthese(): SynthesePilotage | null {
  const c = useCoquille();
  const { tables } = useTables(tablesCollaborateur(c));
  const jour = useAujourdhui();
  return useMemo(() => (tables ? synthesePilotage(tables, jour, undefined, undefined, c.identite.devise) : null), [tables, jour, c.identite.devise]);
}

/** Opens a record's sheet in its module. */
export function useOuvrirFiche(): (moduleId: string, id: string) => void {
  const c = useCoquille();
  return (moduleId, id) => {
    demanderOuvertureFiche(moduleId, id);
    c.ouvrirModule(moduleId);
  };
}
