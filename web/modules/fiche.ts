// Record values driven by a module definition: initial values, computed fields, record label.
import { dateDuJour } from '../commun/format';
import type { Champ, DefinitionModule, Fiche, Valeur } from './modele';
import { texte } from './regles';

/** Initial value of one field in a new record (computed fields are filled afterwards). */
function valeurInitiale(champ: Champ): Valeur {
  if (champ.auto) return champ.auto();
  switch (champ.type) {
    case 'select':
    case 'statut':
      return champ.options?.[0] ?? '';
    case 'date':
      return dateDuJour();
    default:
      return '';
  }
}

/** A new record's values, field by field; `auto` rules run again on every call. */
export function valeursInitiales(module: DefinitionModule): Fiche {
  const valeurs: Fiche = {};
  for (const champ of module.champs) valeurs[champ.cle] = valeurInitiale(champ);
  return completerCalculs(module, valeurs);
}

/**
 * The values with every computed field evaluated in definition order, each rule seeing the
 * values completed so far. Other keys (hidden fields, metadata) are kept as they are.
 */
export function completerCalculs(module: DefinitionModule, valeurs: Fiche): Fiche {
  const resultat: Fiche = { ...valeurs };
  for (const champ of module.champs) {
    if (champ.type !== 'calcule' || !champ.calcule) continue;
    const v = champ.calcule(resultat);
    // A rule that divides by zero must not store NaN or Infinity (lost in JSON exports).
    resultat[champ.cle] = Number.isFinite(v) ? v : 0;
  }
  return resultat;
}

const CLES_LIBELLE = ['numero_contrat', 'reference_versement', 'reference_dossier', 'immatriculation'];

/** The text naming a record in one line. */
export function libelleFiche(fiche: Fiche): string {
  for (const cle of CLES_LIBELLE) {
    const v = texte(fiche[cle]).trim();
    if (v !== '') return v;
  }
  return texte(fiche.id);
}
