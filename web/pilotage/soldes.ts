// Running balances: for each contract, what fell due since its start against what was paid on its
// account (Compte A and Compte B kept apart), and the same per driver. A shortfall is arrears until
// later payments make it up; a payment beyond what is due is an advance on what follows.
import type { Fiche } from '../modules/modele';
import { arrondi, nombre, texte } from '../modules/regles';
import { cleTexte, type DonneesPilotage } from './donnees';
import { compteContrat, compteVersement, duJusqua, echeancierContrat, estAcquisition, type Echeancier } from './echeancier';
import { jourDeTexte, type Jour } from './jours';
import { indexVersements } from './index-versements';

export interface SoldeContrat {
  contrat: Fiche;
  compte: 'A' | 'B';
  echeancier: Echeancier;
  /** Amount due from the start up to the day of the balance. */
  du: number;
  /** Paid on Compte A and on Compte B (up to that day; undated payments included). */
  verseA: number;
  verseB: number;
  /** Due less paid on the contract's account: above 0 arrears, below 0 an advance. */
  solde: number;
  /** The contract's payments, as given. */
  versements: Fiche[];
}

export interface OptionsSolde {
  /** Payments on the other account count too (the separation of accounts is turned off). */
  comptesConfondus?: boolean;
}

/** Payments grouped by the contract number they name (trimmed, case ignored). */
export function versementsParContrat(versements: readonly Fiche[]): Map<string, Fiche[]> {
  const m = new Map<string, Fiche[]>();
  for (const v of versements) {
    const k = cleTexte(v.numero_contrat);
    if (k === '') continue;
    const l = m.get(k);
    if (l) l.push(v);
    else m.set(k, [v]);
  }
  return m;
}

/** A payment's day, or null when its date is missing or not a date. */
export const jourVersement = (v: Fiche): Jour | null => jourDeTexte(v.date_versement);

/** A contract's balance on a day, from its payments. */
export function soldeContrat(contrat: Fiche, versements: readonly Fiche[], jour: Jour, options: OptionsSolde = {}): SoldeContrat {
  let verseA = 0;
  let verseB = 0;
  for (const v of versements) {
    const j = jourVersement(v);
    if (j !== null && j > jour) continue;
    const m = nombre(v.montant_verse);
    if (compteVersement(v) === 'B') verseB += m;
    else verseA += m;
  }
  return composerSolde(contrat, versements, jour, verseA, verseB, options);
}

function composerSolde(contrat: Fiche, versements: Fiche[] | readonly Fiche[], jour: Jour, verseA: number, verseB: number, options: OptionsSolde): SoldeContrat {
  const echeancier = echeancierContrat(contrat);
  const compte = compteContrat(contrat);
  const du = duJusqua(echeancier, jour);
  const verse = options.comptesConfondus ? verseA + verseB : compte === 'B' ? verseB : verseA;
  return { contrat, compte, echeancier, du, verseA: arrondi(verseA), verseB: arrondi(verseB), solde: arrondi(du - verse), versements: versements as Fiche[] };
}

/** Balances of every contract on a day. */
export function soldesContrats(d: Pick<DonneesPilotage, 'contrats' | 'versements'>, jour: Jour, options: OptionsSolde = {}): SoldeContrat[] {
  const x = indexVersements(d.versements);
  return d.contrats.map((c) => {
    const positions = x.parContrat.get(cleTexte(c.numero_contrat)) ?? [];
    let verseA = 0;
    let verseB = 0;
    for (const i of positions) {
      if (x.jours[i]! > jour) continue; // NaN (undated) compares false: counted
      if (x.compteB[i]) verseB += x.montants[i]!;
      else verseA += x.montants[i]!;
    }
    return composerSolde(c, positions.map((i) => d.versements[i]!), jour, verseA, verseB, options);
  });
}

export const arrieres = (s: SoldeContrat): number => Math.max(0, s.solde);
export const avance = (s: SoldeContrat): number => Math.max(0, -s.solde);

export interface SoldeConducteur {
  nom: string;
  contrats: SoldeContrat[];
  duA: number;
  duB: number;
  verseA: number;
  verseB: number;
  /** Arrears of the driver's contracts (an advance on one account does not clear the other's). */
  arrieres: number;
  /** Advances of the driver's contracts. */
  avances: number;
}

/** Balances per driver (the contract's `conducteur_nom`, case ignored), largest arrears first. */
export function soldesConducteurs(soldes: readonly SoldeContrat[]): SoldeConducteur[] {
  const m = new Map<string, SoldeConducteur>();
  for (const s of soldes) {
    const nom = texte(s.contrat.conducteur_nom).trim();
    const k = nom.toLowerCase();
    let c = m.get(k);
    if (!c) {
      c = { nom: nom || '—', contrats: [], duA: 0, duB: 0, verseA: 0, verseB: 0, arrieres: 0, avances: 0 };
      m.set(k, c);
    }
    c.contrats.push(s);
    if (s.compte === 'B') c.duB += s.du;
    else c.duA += s.du;
    c.verseA += s.verseA;
    c.verseB += s.verseB;
    c.arrieres += arrieres(s);
    c.avances += avance(s);
  }
  return [...m.values()].sort((a, b) => b.arrieres - a.arrieres || a.nom.localeCompare(b.nom, 'fr'));
}

export interface ProgressionAcquisition {
  prix: number;
  apport: number;
  /** Down payment plus the Compte B payments. */
  verse: number;
  reste: number;
  /** Share paid, 0 to 100, one decimal. */
  pourcentage: number;
  /** Instalments of the reference amount covered by the Compte B payments. */
  echeancesPayees: number;
  echeancesPrevues: number;
  /** Day the price is paid off at the pace since the start; null without any payment yet. */
  finPrevue: Jour | null;
  solde: boolean;
}

/** Days of one period of each payment frequency (a month counted as 30). */
const JOURS_PERIODE: Record<Echeancier['frequence'], number> = { quotidienne: 1, hebdomadaire: 7, mensuelle: 30 };

/** Lease-to-own progress of an acquisition contract on a day, or null for other contracts. */
export function progressionAcquisition(s: SoldeContrat, jour: Jour): ProgressionAcquisition | null {
  const c = s.contrat;
  if (!estAcquisition(c)) return null;
  const apport = Math.max(0, nombre(c.apport_initial));
  const prix = nombre(c.prix_acquisition) > 0 ? nombre(c.prix_acquisition) : nombre(c.total_plan_acquisition);
  const verse = arrondi(apport + s.verseB);
  const reste = Math.max(0, arrondi(prix - verse));
  const ref = nombre(c.montant_versement_ref);
  let finPrevue: Jour | null = null;
  if (reste === 0) {
    let dernier: Jour | null = null;
    for (const v of s.versements) {
      const j = jourVersement(v);
      if (compteVersement(v) === 'B' && j !== null && j <= jour && (dernier === null || j > dernier)) dernier = j;
    }
    finPrevue = dernier ?? s.echeancier.debut;
  } else if (s.verseB > 0 && s.echeancier.debut !== null) {
    // The pace is measured over whole periods of the contract, the current one counted as begun:
    // a weekly payment made on the first day is one week's payment, not one day's.
    const periode = JOURS_PERIODE[s.echeancier.frequence];
    const ecoules = Math.ceil(Math.max(1, jour - s.echeancier.debut + 1) / periode) * periode;
    finPrevue = jour + Math.ceil(reste / (s.verseB / ecoules));
  }
  return {
    prix: arrondi(prix),
    apport: arrondi(apport),
    verse,
    reste,
    pourcentage: prix > 0 ? Math.min(100, Math.floor((verse / prix) * 1000) / 10) : 0,
    echeancesPayees: ref > 0 ? Math.floor(s.verseB / ref) : 0,
    echeancesPrevues: Math.max(0, Math.floor(nombre(c.nb_echeances_prevues))),
    finPrevue,
    solde: prix > 0 && reste === 0,
  };
}
