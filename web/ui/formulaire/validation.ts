// Form validation at submission, on the shown fields only.
import { completerCalculs } from '../../modules/fiche';
import type { Champ, DefinitionModule, Fiche, Valeur } from '../../modules/modele';
import { validerDate } from './dates';
import { texteValeur } from '../../commun/valeurs';

export type ErreursChamps = Record<string, string>;

export const estVide = (v: Valeur): boolean => texteValeur(v).trim() === '';

/** The fields shown for these values (conditions read the values with computed fields filled in). */
export function champsVisibles(module: DefinitionModule, valeursCompletes: Fiche): Champ[] {
  return module.champs.filter((c) => !c.afficheSi || c.afficheSi(valeursCompletes));
}

export const messageObligatoire = (champ: Champ) => `Le champ « ${champ.libelle} » est obligatoire.`;

/** Error of one field, or null: required, then date, then sign of whole numbers and amounts, then size. */
export function erreurChamp(champ: Champ, valeur: Valeur): string | null {
  if (champ.obligatoire && estVide(valeur)) return messageObligatoire(champ);
  if (champ.type === 'date' && !estVide(valeur)) {
    const r = validerDate(texteValeur(valeur));
    if (!r.valide) return r.erreur;
  }
  if ((champ.type === 'entier' || champ.type === 'montant' || champ.type === 'decimal') && !estVide(valeur)) {
    const n = typeof valeur === 'number' ? valeur : Number(texteValeur(valeur).trim());
    if (champ.type !== 'decimal' && Number.isFinite(n) && n < 0) return `Le champ « ${champ.libelle} » ne peut pas être négatif.`;
    if (Number.isFinite(n) && Math.abs(n) > NOMBRE_MAX) return messageTropGrand(champ.libelle);
  }
  return null;
}

/**
 * The largest number a box takes: beyond it a number is no longer stored exactly as typed (a
 * stuck key would turn into other digits in every total).
 */
export const NOMBRE_MAX = Number.MAX_SAFE_INTEGER;

export const messageTropGrand = (libelle: string) => `Le champ « ${libelle} » est trop grand (au plus 9 007 199 254 740 991).`;

/** Errors of the shown fields, keyed by field, in field order. */
export function validerFormulaire(module: DefinitionModule, valeurs: Fiche): ErreursChamps {
  const completes = completerCalculs(module, valeurs);
  const erreurs: ErreursChamps = {};
  for (const champ of champsVisibles(module, completes)) {
    const e = erreurChamp(champ, completes[champ.cle]);
    if (e) erreurs[champ.cle] = e;
  }
  return erreurs;
}
