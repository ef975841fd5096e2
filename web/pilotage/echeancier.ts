// A contract's schedule: how often an amount falls due, on which days, and until when.
import type { Fiche } from '../modules/modele';
import { nombre, texte } from '../modules/regles';
import { debutMois, finMois, indexJourNomme, jourDeInstant, jourDeTexte, jourSemaine, joursNommes, ajouterMois, type Jour } from './jours';

export type Frequence = 'quotidienne' | 'hebdomadaire' | 'mensuelle';

export const LIBELLES_FREQUENCE: Record<Frequence, string> = {
  quotidienne: 'Journalier',
  hebdomadaire: 'Hebdomadaire',
  mensuelle: 'Mensuel',
};

/** Statuses under which a contract is not yet running: nothing falls due. */
const STATUTS_AVANT = ['En préparation', 'Prêt à signer'];
/** Statuses of a contract stopped before its planned end: amounts stop falling due when it was set. */
const STATUTS_ARRETES = ['Suspendu', 'Résilié', 'Prix intégralement réglé', 'Transfert de propriété finalisé'];

export const estAcquisition = (c: Fiche): boolean => texte(c.type_contrat).includes('Acquisition');

/** The account a contract's payments go to: Compte B for progressive acquisition, else Compte A. */
export function compteContrat(c: Fiche): 'A' | 'B' {
  return estAcquisition(c) ? 'B' : 'A';
}

/** The account of a payment (a missing account counts as Compte A). */
export function compteVersement(v: Fiche): 'A' | 'B' {
  return texte(v.compte_affectation).includes('Compte B') ? 'B' : 'A';
}

/**
 * How often the reference amount falls due: weekly and daily fixed amounts by their mode; a
 * percentage contract by its payment day ("Fin de journée" daily, "Fin de mois" monthly, a
 * weekday weekly).
 */
export function frequenceContrat(c: Fiche): Frequence {
  const mode = texte(c.mode_calcul);
  if (mode.includes('hebdomadaire')) return 'hebdomadaire';
  if (mode.includes('journalier')) return 'quotidienne';
  const jour = texte(c.jour_versement);
  if (jour === 'Fin de mois') return 'mensuelle';
  if (indexJourNomme(jour) >= 0) return 'hebdomadaire';
  return 'quotidienne';
}

export interface Echeancier {
  frequence: Frequence;
  montant: number;
  /** First day of the contract; null when its start date is missing or not a date. */
  debut: Jour | null;
  /** Last day on which an amount may fall due (planned end, or the day it was stopped). */
  fin: Jour | null;
  /** Weekdays (Monday 0) without a daily amount. */
  repos: ReadonlySet<number>;
  /** Weekday of a weekly payment, or -1 for every seventh day from the start. */
  jourPaiement: number;
  /** Most instalments (progressive acquisition), or Infinity. */
  maxEcheances: number;
  /** Most amount due in all (acquisition price less the down payment), or Infinity. */
  plafond: number;
}

/** The contract's schedule as its fields give it. */
export function echeancierContrat(c: Fiche): Echeancier {
  const frequence = frequenceContrat(c);
  const debut = jourDeTexte(c.date_debut);
  const statut = texte(c.statut);
  let fin = jourDeTexte(c.date_fin);
  if (STATUTS_AVANT.includes(statut)) fin = debut === null ? null : debut - 1;
  else if (STATUTS_ARRETES.includes(statut)) {
    const arret = jourDeInstant(c.modifie_le);
    if (arret !== null && (fin === null || arret < fin)) fin = arret;
  }
  const acquisition = estAcquisition(c);
  const nb = nombre(c.nb_echeances_prevues);
  const prix = nombre(c.prix_acquisition);
  return {
    frequence,
    montant: Math.max(0, Math.round(nombre(c.montant_versement_ref))),
    debut,
    fin,
    repos: frequence === 'quotidienne' ? joursNommes(c.jours_personnels) : new Set(),
    jourPaiement: frequence === 'hebdomadaire' ? indexJourNomme(texte(c.jour_versement)) : -1,
    maxEcheances: acquisition && nb > 0 ? Math.floor(nb) : Infinity,
    plafond: acquisition && prix > 0 ? Math.max(0, prix - nombre(c.apport_initial)) : Infinity,
  };
}

/** Number of days in [a, b] whose weekday is `w` (Monday 0). */
function joursDeSemaineEntre(a: Jour, b: Jour, w: number): number {
  if (b < a) return 0;
  const premier = a + ((w - jourSemaine(a) + 7) % 7);
  return premier > b ? 0 : Math.floor((b - premier) / 7) + 1;
}

/** The first due day of a schedule (before any cap), or null. */
function premiereEcheance(e: Echeancier): Jour | null {
  if (e.debut === null) return null;
  switch (e.frequence) {
    case 'quotidienne':
      return e.debut;
    case 'hebdomadaire':
      // The weekday after the start (Monday–Friday worked, paid on Saturday), or the seventh day.
      return e.jourPaiement >= 0 ? e.debut + 1 + ((e.jourPaiement - jourSemaine(e.debut + 1) + 7) % 7) : e.debut + 6;
    case 'mensuelle':
      return finMois(e.debut);
  }
}

/** Number of due days from the start up to and including `jusqua`, before the caps. */
function compterBrut(e: Echeancier, jusqua: Jour): number {
  const premiere = premiereEcheance(e);
  if (premiere === null || e.debut === null) return 0;
  const fin = e.fin === null ? jusqua : Math.min(jusqua, e.fin);
  if (fin < premiere) return 0;
  switch (e.frequence) {
    case 'quotidienne': {
      let n = fin - e.debut + 1;
      for (const w of e.repos) n -= joursDeSemaineEntre(e.debut, fin, w);
      return Math.max(0, n);
    }
    case 'hebdomadaire':
      return Math.floor((fin - premiere) / 7) + 1;
    case 'mensuelle': {
      let n = 0;
      for (let m = debutMois(e.debut); finMois(m) <= fin; m = ajouterMois(m, 1)) n++;
      return n;
    }
  }
}

/** Amount due from the start up to and including a day. */
export function duJusqua(e: Echeancier, jusqua: Jour): number {
  const n = Math.min(compterBrut(e, jusqua), e.maxEcheances);
  return Math.min(n * e.montant, e.plafond);
}

export interface Echeance {
  jour: Jour;
  montant: number;
  /** 1 for the first instalment of the contract. */
  rang: number;
}

/** The instalments falling due in [du, au], with their amounts after the caps. */
export function echeancesEntre(e: Echeancier, du: Jour, au: Jour): Echeance[] {
  const premiere = premiereEcheance(e);
  if (premiere === null || e.debut === null) return [];
  const fin = Math.min(au, e.fin ?? au);
  const liste: Echeance[] = [];
  let rang = 0;
  let cumul = 0;
  const pousser = (j: Jour) => {
    rang++;
    if (rang > e.maxEcheances) return false;
    const montant = Math.min(e.montant, e.plafond - cumul);
    if (montant <= 0) return false;
    cumul += montant;
    if (j >= du) liste.push({ jour: j, montant, rang });
    return true;
  };
  // Start counting from the contract's start so that ranks and caps are right; skip fast to `du`.
  const avant = du - 1;
  if (avant >= premiere && e.frequence !== 'mensuelle') {
    const n = Math.min(compterBrut(e, avant), e.maxEcheances);
    rang = n;
    cumul = Math.min(n * e.montant, e.plafond);
  }
  switch (e.frequence) {
    case 'quotidienne':
      for (let j = Math.max(e.debut, du); j <= fin; j++) if (!e.repos.has(jourSemaine(j)) && !pousser(j)) break;
      break;
    case 'hebdomadaire': {
      let j = premiere;
      if (du > premiere) j = premiere + Math.ceil((du - premiere) / 7) * 7;
      for (; j <= fin; j += 7) if (!pousser(j)) break;
      break;
    }
    case 'mensuelle':
      for (let m = debutMois(e.debut); finMois(m) <= fin; m = ajouterMois(m, 1)) if (!pousser(finMois(m))) break;
      break;
  }
  return liste;
}
