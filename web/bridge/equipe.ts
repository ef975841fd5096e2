// The main device's side of the team server: the snapshot handed to the host, the pull cycle that
// stores collaborators' changes with the normal store operations, and the 2-second pull loop.
import { messageErreur } from '../commun/erreurs';
import { estValeurScalaire, texteValeur } from '../commun/valeurs';
import { MODULES } from '../modules';
import type { DefinitionModule, Fiche } from '../modules/modele';
import { IDENTITE_APPLICATION } from '../modules/identite';
import { brancherDiffusionStructure, structureCourante, structureSurDefauts } from '../settings/structure';
import {
  ecrireEnregistrements,
  ecrireMeta,
  enregistrerFiche,
  lireEnregistrement,
  lireMeta,
  lireParametre,
  lireTable,
  lireTableFigee,
  lireTombstones,
  supprimerFiches,
  type Enregistrement,
} from '../store';
import { pontHote, type PontHote } from './pont';

/** Invitation list of the team screen, in `meta`. */
export const CLE_INVITATIONS = 'invitations_equipe';
/** Pulled changes not yet stored, in `meta`: retried at the next cycle. */
export const CLE_LOT_EN_ATTENTE = 'wifi_lot_en_attente';
/** Pulled changes set aside after failing to be stored at every cycle for a while, in `meta`. */
export const CLE_MUTATIONS_ECARTEES = 'wifi_mutations_ecartees';
export const INTERVALLE_TIRAGE_MS = 2000;
/** Cycles a single change may fail before it is set aside, so that it cannot hold back the others. */
export const ECHECS_AVANT_MISE_A_L_ECART = 10;
/** Window event sent after every pull cycle, with the `BilanTirage` as detail. */
export const EVT_TIRAGE = 'talmek-equipe-tirage';

export interface SessionWifi {
  token: string;
  compte_id: string;
  identifiant: string;
  nom_complet: string;
  role: string;
  device_label: string;
  cree_le_ms: number;
  derniere_activite_ms?: number;
  expire_le_ms: number;
  revoquee: boolean;
}

export interface StatutServeurWifi {
  actif: boolean;
  ip: string;
  port: number;
  url_base: string;
  sessions: SessionWifi[];
  revision: number;
}

export const STATUT_ARRETE: Readonly<StatutServeurWifi> = Object.freeze({
  actif: false,
  ip: '127.0.0.1',
  port: 47820,
  url_base: '',
  sessions: [],
  revision: 0,
});

export interface MutationTiree {
  op_uuid: string;
  type: string;
  table: string;
  record?: Record<string, unknown>;
  id?: string;
  utilisateur?: string;
}

type Objet = Record<string, unknown>;

/** What the main device still has to store, as kept in `meta` between cycles. */
export interface LotEnAttente {
  mutations: MutationTiree[];
  comptes: Objet[];
  invitations: Objet[];
  /** op_uuid → consecutive failed cycles. */
  echecs: Record<string, number>;
  /**
   * Operation ids of changes dealt with here (stored, set aside, or never storable) that the
   * server has not confirmed forgetting yet: acknowledged at every cycle, and recognised when a
   * pull gives them again, so that none is applied twice.
   */
  recues: string[];
}

export interface BilanTirage {
  /** Changes stored by this cycle. */
  appliquees: number;
  /** Changes still waiting (after a failure). */
  enAttente: number;
  comptesModifies: number;
  invitationsModifiees: number;
  sessions: SessionWifi[];
  revision: number;
  /** The failure that stopped the cycle, if any. */
  erreur?: string;
  /** What waits on this device and why, while anything does (the owner's lasting message). */
  attente?: AttenteEquipe;
}

/** Collaborators' changes received and not yet stored in the records, as the owner is told. */
export interface AttenteEquipe {
  /** Changes pulled and not stored yet (retried at every cycle). */
  enAttente: number;
  /** Changes set aside after failing at every cycle for a while (kept in `meta`). */
  ecartees: number;
  /**
   * True when the waiting changes could not be written to the store here: they are held in this
   * page, and stay on the server (not acknowledged) until they are stored; no further change is
   * pulled until they are kept.
   */
  enMemoireSeulement: boolean;
  /** Why they wait: the last failure. */
  raison: string;
  /** The first waiting changes: "Module — record (author)". */
  apercu: string[];
}

function estObjet(v: unknown): v is Objet {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

function texte(v: unknown): string {
  return typeof v === 'string' ? v : '';
}

// ---- Snapshot --------------------------------------------------------------------------------

/** Milliseconds of an invitation's expiry, from `expire_le_ms` or else its ISO `expire_le`. */
function avecExpirationMs(invitation: unknown): unknown {
  if (!estObjet(invitation) || typeof invitation.expire_le_ms === 'number') return invitation;
  const ms = Date.parse(texte(invitation.expire_le));
  return Number.isFinite(ms) ? { ...invitation, expire_le_ms: ms } : invitation;
}

/** The snapshot's parts as read from the store. */
interface PartiesInstantane {
  /** Every key but `tables` and `tombstones`, in the snapshot's order. */
  entete: Record<string, unknown>;
  /** Each module table as the store keeps it: the same array for as long as it does not change. */
  tables: [table: string, lignes: readonly Enregistrement[]][];
  tombstones: unknown[];
}

const CHAMPS_PAR_TABLE: Readonly<Record<string, string[]>> = Object.fromEntries(
  MODULES.map((m) => [m.table, m.champs.map((c) => c.cle)]),
);

async function lireParties(): Promise<PartiesInstantane> {
  const [structureStockee, comptes, invitations, tombstones, ...tables] = await Promise.all([
    lireParametre('structure'),
    lireTable('comptes'),
    lireMeta(CLE_INVITATIONS),
    lireTombstones(),
    ...MODULES.map((m) => lireTableFigee(m.table)),
  ]);
  return {
    entete: {
      app_nom: IDENTITE_APPLICATION.nom,
      app_version: IDENTITE_APPLICATION.version,
      identifiant_paquet: IDENTITE_APPLICATION.identifiantPaquet,
      // The fields each module's records may carry: the server keeps only those from collaborators.
      champs: CHAMPS_PAR_TABLE,
      structure: structureStockee === undefined ? structureCourante() : structureSurDefauts(structureStockee),
      comptes,
      invitations: Array.isArray(invitations) ? invitations.map(avecExpirationMs) : [],
    },
    tables: MODULES.map((m, i) => [m.table, tables[i] ?? []]),
    tombstones,
  };
}

/** A table as collaborators see it: training records stay on this device. */
function tablePubliee(lignes: readonly Enregistrement[]): Enregistrement[] {
  return lignes.filter((r) => r.est_formation !== true);
}

function texteEntier(p: PartiesInstantane): string {
  return JSON.stringify({
    ...p.entete,
    tables: Object.fromEntries(p.tables.map(([t, lignes]) => [t, tablePubliee(lignes)])),
    tombstones: p.tombstones,
  });
}

/** Everything a collaborator may see, as the JSON text handed to the team server. */
export async function construireInstantane(): Promise<string> {
  return texteEntier(await lireParties());
}

/**
 * The whole snapshot for the start command, and `publie` to call once the server has taken it:
 * the next publication then sends only what changed since.
 */
export async function instantaneDeDemarrage(): Promise<{ texte: string; publie: () => void }> {
  const demande = demandesEntieres;
  const p = await lireParties();
  return {
    texte: texteEntier(p),
    publie: () => {
      if (demande === demandesEntieres) publiee = publicationDe(p);
    },
  };
}

// ---- Publication -----------------------------------------------------------------------------

/** What the server was last given: each table's array, and the text of every other key. */
interface Publication {
  tables: Map<string, readonly Enregistrement[]>;
  textes: Map<string, string>;
}

/** The last publication the server confirmed; null: the next one is whole. */
let publiee: Publication | null = null;
/** Raised by every request for a whole publication, so that one made meanwhile does not count. */
let demandesEntieres = 0;

function textesDe(p: PartiesInstantane): Map<string, string> {
  return new Map<string, string>(
    [...Object.entries(p.entete), ['tombstones', p.tombstones] as const].map(([k, v]) => [k, JSON.stringify(v)]),
  );
}

function publicationDe(p: PartiesInstantane, textes: Map<string, string> = textesDe(p)): Publication {
  return { tables: new Map(p.tables), textes };
}
/** Tables to send again whatever their state (the server's copy may differ from ours). */
const tablesARepublier = new Set<string>();

/**
 * The next publication sends the whole snapshot: after writes that replace data wholesale
 * (restore, package import, examples), so that the server's copy is rebuilt from scratch.
 */
export function republierEnEntier(): void {
  publiee = null;
  demandesEntieres++;
}

function revisionDe(reponse: unknown): number | undefined {
  const r: unknown = JSON.parse(String(reponse));
  return estObjet(r) && typeof r.revision === 'number' ? r.revision : undefined;
}

/**
 * Hands the server what changed since the last publication: only the tables that changed
 * (`maj_snapshot_partiel_wifi`), the whole snapshot (`maj_snapshot_wifi`) the first time, after
 * `republierEnEntier` or when the partial call fails; nothing when nothing changed, so that the
 * revision and the collaborators' validators stay. Resolves with the server's revision, if any.
 */
async function publier(pont: PontHote): Promise<number | undefined> {
  const demande = demandesEntieres;
  const p = await lireParties();
  const textes = textesDe(p);
  const precedente = publiee;
  // Until the server confirms, what it holds is unknown: a failure makes the next one whole.
  publiee = null;
  const confirmer = (revision: number | undefined): number | undefined => {
    if (demande === demandesEntieres) publiee = publicationDe(p, textes);
    tablesARepublier.clear();
    return revision;
  };
  if (precedente) {
    const tables = p.tables.filter(([t, lignes]) => precedente.tables.get(t) !== lignes || tablesARepublier.has(t));
    const cles = [...textes.keys()].filter((k) => precedente.textes.get(k) !== textes.get(k));
    if (tables.length === 0 && cles.length === 0) {
      publiee = precedente;
      return undefined;
    }
    // Built from the texts already made: the unchanged keys and tables are left out.
    const morceaux = cles.filter((k) => k !== 'tombstones').map((k) => `${JSON.stringify(k)}:${textes.get(k)}`);
    if (tables.length > 0)
      morceaux.push(`"tables":${JSON.stringify(Object.fromEntries(tables.map(([t, lignes]) => [t, tablePubliee(lignes)])))}`);
    if (cles.includes('tombstones')) morceaux.push(`"tombstones":${textes.get('tombstones')}`);
    try {
      return confirmer(revisionDe(await pont.invoke('maj_snapshot_partiel_wifi', { snapshotJson: `{${morceaux.join(',')}}` })));
    } catch {
      // The whole snapshot below puts the server's copy right whatever the partial call did.
    }
  }
  return confirmer(revisionDe(await pont.invoke('maj_snapshot_wifi', { snapshotJson: texteEntier(p) })));
}

// ---- Status ----------------------------------------------------------------------------------

/** The status of the start and status commands, from their JSON text. */
export function statutDepuis(texteJson: unknown): StatutServeurWifi {
  const j: unknown = typeof texteJson === 'string' ? JSON.parse(texteJson) : texteJson;
  if (!estObjet(j)) throw new Error('Statut du serveur Wi-Fi illisible.');
  return {
    actif: j.actif === true,
    ip: texte(j.ip) || STATUT_ARRETE.ip,
    port: typeof j.port === 'number' ? j.port : STATUT_ARRETE.port,
    url_base: texte(j.url_base),
    sessions: Array.isArray(j.sessions) ? (j.sessions as SessionWifi[]) : [],
    revision: typeof j.revision === 'number' ? j.revision : 0,
  };
}

/** The server's status at start-up of the page (a reloaded page finds a server still running). */
export async function lireEtatServeurWifi(pont: PontHote | null = pontHote()): Promise<StatutServeurWifi> {
  if (!pont) return { ...STATUT_ARRETE };
  try {
    return statutDepuis(await pont.invoke('etat_serveur_wifi', {}));
  } catch {
    return { ...STATUT_ARRETE };
  }
}

// ---- Pending batch ---------------------------------------------------------------------------

let lotEnMemoire: LotEnAttente | null = null;

function lotVide(): LotEnAttente {
  return { mutations: [], comptes: [], invitations: [], echecs: {}, recues: [] };
}

function estVide(lot: LotEnAttente): boolean {
  return lot.mutations.length === 0 && lot.comptes.length === 0 && lot.invitations.length === 0 && lot.recues.length === 0;
}

async function lireLot(): Promise<LotEnAttente> {
  if (lotEnMemoire) return lotEnMemoire;
  const v = await lireMeta(CLE_LOT_EN_ATTENTE);
  if (!estObjet(v)) return lotVide();
  return {
    mutations: Array.isArray(v.mutations) ? (v.mutations.filter(estObjet) as unknown as MutationTiree[]) : [],
    comptes: Array.isArray(v.comptes) ? v.comptes.filter(estObjet) : [],
    invitations: Array.isArray(v.invitations) ? v.invitations.filter(estObjet) : [],
    echecs: estObjet(v.echecs) ? (v.echecs as Record<string, number>) : {},
    recues: Array.isArray(v.recues) ? v.recues.filter((op): op is string => typeof op === 'string') : [],
  };
}

/** Keeps the batch in `meta` (and in memory when the store refuses), so nothing pulled is lost. */
async function garderLot(lot: LotEnAttente): Promise<boolean> {
  try {
    await ecrireMeta(CLE_LOT_EN_ATTENTE, estVide(lot) ? null : lot);
    lotEnMemoire = null;
    return true;
  } catch {
    lotEnMemoire = lot;
    return false;
  }
}

// ---- Storing pulled changes ------------------------------------------------------------------

const MODULE_PAR_TABLE = new Map<string, DefinitionModule>(MODULES.map((m) => [m.table, m]));
/** Longest record id, operation id or author name taken from a collaborator's change. */
const LONGUEUR_MAX_IDENTIFIANT = 128;

function identifiantValide(v: unknown): v is string {
  return typeof v === 'string' && v.trim() !== '' && v.length <= LONGUEUR_MAX_IDENTIFIANT;
}

/**
 * A change that can never be stored is dropped: a table that is not a module table (accounts,
 * journal, settings, prototype names…), no record, no valid id or operation id.
 */
function applicable(m: MutationTiree): boolean {
  if (!identifiantValide(m.op_uuid)) return false;
  if (typeof m.table !== 'string' || !MODULE_PAR_TABLE.has(m.table)) return false;
  if (m.type === 'upsert') return estObjet(m.record) && identifiantValide(m.record.id);
  if (m.type === 'delete') return identifiantValide(m.id);
  return false;
}

/**
 * What a collaborator's upsert may write: the record id and the module's own fields whose value
 * is text, a finite number, a boolean or null. Everything else is left out — unknown keys, values
 * of any other kind, and every piece of metadata (example and training flags, version, dates,
 * authors) — so that the store keeps or sets those itself; the operation id is the server's.
 */
export function ficheDeCollaborateur(table: string, record: Record<string, unknown>, opUuid: string): Fiche {
  const module = MODULE_PAR_TABLE.get(table);
  const fiche: Fiche = { id: texteValeur(record.id), op_uuid: opUuid };
  if (!module) return fiche;
  for (const champ of module.champs) {
    if (!Object.hasOwn(record, champ.cle)) continue;
    const v = record[champ.cle];
    if (estValeurScalaire(v)) fiche[champ.cle] = v;
  }
  return fiche;
}

/** Key of a change in `echecs` (prefixed: an operation id such as "__proto__" stays a plain key). */
function cleEchecs(m: MutationTiree): string {
  return 'op:' + m.op_uuid;
}

function auteur(m: MutationTiree): string {
  return identifiantValide(m.utilisateur) ? m.utilisateur : 'collab_wifi';
}

async function stocker(m: MutationTiree): Promise<void> {
  if (m.type === 'upsert') await enregistrerFiche(m.table, ficheDeCollaborateur(m.table, m.record!, m.op_uuid), auteur(m), false);
  else await supprimerFiches(m.table, [texte(m.id)], auteur(m));
}

/** "Module — record (author)" for the owner's message. */
function apercuMutation(m: MutationTiree): string {
  const module = typeof m.table === 'string' ? MODULE_PAR_TABLE.get(m.table) : undefined;
  const nom = module?.nom ?? texteValeur(m.table);
  if (m.type === 'delete') return `${nom} — suppression de ${texteValeur(m.id)} (${auteur(m)})`;
  const premiere = module?.colonnes[0];
  const record = estObjet(m.record) ? m.record : {};
  const libelle = (premiere ? texteValeur(record[premiere]) : '') || texteValeur(record.id);
  return `${nom} — ${libelle} (${auteur(m)})`;
}

const CHAMPS_SECRETS_COLLABORATEUR = ['sel_hex', 'pin_hash_hex', 'mot_de_passe_hash_hex', 'premier_acces'] as const;

/**
 * Credentials a collaborator changed at first access. Only those fields are taken over, so that
 * a revocation or another change made here meanwhile is never undone by the server's copy.
 */
async function stockerComptes(comptes: Objet[]): Promise<number> {
  const ecrits: Objet[] = [];
  for (const recu of comptes) {
    const id = texte(recu.id);
    if (!id) continue;
    const stocke = await lireEnregistrement<Objet>('comptes', id);
    if (!stocke) continue;
    const fusion: Objet = { ...stocke };
    for (const champ of CHAMPS_SECRETS_COLLABORATEUR) if (champ in recu) fusion[champ] = recu[champ];
    ecrits.push(fusion);
  }
  if (ecrits.length > 0) await ecrireEnregistrements('comptes', ecrits);
  return ecrits.length;
}

/** Invitation states changed by joins and logins, applied by code to the stored list. */
async function stockerInvitations(invitations: Objet[]): Promise<number> {
  const statuts = new Map<string, string>();
  for (const inv of invitations) if (texte(inv.code) && texte(inv.statut)) statuts.set(texte(inv.code), texte(inv.statut));
  if (statuts.size === 0) return 0;
  const liste = await lireMeta(CLE_INVITATIONS);
  if (!Array.isArray(liste)) return 0;
  let changees = 0;
  const nouvelle = liste.map((inv: unknown) => {
    if (!estObjet(inv)) return inv;
    const statut = statuts.get(texte(inv.code));
    if (statut === undefined || inv.statut === statut) return inv;
    changees++;
    return { ...inv, statut };
  });
  if (changees > 0) await ecrireMeta(CLE_INVITATIONS, nouvelle);
  return changees;
}

/**
 * Adds a change to the set-aside list. The list keeps every change: each one is a collaborator's
 * work that exists nowhere else (the server handed it over when it was pulled).
 */
async function mettreALEcart(m: MutationTiree): Promise<void> {
  const ecartees = await lireMeta(CLE_MUTATIONS_ECARTEES);
  const liste = Array.isArray(ecartees) ? ecartees : [];
  await ecrireMeta(CLE_MUTATIONS_ECARTEES, [...liste, m]);
}

async function nombreEcartees(): Promise<number> {
  try {
    const ecartees = await lireMeta(CLE_MUTATIONS_ECARTEES);
    return Array.isArray(ecartees) ? ecartees.length : 0;
  } catch {
    return 0;
  }
}

/** Raison shown while set-aside changes wait and nothing else does. */
const RAISON_ECARTEES = "Enregistrement impossible après plusieurs essais : les modifications sont gardées de côté sur cet appareil.";

/** The owner's lasting message: what waits and why, or undefined when nothing does. */
async function attenteApres(lot: LotEnAttente, raison: string | undefined): Promise<AttenteEquipe | undefined> {
  const ecartees = await nombreEcartees();
  const enMemoireSeulement = lotEnMemoire !== null && lotEnMemoire.mutations.length > 0;
  if (lot.mutations.length === 0 && ecartees === 0 && !enMemoireSeulement) return undefined;
  return {
    enAttente: lot.mutations.length,
    ecartees,
    enMemoireSeulement,
    raison: raison ?? (lot.mutations.length === 0 ? RAISON_ECARTEES : ''),
    apercu: lot.mutations.slice(0, 5).map(apercuMutation),
  };
}

// ---- Acknowledgement -------------------------------------------------------------------------

/** Bounds of one acknowledgement call (the host takes at most 1000 ids and 256 KiB). */
const ACQUITTEMENT_IDS_MAX = 500;
const ACQUITTEMENT_OCTETS_MAX = 128 * 1024;
/** The table of each change dealt with and not acknowledged yet (this page only). */
const tableParOperation = new Map<string, string>();

/** A change is dealt with here: stored, set aside, or never storable. */
function noterRecue(lot: LotEnAttente, m: MutationTiree): void {
  if (typeof m.op_uuid !== 'string') return;
  lot.recues.push(m.op_uuid);
  if (typeof m.table === 'string') tableParOperation.set(m.op_uuid, m.table);
}

/**
 * Tells the server which changes it may forget: only those stored in the records or durably set
 * aside here. Resolves with the failure's text, if any (the rest is tried at the next cycle).
 */
async function acquitter(pont: PontHote, lot: LotEnAttente): Promise<string | undefined> {
  while (lot.recues.length > 0) {
    const ids: string[] = [];
    let octets = 2;
    for (const op of lot.recues) {
      const taille = JSON.stringify(op).length + 1;
      if (ids.length > 0 && (ids.length >= ACQUITTEMENT_IDS_MAX || octets + taille > ACQUITTEMENT_OCTETS_MAX)) break;
      ids.push(op);
      octets += taille;
    }
    try {
      await pont.invoke('acquitter_mutations_wifi', { opUuidsJson: JSON.stringify(ids) });
    } catch (e) {
      return `Confirmation des modifications d'équipe au serveur impossible : ${messageErreur(e)}`;
    }
    lot.recues.splice(0, ids.length);
    for (const op of ids) {
      // The server no longer lays these changes over our snapshots: its copy of their tables may
      // show its own version of them until those tables are sent again.
      const table = tableParOperation.get(op);
      if (table !== undefined) tablesARepublier.add(table);
      tableParOperation.delete(op);
    }
  }
  return undefined;
}

// ---- Pull cycle ------------------------------------------------------------------------------

export interface OptionsTirage {
  /** Refreshes the dashboard counters after changes were stored. */
  rafraichirCompteurs?: () => void | Promise<void>;
  /** Reloads the account list after collaborators' credentials were stored. */
  rechargerComptes?: () => void | Promise<void>;
  /** Receives every cycle's outcome (sessions and revision for the team screen). */
  surBilan?: (bilan: BilanTirage) => void;
}

let optionsCourantes: OptionsTirage = {};
let cycleEnCours: Promise<BilanTirage | null> | null = null;
let dernierBilan: BilanTirage | null = null;

/** The outcome of the last cycle (sessions and revision for the team screen). */
export function dernierTirage(): BilanTirage | null {
  return dernierBilan;
}

function annoncer(bilan: BilanTirage): BilanTirage {
  dernierBilan = bilan;
  optionsCourantes.surBilan?.(bilan);
  if (typeof window !== 'undefined') window.dispatchEvent(new CustomEvent(EVT_TIRAGE, { detail: bilan }));
  return bilan;
}

async function cycle(pont: PontHote): Promise<BilanTirage> {
  const lot = await lireLot();
  const bilan = await cycleSur(pont, lot);
  bilan.attente = await attenteApres(lot, bilan.erreur);
  return bilan;
}

async function cycleSur(pont: PontHote, lot: LotEnAttente): Promise<BilanTirage> {
  // Whether `meta` (or memory) holds a batch that must be cleared once everything is stored.
  let lotGarde = !estVide(lot) || lotEnMemoire !== null;
  const bilan: BilanTirage = {
    appliquees: 0,
    enAttente: 0,
    comptesModifies: 0,
    invitationsModifiees: 0,
    sessions: dernierBilan?.sessions ?? [],
    revision: dernierBilan?.revision ?? 0,
  };
  // 1. Pull; what is pulled joins the waiting batch and is kept before anything is stored. The
  // server keeps every change until it is acknowledged, and gives it again at every pull: a
  // change already waiting here or already dealt with is recognised by its operation id. While
  // the batch lives only in memory (the store refused it), nothing more is pulled.
  const lotEnSurete = lotEnMemoire === null || estVide(lotEnMemoire) || (await garderLot(lot));
  if (lotEnSurete) {
    try {
      const tire: unknown = JSON.parse(String(await pont.invoke('tirer_mutations_wifi', {})));
      if (!estObjet(tire)) throw new Error('Réponse du serveur Wi-Fi illisible.');
      if (Array.isArray(tire.mutations)) {
        const connues = new Set<unknown>([...lot.mutations.map((m) => m.op_uuid), ...lot.recues]);
        for (const m of tire.mutations.filter(estObjet) as unknown as MutationTiree[]) {
          if (typeof m.op_uuid === 'string' && connues.has(m.op_uuid)) continue;
          connues.add(m.op_uuid);
          lot.mutations.push(m);
        }
      }
      if (Array.isArray(tire.comptes_maj)) lot.comptes.push(...tire.comptes_maj.filter(estObjet));
      if (Array.isArray(tire.invitations_maj)) lot.invitations.push(...tire.invitations_maj.filter(estObjet));
      if (Array.isArray(tire.sessions)) bilan.sessions = tire.sessions as SessionWifi[];
      if (typeof tire.revision === 'number') bilan.revision = tire.revision;
      if (!estVide(lot)) {
        await garderLot(lot);
        lotGarde = true;
      }
    } catch (e) {
      bilan.enAttente = lot.mutations.length;
      bilan.erreur = `Tirage des modifications impossible : ${messageErreur(e)}`;
      return bilan;
    }
  }

  // 2. Store the changes in order; the first failure stops the cycle and keeps the rest.
  while (lot.mutations.length > 0) {
    const m = lot.mutations[0]!;
    if (applicable(m)) {
      try {
        await stocker(m);
        bilan.appliquees++;
        delete lot.echecs[cleEchecs(m)];
        noterRecue(lot, m);
      } catch (e) {
        const echecs = (lot.echecs[cleEchecs(m)] ?? 0) + 1;
        let erreur = `Enregistrement d'une modification d'équipe impossible : ${messageErreur(e)}`;
        if (echecs >= ECHECS_AVANT_MISE_A_L_ECART) {
          // Set aside so that it cannot hold back the others; a change that cannot be set aside
          // either stays first in the batch and is tried again at the next cycle.
          try {
            await mettreALEcart(m);
            delete lot.echecs[cleEchecs(m)];
            noterRecue(lot, m);
            lot.mutations.shift();
            continue;
          } catch (e2) {
            erreur = `Modification d'équipe ni enregistrée ni mise de côté : ${messageErreur(e2)}`;
          }
        }
        lot.echecs[cleEchecs(m)] = echecs;
        // What was stored before the failure may leave the server.
        await acquitter(pont, lot);
        await garderLot(lot);
        bilan.enAttente = lot.mutations.length;
        bilan.erreur = erreur;
        return bilan;
      }
    } else {
      // Never storable (see `applicable`): dropped, and the server may forget it.
      noterRecue(lot, m);
    }
    lot.mutations.shift();
  }
  const erreurAcquittement = await acquitter(pont, lot);

  // 3–4. Accounts and invitations changed by the server.
  try {
    bilan.comptesModifies = await stockerComptes(lot.comptes);
    lot.comptes = [];
    bilan.invitationsModifiees = await stockerInvitations(lot.invitations);
    lot.invitations = [];
  } catch (e) {
    await garderLot(lot);
    bilan.erreur = `Mise à jour des comptes de l'équipe impossible : ${messageErreur(e)}`;
    return bilan;
  }
  if (erreurAcquittement !== undefined) bilan.erreur = erreurAcquittement;
  // Everything stored: the kept batch is cleared (nothing is written when there was none).
  if (lotGarde) await garderLot(lot);
  if (!lotEnSurete && lotEnMemoire !== null && !estVide(lotEnMemoire)) {
    bilan.erreur = "Modifications d'équipe gardées en mémoire seulement : leur enregistrement sur cet appareil a échoué.";
  }

  // 5. Counters and accounts shown elsewhere.
  if (bilan.appliquees > 0) await Promise.resolve(optionsCourantes.rafraichirCompteurs?.()).catch(() => undefined);
  if (bilan.comptesModifies > 0) await Promise.resolve(optionsCourantes.rechargerComptes?.()).catch(() => undefined);

  // 7. Publish what changed, read after the pulled changes were stored (and acknowledged).
  try {
    const revision = await publier(pont);
    if (revision !== undefined) bilan.revision = revision;
  } catch (e) {
    bilan.erreur = `Publication de l'instantané impossible : ${messageErreur(e)}`;
  }
  return bilan;
}

/**
 * One pull cycle: pull, store, publish. Single-flight: while a cycle runs, a further call
 * returns null at once. Resolves with null as well outside the desktop host.
 */
export function tirerEtAppliquer(): Promise<BilanTirage | null> {
  if (cycleEnCours) return Promise.resolve(null);
  const pont = pontHote();
  if (!pont) return Promise.resolve(null);
  cycleEnCours = cycle(pont)
    .catch((e: unknown): BilanTirage => ({
      appliquees: 0,
      enAttente: 0,
      comptesModifies: 0,
      invitationsModifiees: 0,
      sessions: dernierBilan?.sessions ?? [],
      revision: dernierBilan?.revision ?? 0,
      erreur: messageErreur(e),
    }))
    .then(annoncer)
    .finally(() => {
      cycleEnCours = null;
    });
  return cycleEnCours;
}

let minuterie: ReturnType<typeof setInterval> | null = null;

/** Starts the 2-second pull loop (while the server runs); a saved identity triggers a cycle too. */
export function demarrerTirageEquipe(options: OptionsTirage = {}): void {
  optionsCourantes = options;
  if (minuterie !== null) return;
  minuterie = setInterval(() => void tirerEtAppliquer(), INTERVALLE_TIRAGE_MS);
  brancherDiffusionStructure(() => void tirerEtAppliquer());
}

/** Stops the pull loop; a cycle already running finishes. The next publication is whole. */
export function arreterTirageEquipe(): void {
  if (minuterie !== null) clearInterval(minuterie);
  minuterie = null;
  brancherDiffusionStructure(null);
  republierEnEntier();
}

/**
 * Start-up of the main device's page: reads the server's status and, when a server is still
 * running (the page was reloaded), resumes the pull loop. Resolves with the status.
 */
export async function reprendreEquipe(options: OptionsTirage = {}): Promise<StatutServeurWifi> {
  const statut = await lireEtatServeurWifi();
  if (statut.actif) demarrerTirageEquipe(options);
  return statut;
}

/** True while the pull loop runs. */
export function tirageEquipeActif(): boolean {
  return minuterie !== null;
}
