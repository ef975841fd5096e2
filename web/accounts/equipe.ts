// Team management on the main device: creating collaborators with their first invitation, new
// invitations, revoking and reactivating accounts, and checking an invitation code by hand.
import { ecrireEnregistrements, lireTable } from '../store';
import { cleIdentifiant, type Compte } from './compte';
import { genererSelHex, hacherSecret } from './crypto';
import { consommerInvitation, enregistrerInvitation, nouvelleInvitation, verifierInvitation, type Invitation } from './invitations';
import type { Role } from './roles';

export const ROLES_COLLABORATEUR: readonly { role: Role; libelle: string }[] = [
  { role: 'gestionnaire', libelle: 'Gestionnaire (écriture + suppression + audit)' },
  { role: 'operateur', libelle: 'Opérateur (saisie, sans suppression)' },
  { role: 'lecteur', libelle: 'Lecteur (consultation seule)' },
];

export const MSG_CREATION_INCOMPLETE =
  "Saisissez le nom complet, l'identifiant, un mot de passe initial (6 caractères min.) et un PIN initial à 6 chiffres.";
export const MSG_IDENTIFIANT_EXISTANT = 'Cet identifiant existe déjà sur cet appareil.';
export const MSG_CODE_SIX_CHIFFRES = "Saisissez le code d'invitation à 6 chiffres.";
export const MSG_CODE_INCONNU = 'Aucun code d\'invitation correspondant trouvé sur cet appareil maître.';
export const MSG_CODE_REFUSE = 'Code refusé.';

export interface SaisieCollaborateur {
  nomComplet: string;
  identifiant: string;
  pin: string;
  motDePasse: string;
  telephone: string;
  role: Role;
}

export type ResultatEquipe<T> = ({ ok: true } & T & { message: string }) | { ok: false; message: string };

/**
 * Creates a collaborator account (first access to personalise) and its first invitation; the
 * account, the invitation list and the journal entry are written in one transaction.
 * `base` is the address the invitation link points to.
 */
export async function creerCollaborateur(
  saisie: SaisieCollaborateur,
  auteur: string,
  base: string,
  maintenant: number = Date.now(),
): Promise<ResultatEquipe<{ compte: Compte; invitation: Invitation }>> {
  const nom = saisie.nomComplet.trim();
  const identifiant = cleIdentifiant(saisie.identifiant);
  if (!nom || !identifiant || saisie.motDePasse.length < 6 || !/^\d{6}$/.test(saisie.pin)) {
    return { ok: false, message: MSG_CREATION_INCOMPLETE };
  }
  if (!ROLES_COLLABORATEUR.some((r) => r.role === saisie.role)) return { ok: false, message: MSG_CREATION_INCOMPLETE };
  const comptes = await lireTable<Compte>('comptes');
  if (comptes.some((c) => cleIdentifiant(String(c.identifiant ?? '')) === identifiant)) {
    return { ok: false, message: MSG_IDENTIFIANT_EXISTANT };
  }
  const sel_hex = genererSelHex(16);
  const [pin_hash_hex, mot_de_passe_hash_hex] = await Promise.all([hacherSecret(saisie.pin, sel_hex), hacherSecret(saisie.motDePasse, sel_hex)]);
  const compte: Compte = {
    id: crypto.randomUUID(),
    identifiant,
    nom_affiche: identifiant,
    nom_complet: nom,
    role: saisie.role,
    sel_hex,
    pin_hash_hex,
    mot_de_passe_hash_hex,
    actif: true,
    premier_acces: true,
    telephone_whatsapp: saisie.telephone.trim(),
    cree_le: new Date(maintenant).toISOString(),
  };
  const invitation = nouvelleInvitation(compte, base, maintenant);
  await enregistrerInvitation(
    invitation,
    { table: 'comptes', enregistrements: [compte] },
    { utilisateur: auteur, action: 'AJOUT_COLLABORATEUR', cible: identifiant, details: saisie.role },
  );
  return {
    ok: true,
    compte,
    invitation,
    message: 'Collaborateur créé (premier accès protégé). Invitation ' + invitation.code + ' valable 15 minutes prête.',
  };
}

/** A new invitation for an active collaborator; older ones stay with their own expiry. No journal entry. */
export async function inviterCollaborateur(
  compte: Compte,
  base: string,
  maintenant: number = Date.now(),
): Promise<ResultatEquipe<{ invitation: Invitation }>> {
  if (compte.role === 'proprietaire' || compte.actif !== true) return { ok: false, message: MSG_CODE_REFUSE };
  const invitation = nouvelleInvitation(compte, base, maintenant);
  await enregistrerInvitation(invitation);
  return {
    ok: true,
    invitation,
    message: 'Nouvelle invitation 15 minutes générée pour ' + compte.nom_complet + ' : code ' + invitation.code + '.',
  };
}

/** Revokes an active collaborator or reactivates a revoked one (never the owner). */
export async function basculerActivation(compte: Compte, auteur: string): Promise<ResultatEquipe<{ compte: Compte }>> {
  if (compte.role === 'proprietaire') return { ok: false, message: 'Le compte Propriétaire ne peut pas être révoqué.' };
  const actif = compte.actif !== true;
  const modifie: Compte = { ...compte, actif };
  await ecrireEnregistrements('comptes', [modifie], {
    utilisateur: auteur,
    action: actif ? 'REACTIVATION_COLLAB' : 'REVOCATION_COLLAB',
    cible: compte.identifiant,
    details: String(compte.role),
  });
  return {
    ok: true,
    compte: modifie,
    message: actif ? 'Compte ' + compte.identifiant + ' réactivé.' : 'Accès de ' + compte.identifiant + ' révoqué immédiatement.',
  };
}

class RefusCode extends Error {}

/**
 * Checks a code typed on the team screen against the stored invitations (the newest with that
 * code) and, when valid, marks every invitation with it consumed, with the journal entry.
 */
export async function validerCodeInvitation(saisi: string, maintenant: number = Date.now()): Promise<{ ok: boolean; message: string }> {
  const code = saisi.trim();
  if (!/^\d{6}$/.test(code)) return { ok: false, message: MSG_CODE_SIX_CHIFFRES };
  try {
    const inv = await consommerInvitation(
      code,
      (liste) => {
        const trouvee = liste.find((i) => i.code === code);
        if (!trouvee) throw new RefusCode(MSG_CODE_INCONNU);
        const refus = verifierInvitation(trouvee, code, maintenant);
        if (refus !== null) throw new RefusCode(refus || MSG_CODE_REFUSE);
        return trouvee;
      },
      (i) => ({ utilisateur: i.identifiant, action: 'INVITATION_VALIDEE', cible: code, details: '15min_ok' }),
    );
    return {
      ok: true,
      message:
        'Invitation ' + code + ' vérifiée et validée pour ' + inv.nom_complet + ' (' + inv.identifiant + '). Ce collaborateur peut se connecter.',
    };
  } catch (e) {
    if (e instanceof RefusCode) return { ok: false, message: e.message };
    // The store wraps the refusal thrown inside its transaction.
    const cause = (e as { cause?: unknown }).cause;
    if (cause instanceof RefusCode) return { ok: false, message: cause.message };
    throw e;
  }
}
