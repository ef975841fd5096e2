// Creation of the owner account together with the organisation identity.
import { ecrireTables, lireTable } from '../store';
import { definirStructureCourante, type Structure } from '../settings/structure';
import { genererSelHex, hacherSecret } from './crypto';
import type { Compte } from './compte';
import { MSG_IDENTIFIANT_OBLIGATOIRE, MSG_PIN_SIX_CHIFFRES } from './assistant';

export async function creerProprietaire(identifiant: string, pin: string, structure: Structure): Promise<Compte> {
  const ident = identifiant.trim();
  if (ident === '') throw new Error(MSG_IDENTIFIANT_OBLIGATOIRE);
  if (!/^\d{6}$/.test(pin)) throw new Error(MSG_PIN_SIX_CHIFFRES);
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
  // The account, the identity and the INITIALISATION entry are one transaction, and the set-up
  // exists only while the device has no account: that check runs inside the same transaction.
  await ecrireTables(
    [
      { table: 'comptes', enregistrements: [compte] },
      { table: 'parametres', enregistrements: [{ cle: 'structure', valeur: structure }] },
    ],
    {
      journal: { utilisateur: ident, action: 'INITIALISATION', cible: 'appareil_maitre', details: structure.nomOrganisme },
      siVide: { table: 'comptes', refus: 'Un compte existe déjà sur cet appareil : initialisation refusée.' },
    },
  );
  definirStructureCourante(structure);
  return compte;
}

/** Every account of the device, in key order. */
export function lireComptes(): Promise<Compte[]> {
  return lireTable<Compte>('comptes');
}
