// The module screen's write path: the local store on the main device (and in training mode),
// mutations sent to the main device on a collaborator device.
import { messageErreur } from '../../commun/erreurs';
import type { Fiche } from '../../modules/modele';
import { ConflitVersion, enregistrerFiche, supprimerFiches } from '../../store';
import { ajouterConflits, conflitDeSaisie } from '../../sync/conflits';
import type { ResultatEcriture } from '../formulaire';

export interface Mutation {
  type: 'upsert' | 'delete';
  table: string;
  record?: Fiche;
  id?: string;
  base_version?: number | null;
}

/** Answer of the collaborator client to one mutation. */
export interface ResultatMutation {
  ok: boolean;
  conflit?: boolean;
  horsLigne?: boolean;
  record?: Fiche;
  message?: string;
}

export type EnvoyerMutation = (mutation: Mutation) => Promise<ResultatMutation>;

/** The write result the form's quick creation also takes. */
export type { ResultatEcriture };

export interface ContexteEcriture {
  utilisateur: string;
  modeFormation: boolean;
  /** Present on a collaborator device. */
  onMutationExterne?: EnvoyerMutation;
}

export const MESSAGE_CONFLIT = 'Conflit détecté : choisissez la version dans la fenêtre de résolution.';
export const MESSAGE_HORS_LIGNE = 'Hors ligne : fiche enregistrée en brouillon et mise en attente de synchronisation.';
export const MESSAGE_REFUS = "Enregistrement refusé par l'appareil maître.";
export const MESSAGE_REFUS_SUPPRESSION = "Suppression refusée par l'appareil maître.";

const texte = (v: unknown): string => (typeof v === 'string' ? v : '');

function estCollaborateur(ctx: ContexteEcriture): ctx is ContexteEcriture & { onMutationExterne: EnvoyerMutation } {
  return !ctx.modeFormation && typeof ctx.onMutationExterne === 'function';
}

/** The record as a collaborator sends it, with its metadata completed. */
export function completerPourMutation(fiche: Fiche, baseVersion: number | null, maintenant: Date = new Date()): Fiche {
  const iso = maintenant.toISOString();
  return {
    ...fiche,
    id: texte(fiche.id) || crypto.randomUUID(),
    op_uuid: texte(fiche.op_uuid) || crypto.randomUUID(),
    version_enregistrement: (baseVersion ?? 0) + 1,
    cree_le: texte(fiche.cree_le) || iso,
    modifie_le: iso,
    est_formation: false,
  };
}

/** Writes one record; never throws. */
export async function ecrireFiche(
  ctx: ContexteEcriture,
  table: string,
  fiche: Fiche,
  baseVersion: number | null = null,
): Promise<ResultatEcriture> {
  if (!estCollaborateur(ctx)) {
    try {
      // An edit is refused when the stored record moved since the form was opened (a pulled
      // collaborator change, another window): the two copies go to the conflict dialog.
      const stockee = await enregistrerFiche(table, fiche, ctx.utilisateur, ctx.modeFormation, { versionAttendue: baseVersion });
      return { ok: true, record: stockee };
    } catch (e) {
      if (e instanceof ConflitVersion && baseVersion !== null) {
        ajouterConflits([conflitDeSaisie(table, fiche, baseVersion, e.stockee)]);
        return { ok: false, conflit: true, message: MESSAGE_CONFLIT };
      }
      return { ok: false, message: messageErreur(e) };
    }
  }
  const envoyee = completerPourMutation(fiche, baseVersion);
  let r: ResultatMutation;
  try {
    r = await ctx.onMutationExterne({ type: 'upsert', table, record: envoyee, base_version: baseVersion });
  } catch (e) {
    return { ok: false, message: messageErreur(e) || MESSAGE_REFUS };
  }
  if (r.conflit) return { ok: false, conflit: true, message: r.message || MESSAGE_CONFLIT };
  if (r.horsLigne) return { ok: true, horsLigne: true, record: envoyee, message: r.message || MESSAGE_HORS_LIGNE };
  if (r.ok) return { ok: true, record: r.record ?? envoyee, message: r.message };
  return { ok: false, message: r.message || MESSAGE_REFUS };
}

export interface ResultatSuppression {
  ok: boolean;
  /** Number of records deleted (or queued for deletion). */
  compte: number;
  message?: string;
}

/** Deletes records: one grouped store deletion, or one mutation per id stopping at the first refusal. */
export async function supprimerFichesVia(ctx: ContexteEcriture, table: string, ids: string[]): Promise<ResultatSuppression> {
  if (!estCollaborateur(ctx)) {
    try {
      await supprimerFiches(table, ids, ctx.utilisateur);
      return { ok: true, compte: ids.length };
    } catch (e) {
      return { ok: false, compte: 0, message: messageErreur(e) };
    }
  }
  let compte = 0;
  for (const id of ids) {
    let r: ResultatMutation;
    try {
      r = await ctx.onMutationExterne({ type: 'delete', table, id });
    } catch (e) {
      return { ok: false, compte, message: messageErreur(e) || MESSAGE_REFUS_SUPPRESSION };
    }
    if (!(r.ok || r.horsLigne)) return { ok: false, compte, message: r.message || MESSAGE_REFUS_SUPPRESSION };
    compte++;
  }
  return { ok: true, compte };
}
