// Small fixtures shared by the document tests.
import type { Fiche } from '../modules/modele';
import { structureParDefaut, type Structure } from '../settings/structure';

// 1×1 PNG pixel.
export const PNG_1PX =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';

export function structureEssai(modifs: Partial<Structure> = {}): Structure {
  return { ...structureParDefaut(), nomOrganisme: 'Transports Test', niveaux: ['Direction'], ...modifs };
}

/** n payment records with growing amounts. */
export function versements(n: number): Fiche[] {
  return Array.from({ length: n }, (_, i) => ({
    id: `v${String(i + 1).padStart(4, '0')}-abcdef`,
    reference_versement: `VER-${i + 1}`,
    compte_affectation: 'Compte A — Exploitation ordinaire',
    immatriculation: `AB-${100 + i}`,
    conducteur_nom: `Conducteur ${i + 1}`,
    montant_attendu: 10000,
    montant_verse: 1000 * (i + 1),
    reste_a_verser: 0,
    statut: 'Payé',
    date_versement: '05/03/2027',
  }));
}
