// The conflict queue shared by package imports, the main device's own saves and the collaborator
// client, and the resolution of its first entry. The queue lives in memory only.
import type { Fiche } from '../modules/modele';
import { ecrireResolution, nouvelUuid, versionDe, type FicheStockee } from '../store';
import { annoncerDonneesModifiees } from './evenements';

/**
 * Where a conflict comes from: `paquet`, a synchronisation package; `wifi`, a version conflict
 * answered by the team server to a collaborator; `saisie`, a save on this device whose record
 * changed since its form was opened (a pulled collaborator change, another window).
 */
export type SourceConflit = 'paquet' | 'wifi' | 'saisie';

export interface EntreeConflit {
  table: string;
  id: string;
  /** The record as this device has it (for `saisie`, the values of the form). */
  local: Fiche;
  /** The record as the package, the main device or the store now has it. */
  distant: Fiche;
  source: SourceConflit;
}

export type ChoixConflit = 'local' | 'distant';

let file: EntreeConflit[] = [];
const abonnes = new Set<(file: readonly EntreeConflit[]) => void>();

function annoncer(): void {
  const copie = [...file];
  for (const f of abonnes) f(copie);
}

/** The waiting conflicts, first one first. */
export function conflitsEnAttente(): readonly EntreeConflit[] {
  return [...file];
}

/** Appends conflicts at the end of the queue (which shows the dialog). */
export function ajouterConflits(entrees: readonly EntreeConflit[]): void {
  if (entrees.length === 0) return;
  file = [...file, ...entrees];
  annoncer();
}

/**
 * For the collaborator client: a version conflict answered by the team server (HTTP 409),
 * `local` the record sent, `distant` the server's current one.
 */
export function ajouterConflitWifi(table: string, local: Fiche, distant: Fiche): void {
  ajouterConflits([{ table, id: String(local.id ?? distant.id ?? ''), local, distant, source: 'wifi' }]);
}

/**
 * A save on this device refused because the stored record moved since its form was opened at
 * `versionOuverte`: the form's values over the stored record make the local copy.
 */
export function conflitDeSaisie(table: string, valeurs: Fiche, versionOuverte: number, stockee: Fiche): EntreeConflit {
  const id = String(stockee.id ?? valeurs.id ?? '');
  return { table, id, local: { ...stockee, ...valeurs, id, version_enregistrement: versionOuverte }, distant: stockee, source: 'saisie' };
}

/** "Reporter" and the shell's back action: forgets every waiting conflict, writes nothing. */
export function viderConflits(): void {
  if (file.length === 0) return;
  file = [];
  annoncer();
}

/** Calls `f` with the queue after every change; returns the unsubscribe function. */
export function ecouterConflits(f: (file: readonly EntreeConflit[]) => void): () => void {
  abonnes.add(f);
  return () => abonnes.delete(f);
}

function remplacerEntree(ancienne: EntreeConflit, nouvelle: EntreeConflit | null): void {
  const i = file.indexOf(ancienne);
  if (i < 0) return;
  file = nouvelle ? file.map((e, j) => (j === i ? nouvelle : e)) : file.filter((_, j) => j !== i);
  annoncer();
}

/**
 * Settles a `wifi` conflict on a collaborator device: sends the kept record or nothing, cleans
 * the pending operations and reloads the snapshot. Rejects with a French message on failure.
 */
export type ResolveurConflit = (conflit: EntreeConflit, choix: ChoixConflit) => Promise<void>;

let resolveurWifi: ResolveurConflit | null = null;

/** Installed by the collaborator client while it is connected; null removes it. */
export function definirResolveurWifi(r: ResolveurConflit | null): void {
  resolveurWifi = r;
}

export interface ContexteResolution {
  /** Identifier of the current account, for the journal. */
  utilisateur: string;
  /** Device working through another device's team server. */
  collaborateur: boolean;
}

export interface ResultatResolution {
  ok: boolean;
  /** The message to show; empty on a collaborator device. */
  message: string;
}

export const MESSAGE_FICHE_CHANGEE = 'Cette fiche a encore changé entre-temps : comparez de nouveau les deux versions.';
export const MESSAGE_RESOLUTION_EN_COURS = 'Une résolution est déjà en cours.';
export const MESSAGE_RESOLUTION_WIFI_INDISPONIBLE = "Résolution impossible : la connexion à l'appareil maître n'est pas active.";

const METADONNEES_IGNOREES = new Set(['modifie_le', 'op_uuid']);

/** Same fields and values, `modifie_le` and `op_uuid` aside; an undefined value counts as absent. */
export function memeContenu(a: Fiche, b: Fiche): boolean {
  const cles = new Set([...Object.keys(a), ...Object.keys(b)]);
  for (const c of cles) {
    if (METADONNEES_IGNOREES.has(c)) continue;
    const va: unknown = a[c];
    const vb: unknown = b[c];
    if (Object.is(va, vb)) continue;
    if (typeof va === 'object' && va !== null && typeof vb === 'object' && vb !== null && JSON.stringify(va) === JSON.stringify(vb)) continue;
    return false;
  }
  return true;
}

/** The stored record moved again since the conflict was seen. */
class FicheDeplacee extends Error {
  constructor(readonly stockee: FicheStockee) {
    super(MESSAGE_FICHE_CHANGEE);
  }
}

let resolutionEnCours = false;

/** True while a resolution is being written. */
export function resolutionActive(): boolean {
  return resolutionEnCours;
}

async function resoudreLocalement(c: EntreeConflit, choix: ChoixConflit, ctx: ContexteResolution): Promise<string> {
  const version = Math.max(versionDe(c.local), versionDe(c.distant)) + 1;
  const choisie = choix === 'local' ? c.local : c.distant;
  const fiche = {
    ...choisie,
    id: c.id,
    version_enregistrement: version,
    op_uuid: nouvelUuid(),
    modifie_le: new Date().toISOString(),
  } as FicheStockee;
  // The copy this device had stored when the conflict was seen: for a save, the record that
  // moved under the form; otherwise the local record.
  const vue = c.source === 'saisie' ? c.distant : c.local;
  await ecrireResolution(
    c.table,
    fiche,
    {
      utilisateur: ctx.utilisateur,
      action: choix === 'local' ? 'CONFLIT_RESOLU_LOCAL' : 'CONFLIT_RESOLU_DISTANT',
      cible: `${c.table}:${c.id}`,
      details: `version=${version}`,
    },
    (stockee) => {
      if (stockee && (versionDe(stockee) !== versionDe(vue) || stockee.op_uuid !== vue.op_uuid)) throw new FicheDeplacee(stockee);
    },
  );
  annoncerDonneesModifiees({ table: c.table, id: c.id });
  return `Conflit résolu sur ${c.id.slice(0, 10)} (${choix === 'local' ? 'version locale conservée' : 'version distante appliquée'}).`;
}

/**
 * Settles the first waiting conflict with the chosen copy. On the main device the chosen record
 * is written with a version above both copies, a new `op_uuid` and `modifie_le` = now, with the
 * journal entry CONFLIT_RESOLU_LOCAL or CONFLIT_RESOLU_DISTANT; a `wifi` conflict on a
 * collaborator device goes to the installed resolver. The entry leaves the queue only once
 * settled; on failure it stays first. When the stored record changed again meanwhile nothing
 * is written and the entry is shown again against the new stored copy.
 */
export async function resoudrePremierConflit(choix: ChoixConflit, ctx: ContexteResolution): Promise<ResultatResolution> {
  if (resolutionEnCours) return { ok: false, message: MESSAGE_RESOLUTION_EN_COURS };
  const c = file[0];
  if (!c) return { ok: true, message: '' };
  resolutionEnCours = true;
  try {
    let message = '';
    if (ctx.collaborateur) {
      if (c.source !== 'wifi' || !resolveurWifi) return { ok: false, message: MESSAGE_RESOLUTION_WIFI_INDISPONIBLE };
      await resolveurWifi(c, choix);
    } else {
      message = await resoudreLocalement(c, choix, ctx);
    }
    remplacerEntree(c, null);
    return { ok: true, message };
  } catch (e) {
    if (e instanceof FicheDeplacee) {
      remplacerEntree(c, c.source === 'saisie' ? { ...c, distant: e.stockee } : { ...c, local: e.stockee });
      return { ok: false, message: e.message };
    }
    return { ok: false, message: e instanceof Error && e.message ? e.message : String(e) };
  } finally {
    resolutionEnCours = false;
  }
}
