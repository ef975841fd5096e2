// Invitations of collaborators: the 6-digit code, the record and its link, the validity check,
// the WhatsApp message text, and the stored list (newest first, 30 at most).
import { CLE_INVITATIONS } from '../bridge/equipe';
import { lireMeta, modifierMeta, type EcritureJointe, type EntreeAJournaliser } from '../store';

export { CLE_INVITATIONS };

export const DUREE_INVITATION_MS = 900_000;
export const MAX_INVITATIONS = 30;

export type StatutInvitation = 'active' | 'reservee' | 'consommee' | 'expiree' | 'annulee';

export interface Invitation {
  code: string;
  collaborateur_id: string;
  identifiant: string;
  nom_complet: string;
  telephone_whatsapp: string;
  lien_local: string;
  cree_le: string;
  expire_le: string;
  expire_le_ms: number;
  statut: StatutInvitation | string;
}

export const MSG_INVITATION_UTILISEE = 'Cette invitation a déjà été utilisée.';
export const MSG_INVITATION_ANNULEE = 'Cette invitation a été annulée.';
export const MSG_INVITATION_EXPIREE = 'Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire.';
export const MSG_CODE_INCORRECT = "Code d'invitation incorrect.";

/** Six decimal digits from a 32-bit value of the cryptographic random source. */
export function codeInvitation(): string {
  const v = new Uint32Array(1);
  crypto.getRandomValues(v);
  return String(v[0]! % 1_000_000).padStart(6, '0');
}

/** The invitation link on a base address (trailing slashes removed). */
export function lienInvitation(base: string, code: string): string {
  return base.replace(/\/+$/, '') + '/rejoindre-equipe?invite=' + code;
}

/** The address the application itself is served from, for links while the server is stopped. */
export function adresseApplication(): string {
  try {
    return new URL('./', location.href).href.replace(/\/+$/, '');
  } catch {
    return '';
  }
}

export interface DestinataireInvitation {
  id: string;
  identifiant: string;
  nom_complet: string;
  telephone_whatsapp?: string;
}

/** A new `active` invitation valid 15 minutes from `maintenant`. */
export function nouvelleInvitation(compte: DestinataireInvitation, base: string, maintenant: number = Date.now()): Invitation {
  const code = codeInvitation();
  const expire = maintenant + DUREE_INVITATION_MS;
  return {
    code,
    collaborateur_id: compte.id,
    identifiant: compte.identifiant,
    nom_complet: compte.nom_complet,
    telephone_whatsapp: (compte.telephone_whatsapp ?? '').trim(),
    lien_local: lienInvitation(base, code),
    cree_le: new Date(maintenant).toISOString(),
    expire_le: new Date(expire).toISOString(),
    expire_le_ms: expire,
    statut: 'active',
  };
}

/** Expiry in milliseconds: `expire_le_ms`, else the ISO `expire_le` (older entries). */
export function expirationMs(inv: Pick<Invitation, 'expire_le'> & { expire_le_ms?: unknown }): number {
  if (typeof inv.expire_le_ms === 'number' && Number.isFinite(inv.expire_le_ms)) return inv.expire_le_ms;
  const ms = Date.parse(inv.expire_le);
  return Number.isFinite(ms) ? ms : 0;
}

/** The refusal reason of a typed code for an invitation, or null when it is valid at `maintenant`. */
export function verifierInvitation(inv: Invitation, code: string, maintenant: number): string | null {
  if (inv.statut === 'consommee') return MSG_INVITATION_UTILISEE;
  if (inv.statut === 'annulee') return MSG_INVITATION_ANNULEE;
  if (maintenant > expirationMs(inv)) return MSG_INVITATION_EXPIREE;
  if (inv.code !== code.trim()) return MSG_CODE_INCORRECT;
  return null;
}

/**
 * The number an invitation is sent to by WhatsApp: its digits, or '' (the support number) when
 * it holds fewer than 6 (left empty, or only the country's dialling prefix).
 */
export function numeroInvitation(numero: string): string {
  const chiffres = numero.replace(/\D/g, '');
  return chiffres.length >= 6 ? chiffres : '';
}

/** "HH:MM", local time, French usage. */
export function heureExpiration(inv: Pick<Invitation, 'expire_le'> & { expire_le_ms?: unknown }): string {
  return new Date(expirationMs(inv)).toLocaleTimeString('fr-FR', { hour: '2-digit', minute: '2-digit', hour12: false });
}

/** The invitation message sent by WhatsApp or copied: 18 lines, WhatsApp bold markers included. */
export function messageInvitation(nomApplication: string, inv: Invitation, nomReseau: string, nomProprietaire: string): string {
  const reseau = nomReseau.trim() || "le réseau Wi-Fi de l'équipe";
  return [
    "*TALMEK | Invitation à rejoindre l'équipe*",
    '',
    'Bonjour *' + inv.nom_complet + '*,',
    '',
    'Votre accès collaborateur à *' + nomApplication + '* est prêt.',
    '',
    "*1. Rejoignez le Wi-Fi de l'équipe*",
    'Connectez votre appareil à ' + reseau + ". L'appareil maître doit être allumé et le partage local actif.",
    '',
    '*2. Ouvrez votre invitation*',
    inv.lien_local,
    "Code d'invitation : *" + inv.code + '*',
    "Valable jusqu'à *" + heureExpiration(inv) + '*, soit 15 minutes après sa génération.',
    '',
    '*3. Connectez-vous à votre compte*',
    "Sur « Rejoindre l'équipe », saisissez le code d'invitation. Sur « Connexion collaborateur », utilisez votre identifiant *" +
      inv.identifiant +
      '*, votre mot de passe et votre PIN personnel à six chiffres.',
    '',
    'Si votre invitation a expiré, demandez-en une nouvelle à ' + nomProprietaire + '.',
  ].join('\n');
}

function estInvitation(v: unknown): v is Invitation {
  return typeof v === 'object' && v !== null && !Array.isArray(v) && typeof (v as Invitation).code === 'string';
}

/** The stored list as read: anything that is not an invitation record is left out. */
export function listeInvitations(v: unknown): Invitation[] {
  return Array.isArray(v) ? v.filter(estInvitation) : [];
}

/** The list with `inv` first, cut to the 30 newest. */
export function ajouterInvitation(liste: readonly Invitation[], inv: Invitation): Invitation[] {
  return [inv, ...liste].slice(0, MAX_INVITATIONS);
}

export async function lireInvitations(): Promise<Invitation[]> {
  return listeInvitations(await lireMeta(CLE_INVITATIONS));
}

/**
 * Puts `inv` first in the stored list in one transaction, with the records of `avec` and the
 * journal entry when given.
 */
export async function enregistrerInvitation(inv: Invitation, avec?: EcritureJointe, journal?: EntreeAJournaliser): Promise<void> {
  await modifierMeta(CLE_INVITATIONS, (l) => ajouterInvitation(listeInvitations(l), inv), { avec, journal });
}

/**
 * Marks consumed every stored invitation with `code`, in one transaction with the journal entry
 * made from the invitation `choisir` picks in the stored list (`choisir` throws the refusal, and
 * then nothing is written). Resolves with that invitation.
 */
export async function consommerInvitation(
  code: string,
  choisir: (liste: Invitation[]) => Invitation,
  journal: (inv: Invitation) => EntreeAJournaliser,
): Promise<Invitation> {
  let choisie: Invitation | null = null;
  await modifierMeta(
    CLE_INVITATIONS,
    (l) => {
      const liste = listeInvitations(l);
      const inv = choisir(liste);
      choisie = inv;
      return liste.map((i) => (i.code === code ? { ...i, statut: 'consommee' } : i));
    },
    { journal: () => journal(choisie!) },
  );
  return choisie!;
}
