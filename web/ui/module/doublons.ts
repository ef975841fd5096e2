// Fields a module keeps unique when its parameter says so: a second maintenance record with the
// same invoice number is refused (parameter "Bloquer les doublons de numéro de facture").
import type { DefinitionModule, Fiche } from '../../modules/modele';
import { texteValeur } from '../../commun/valeurs';
import { lireParametreModule } from '../../settings/parametres-modules';

const UNIQUES: Record<string, { cle: string; parametre: string }> = {
  module4: { cle: 'reference_facture', parametre: 'anti_doublon_facture' },
};

const cle = (v: unknown) => texteValeur(v).trim().toLowerCase();

/**
 * The error of the unique field of `fiche` (key → message) when another of `fiches` already
 * holds its value (case and outer spaces ignored), or null.
 */
export function erreurDoublon(module: DefinitionModule, fiche: Fiche, fiches: readonly Fiche[]): Record<string, string> | null {
  const u = UNIQUES[module.id];
  if (!u || lireParametreModule(module, u.parametre) !== true) return null;
  const valeur = cle(fiche[u.cle]);
  if (valeur === '') return null;
  const autre = fiches.find((f) => f.id !== fiche.id && cle(f[u.cle]) === valeur);
  if (!autre) return null;
  return { [u.cle]: `Le numéro « ${texteValeur(fiche[u.cle]).trim()} » est déjà enregistré : doublon refusé.` };
}
