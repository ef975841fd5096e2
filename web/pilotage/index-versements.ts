// Payments read once into columns (day, amount, account, contract and vehicle keys), so that the
// balances of every contract, the dashboard figures and the profitability table walk plain arrays
// instead of re-reading record fields. Kept per list of payments while that list lives.
import type { Fiche } from '../modules/modele';
import { nombre, texte } from '../modules/regles';
import { cleTexte } from './donnees';
import { jourDeTexte } from './jours';

export interface IndexVersements {
  n: number;
  /** Day of the payment, or NaN when its date is missing or not a date. */
  jours: Float64Array;
  montants: Float64Array;
  /** 1 for a Compte B payment. */
  compteB: Uint8Array;
  /** Positions of the payments per contract key (trimmed, case ignored). */
  parContrat: Map<string, number[]>;
  /** Vehicle key of each payment. */
  immatriculations: string[];
}

const caches = new WeakMap<readonly Fiche[], IndexVersements>();
const comptes = new Map<unknown, number>();

/** 1 for a Compte B account text (a missing account counts as Compte A). */
function estCompteB(v: unknown): number {
  let b = comptes.get(v);
  if (b === undefined) {
    b = texte(v as string).includes('Compte B') ? 1 : 0;
    if (comptes.size < 1_000) comptes.set(v, b);
  }
  return b;
}

export function indexVersements(versements: readonly Fiche[]): IndexVersements {
  const connu = caches.get(versements);
  if (connu) return connu;
  const n = versements.length;
  const jours = new Float64Array(n);
  const montants = new Float64Array(n);
  const compteB = new Uint8Array(n);
  const parContrat = new Map<string, number[]>();
  const immatriculations = new Array<string>(n);
  for (let i = 0; i < n; i++) {
    const v = versements[i]!;
    jours[i] = jourDeTexte(v.date_versement) ?? NaN;
    montants[i] = nombre(v.montant_verse);
    compteB[i] = estCompteB(v.compte_affectation);
    immatriculations[i] = cleTexte(v.immatriculation);
    const k = cleTexte(v.numero_contrat);
    if (k === '') continue;
    const l = parContrat.get(k);
    if (l) l.push(i);
    else parContrat.set(k, [i]);
  }
  const index = { n, jours, montants, compteB, parContrat, immatriculations };
  caches.set(versements, index);
  return index;
}
