// Account record of the `comptes` table.
import type { Role } from './roles';

export interface Compte {
  id: string;
  identifiant: string;
  nom_affiche: string;
  nom_complet: string;
  role: Role | string;
  sel_hex: string;
  pin_hash_hex: string;
  mot_de_passe_hash_hex?: string;
  actif: boolean;
  premier_acces?: boolean;
  telephone_whatsapp?: string;
  cree_le: string;
}

/** Lookup form of an identifier: trimmed, lower-cased. */
export function cleIdentifiant(identifiant: string): string {
  return identifiant.trim().toLowerCase();
}

/** Active accounts, owner first, the others by identifier in locale order. */
export function comptesActifsTries(comptes: Compte[]): Compte[] {
  return comptes
    .filter((c) => c.actif === true)
    .sort((a, b) => {
      const pa = a.role === 'proprietaire' ? 0 : 1;
      const pb = b.role === 'proprietaire' ? 0 : 1;
      if (pa !== pb) return pa - pb;
      return a.identifiant.localeCompare(b.identifiant, 'fr');
    });
}
