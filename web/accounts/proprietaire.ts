// Creation of the owner account together with the organisation identity.
import { ecrireEnregistrements, ecrireStructure, lireTable } from '../store';
import { definirStructureCourante, type Structure } from '../settings/structure';
import { genererSelHex, hacherSecret } from './crypto';
import type { Compte } from './compte';
import { MSG_IDENTIFIANT_OBLIGATOIRE, MSG_PIN_SIX_CHIFFRES } from './assistant';

export async function creerProprietaire(identifiant: string, pin: string, structure: Structure): Promise<Compte> {
  const ident = identifiant.trim();
  if (ident === '') throw new Error(MSG_IDENTIFIANT_OBLIGATOIRE);
  if (!/^\d{6}$/.test(pin)) throw new Error(MSG_PIN_SIX_CHIFFRES);
  // The set-up exists only while the device has no account.
  if ((await lireTable('comptes')).length > 0) {
    throw new Error('Un compte existe déjà sur cet appareil : initialisation refusée.');
  }
  const sel_hex = genererSelHex(16);
  const pin_hash_hex = await hacherSecret(pin, sel_hex);
  const compte: Compte = {
    id: crypto.randomUUID(),
    identifiant: ident,
    nom_affiche: ident,
    nom_complet: structure.signataireNom.trim() || ident,
    role: 'proprietaire',
    sel_hex,
    pin_hash_hex,
    actif: true,
    cree_le: new Date().toISOString(),
  };
  await ecrireEnregistrements('comptes', [compte as unknown as Record<string, unknown>]);
  await ecrireStructure(structure, {
    utilisateur: ident,
    action: 'INITIALISATION',
    cible: 'appareil_maitre',
    details: structure.nomOrganisme,
  });
  definirStructureCourante(structure);
  return compte;
}

/** Every account of the device, in key order. */
export function lireComptes(): Promise<Compte[]> {
  return lireTable<Compte>('comptes');
}
