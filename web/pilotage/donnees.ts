// The records the money figures, balances, alerts and profitability work on, taken from the five
// module tables: training records never; examples of a table only while that table holds no real
// record (as the module screen's indicators do).
import { MODULES } from '../modules';
import type { Fiche } from '../modules/modele';
import { texte } from '../modules/regles';

export const TABLE_VEHICULES = MODULES[0]!.table;
export const TABLE_CONTRATS = MODULES[1]!.table;
export const TABLE_VERSEMENTS = MODULES[2]!.table;
export const TABLE_INTERVENTIONS = MODULES[3]!.table;
export const TABLE_ACCIDENTS = MODULES[4]!.table;

export interface DonneesPilotage {
  vehicules: Fiche[];
  contrats: Fiche[];
  versements: Fiche[];
  interventions: Fiche[];
  accidents: Fiche[];
}

const vrai = (v: unknown) => v === true;

/**
 * Training records out; examples out as soon as one real record remains. The list itself is
 * returned (not a copy) when nothing is left out; callers never change it.
 */
export function fichesRetenues(fiches: readonly Fiche[] | undefined): Fiche[] {
  const liste = (fiches ?? []) as Fiche[];
  let reelles = 0;
  let formation = 0;
  for (const f of liste) {
    if (vrai(f.est_formation)) formation++;
    else if (!vrai(f.est_exemple)) reelles++;
  }
  if (formation === 0 && (reelles === 0 || reelles === liste.length)) return liste;
  const retenues: Fiche[] = [];
  for (const f of liste) if (!vrai(f.est_formation) && (reelles === 0 || !vrai(f.est_exemple))) retenues.push(f);
  return retenues;
}

/** The retained records of every table, from tables keyed by table name. */
export function donneesDepuisTables(tables: Readonly<Record<string, readonly Fiche[] | undefined>>): DonneesPilotage {
  return {
    vehicules: fichesRetenues(tables[TABLE_VEHICULES]),
    contrats: fichesRetenues(tables[TABLE_CONTRATS]),
    versements: fichesRetenues(tables[TABLE_VERSEMENTS]),
    interventions: fichesRetenues(tables[TABLE_INTERVENTIONS]),
    accidents: fichesRetenues(tables[TABLE_ACCIDENTS]),
  };
}

// Records repeat the same contract numbers, registrations and names: each text is keyed once.
const cles = new Map<string, string>();

/** Text key under which records naming the same vehicle, contract or driver meet: trimmed, case ignored. */
export function cleTexte(v: unknown): string {
  if (typeof v !== 'string') return texte(v as number).trim().toLowerCase();
  const connue = cles.get(v);
  if (connue !== undefined) return connue;
  const k = v.trim().toLowerCase();
  if (cles.size >= 100_000) cles.clear();
  cles.set(v, k);
  return k;
}
