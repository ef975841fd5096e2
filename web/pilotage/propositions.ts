// What a new or edited record is offered from what it refers to and from its own amounts: a
// payment takes its vehicle, driver, account, percentages and amount due from its contract; a
// contract takes its driver from its vehicle; a payment's status and nature follow its amounts
// until the user chooses them; a status that contradicts the amounts is pointed out. These are
// proposals only: the user can change every value, and the stored fields stay as they are.
import { formaterMontant } from '../commun/format';
import { libelleFiche } from '../modules/fiche';
import type { Fiche } from '../modules/modele';
import { arrondi, nombre, texte } from '../modules/regles';
import { TABLE_CONTRATS, TABLE_VEHICULES } from './donnees';
import { compteContrat } from './echeancier';

export const COMPTE_A = 'Compte A — Exploitation ordinaire';
export const COMPTE_B = 'Compte B — Acquisition progressive';

/** A payment's values taken from its contract. */
export function valeursDepuisContrat(contrat: Fiche): Fiche {
  const pourcentage = texte(contrat.mode_calcul).includes('Pourcentage');
  const pct = (cle: string) => (pourcentage ? nombre(contrat[cle]) : 0);
  return {
    immatriculation: texte(contrat.immatriculation).trim(),
    conducteur_nom: texte(contrat.conducteur_nom).trim(),
    compte_affectation: compteContrat(contrat) === 'B' ? COMPTE_B : COMPTE_A,
    part_proprietaire_pct: pct('part_proprietaire_pct'),
    part_chauffeur_pct: pct('part_chauffeur_pct'),
    part_controleur_pct: pct('part_controleur_pct'),
    montant_attendu: Math.max(0, arrondi(nombre(contrat.montant_versement_ref))),
  };
}

export interface StatutPropose {
  statut: string;
  type_operation: string;
}

const estVide = (v: unknown) => v === undefined || v === null || (typeof v === 'string' && v.trim() === '');

/**
 * Status and nature of a payment from its amounts: paid in full, partial, ahead (more than due),
 * or late (nothing paid of an amount due). Null while the amount paid is not entered.
 */
export function statutPropose(attendu: unknown, verse: unknown): StatutPropose | null {
  if (estVide(verse)) return null;
  const a = arrondi(nombre(attendu as never));
  const v = arrondi(nombre(verse as never));
  if (v > a) return { statut: 'Avance / Crédit', type_operation: 'Versement anticipé' };
  if (v === a) return { statut: 'Soldé', type_operation: 'Versement intégral' };
  if (v > 0) return { statut: 'Partiel / Arriéré', type_operation: 'Versement partiel' };
  return { statut: 'En retard', type_operation: 'Versement en retard' };
}

/** Texts pointing out a payment whose status or nature contradicts its amounts (empty when none). */
export function contradictionsVersement(valeurs: Fiche, devise = 'FCFA'): string[] {
  if (estVide(valeurs.montant_verse)) return [];
  const reste = Math.max(0, arrondi(nombre(valeurs.montant_attendu) - nombre(valeurs.montant_verse)));
  const avance = Math.max(0, arrondi(nombre(valeurs.montant_verse) - nombre(valeurs.montant_attendu)));
  const statut = texte(valeurs.statut);
  const nature = texte(valeurs.type_operation);
  const messages: string[] = [];
  if (statut === 'Soldé' && reste > 0) {
    messages.push(`Statut « Soldé » alors qu'il reste ${formaterMontant(reste, devise)} à verser : choisissez « Partiel / Arriéré » ou corrigez les montants.`);
  } else if (statut === 'Partiel / Arriéré' && reste === 0) {
    messages.push('Statut « Partiel / Arriéré » alors que rien ne reste à verser.');
  } else if (statut === 'Avance / Crédit' && avance === 0) {
    messages.push('Statut « Avance / Crédit » alors que le montant versé ne dépasse pas le montant attendu.');
  }
  if (nature === 'Versement intégral' && reste > 0) {
    messages.push(`Nature « Versement intégral » alors qu'il reste ${formaterMontant(reste, devise)} à verser.`);
  }
  return messages;
}

/** The record of a table named by a reference value (label compared trimmed, case ignored). */
export function ficheParLibelle(fiches: readonly Fiche[] | undefined, libelle: unknown): Fiche | undefined {
  const l = texte(libelle as string).trim().toLowerCase();
  if (l === '') return undefined;
  return fiches?.find((f) => libelleFiche(f).trim().toLowerCase() === l);
}

/** A proposal rule of a module's form. */
export interface RegleProposition {
  module: string;
  /** Fields whose change by the user runs the rule. */
  declencheurs: readonly string[];
  /** The values proposed, or null. */
  proposer(valeurs: Fiche, references: Readonly<Record<string, Fiche[]>>): Fiche | null;
  /** The rule leaves alone the fields the user set himself since the form opened. */
  respecterSaisie?: boolean;
}

export const REGLES_PROPOSITION: readonly RegleProposition[] = [
  {
    module: 'module3',
    declencheurs: ['numero_contrat'],
    proposer: (v, refs) => {
      const c = ficheParLibelle(refs[TABLE_CONTRATS], v.numero_contrat);
      return c ? valeursDepuisContrat(c) : null;
    },
  },
  {
    module: 'module3',
    declencheurs: ['numero_contrat', 'montant_attendu', 'montant_verse'],
    respecterSaisie: true,
    proposer: (v) => statutPropose(v.montant_attendu, v.montant_verse) as Fiche | null,
  },
  {
    module: 'module2',
    declencheurs: ['immatriculation'],
    proposer: (v, refs) => {
      const vehicule = ficheParLibelle(refs[TABLE_VEHICULES], v.immatriculation);
      const nom = vehicule ? texte(vehicule.conducteur_nom).trim() : '';
      return nom ? { conducteur_nom: nom } : null;
    },
  },
];

/**
 * The values to lay over a form after the user changed `cle`: each rule of the module that this
 * field triggers, in order, on the values as completed by the rules before it. `saisies` are the
 * fields the user changed himself since the form opened.
 */
export function proposerValeurs(
  moduleId: string,
  cle: string,
  valeurs: Fiche,
  references: Readonly<Record<string, Fiche[]>>,
  saisies: ReadonlySet<string> = new Set(),
  regles: readonly RegleProposition[] = REGLES_PROPOSITION,
): Fiche {
  const changes: Fiche = {};
  let courantes = valeurs;
  for (const r of regles) {
    if (r.module !== moduleId || !r.declencheurs.includes(cle)) continue;
    const p = r.proposer(courantes, references);
    if (!p) continue;
    for (const [k, v] of Object.entries(p)) {
      if (k === cle || (r.respecterSaisie && saisies.has(k))) continue;
      if (courantes[k] === v) continue;
      changes[k] = v;
    }
    courantes = { ...courantes, ...changes };
  }
  return changes;
}

/** Warnings a module's form shows before saving. */
export function avertissementsFormulaire(moduleId: string, valeurs: Fiche, devise = 'FCFA'): string[] {
  return moduleId === 'module3' ? contradictionsVersement(valeurs, devise) : [];
}
