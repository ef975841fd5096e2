// Payments read once into columns (day, amount, account, contract and vehicle keys), so that the
// balances of every contract, the dashboard figures and the profitability table walk plain arrays
// instead of re-reading record fields. Kept per list of payments while that list lives.
import { Cedeur } from '../commun/ceder';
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

/** An empty index of `n` payments, to be filled by `remplir`. */
function indexVide(n: number): IndexVersements {
  return {
    n,
    jours: new Float64Array(n),
    montants: new Float64Array(n),
    compteB: new Uint8Array(n),
    parContrat: new Map<string, number[]>(),
    immatriculations: new Array<string>(n),
  };
}

/** Fills the payments `debut` to `fin` (excluded) into `x`, in order. */
function remplir(x: IndexVersements, versements: readonly Fiche[], debut: number, fin: number): void {
  const { jours, montants, compteB, parContrat, immatriculations } = x;
  for (let i = debut; i < fin; i++) {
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
}

export function indexVersements(versements: readonly Fiche[]): IndexVersements {
  const connu = caches.get(versements);
  if (connu) return connu;
  const index = indexVide(versements.length);
  remplir(index, versements, 0, versements.length);
  caches.set(versements, index);
  return index;
}

/** Payments indexed between two turns of the page. */
const TRANCHE_INDEX = 5_000;

/**
 * Builds the same index as `indexVersements` in short slices, handing the page back between them,
 * and keeps it for that list: the figures computed afterwards find it ready. The list must not
 * change meanwhile (lists read from the store never do).
 */
export async function preparerIndexVersements(versements: readonly Fiche[]): Promise<IndexVersements> {
  const connu = caches.get(versements);
  if (connu) return connu;
  const index = indexVide(versements.length);
  const cedeur = new Cedeur();
  for (let debut = 0; debut < versements.length; debut += TRANCHE_INDEX) {
    remplir(index, versements, debut, Math.min(versements.length, debut + TRANCHE_INDEX));
    await cedeur.siBesoin();
  }
  // Another caller may have built it meanwhile: keep the one already shared.
  const entretemps = caches.get(versements);
  if (entretemps) return entretemps;
  caches.set(versements, index);
  return index;
}
