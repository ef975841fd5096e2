// The dashboard's money figures: this week's and this month's takings (Compte A and B apart), the
// arrears outstanding and the takings of the last twelve weeks.
import { arrondi } from '../modules/regles';
import type { DonneesPilotage } from './donnees';
import { debutMois, debutSemaine, finMois, type Jour } from './jours';
import { arrieres, avance, type SoldeContrat } from './soldes';
import { indexVersements } from './index-versements';

export interface Encaissements {
  a: number;
  b: number;
}

export interface SemaineEncaissements extends Encaissements {
  /** Monday of the week. */
  debut: Jour;
}

export interface ChiffresTableau {
  semaine: Encaissements;
  mois: Encaissements;
  /** Arrears of all contracts (each contract's shortfall not yet made up). */
  arrieres: number;
  /** Advances paid ahead on all contracts. */
  avances: number;
  /** Contracts with arrears. */
  contratsEnRetard: number;
  /** The twelve weeks ending with the current one, oldest first. */
  semaines: SemaineEncaissements[];
}

export const NOMBRE_SEMAINES = 12;

/** The figures on a day from the retained records and the contracts' balances on that day. */
export function chiffresTableau(d: Pick<DonneesPilotage, 'versements'>, soldes: readonly SoldeContrat[], jour: Jour): ChiffresTableau {
  const lundi = debutSemaine(jour);
  const premierLundi = lundi - 7 * (NOMBRE_SEMAINES - 1);
  const mois0 = debutMois(jour);
  const mois1 = finMois(jour);
  const semaines: SemaineEncaissements[] = Array.from({ length: NOMBRE_SEMAINES }, (_, i) => ({ debut: premierLundi + 7 * i, a: 0, b: 0 }));
  const semaine = { a: 0, b: 0 };
  const mois = { a: 0, b: 0 };
  const fin = lundi + 6;
  const x = indexVersements(d.versements);
  for (let i = 0; i < x.n; i++) {
    const j = x.jours[i]!;
    if (!(j <= fin)) continue; // NaN: undated
    const dansMois = j >= mois0 && j <= mois1;
    if (j < premierLundi && !dansMois) continue;
    const m = x.montants[i]!;
    const b = x.compteB[i] === 1;
    if (j >= premierLundi) {
      const s = semaines[Math.floor((j - premierLundi) / 7)]!;
      if (b) s.b += m;
      else s.a += m;
      if (j >= lundi) {
        if (b) semaine.b += m;
        else semaine.a += m;
      }
    }
    if (dansMois) {
      if (b) mois.b += m;
      else mois.a += m;
    }
  }
  let totalArrieres = 0;
  let totalAvances = 0;
  let enRetard = 0;
  for (const s of soldes) {
    const a = arrieres(s);
    totalArrieres += a;
    totalAvances += avance(s);
    if (a > 0) enRetard++;
  }
  const r = (e: Encaissements) => ({ a: arrondi(e.a), b: arrondi(e.b) });
  return {
    semaine: r(semaine),
    mois: r(mois),
    arrieres: totalArrieres,
    avances: totalAvances,
    contratsEnRetard: enRetard,
    semaines: semaines.map((s) => ({ debut: s.debut, ...r(s) })),
  };
}
