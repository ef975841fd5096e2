// The main device's side of the team server: the snapshot handed to the host, the pull cycle that
// stores collaborators' changes with the normal store operations, and the 2-second pull loop.
import { messageErreur } from '../commun/erreurs';
import { MODULES } from '../modules';
import type { Fiche } from '../modules/modele';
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
  lireTombstones,
  supprimerFiches,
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

/** Everything a collaborator may see, as the JSON text handed to the team server. */
export async function construireInstantane(): Promise<string> {
  const [structureStockee, comptes, invitations, tombstones, ...tables] = await Promise.all([
    lireParametre('structure'),
    lireTable('comptes'),
    lireMeta(CLE_INVITATIONS),
    lireTombstones(),
    ...MODULES.map((m) => lireTable(m.table)),
  ]);
  const parTable: Record<string, unknown[]> = {};
  MODULES.forEach((m, i) => {
    parTable[m.table] = (tables[i] ?? []).filter((r) => r.est_formation !== true);
  });
  return JSON.stringify({
    app_nom: IDENTITE_APPLICATION.nom,
    app_version: IDENTITE_APPLICATION.version,
    identifiant_paquet: IDENTITE_APPLICATION.identifiantPaquet,
    structure: structureStockee === undefined ? structureCourante() : structureSurDefauts(structureStockee),
    comptes,
    invitations: Array.isArray(invitations) ? invitations.map(avecExpirationMs) : [],
    tables: parTable,
    tombstones,
  });
}

// ---- Status ----------------------------------------------------------------------------------

function statutDepuis(texteJson: unknown): StatutServeurWifi {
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
  return { mutations: [], comptes: [], invitations: [], echecs: {} };
}

function estVide(lot: LotEnAttente): boolean {
  return lot.mutations.length === 0 && lot.comptes.length === 0 && lot.invitations.length === 0;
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
  };
}

/** Keeps the batch in `meta` (and in memory when the store refuses), so nothing pulled is lost. */
async function garderLot(lot: LotEnAttente): Promise<void> {
  try {
    await ecrireMeta(CLE_LOT_EN_ATTENTE, estVide(lot) ? null : lot);
    lotEnMemoire = null;
  } catch {
    lotEnMemoire = lot;
  }
}

// ---- Storing pulled changes ------------------------------------------------------------------

const TABLES_MODULES = new Set(MODULES.map((m) => m.table));

/** A change that can never be stored (unknown table, no record, no id) is dropped. */
function applicable(m: MutationTiree): boolean {
  if (!TABLES_MODULES.has(texte(m.table))) return false;
  if (m.type === 'upsert') return estObjet(m.record);
  if (m.type === 'delete') return texte(m.id) !== '';
  return false;
}

async function stocker(m: MutationTiree): Promise<void> {
  const utilisateur = texte(m.utilisateur) || 'collab_wifi';
  if (m.type === 'upsert') await enregistrerFiche(m.table, m.record as Fiche, utilisateur, false);
  else await supprimerFiches(m.table, [texte(m.id)], utilisateur);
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

async function mettreALEcart(m: MutationTiree): Promise<void> {
  const ecartees = await lireMeta(CLE_MUTATIONS_ECARTEES);
  const liste = Array.isArray(ecartees) ? ecartees : [];
  await ecrireMeta(CLE_MUTATIONS_ECARTEES, [...liste, m].slice(-200));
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
  // 1. Pull; what is pulled joins the waiting batch and is kept before anything is stored.
  try {
    const tire: unknown = JSON.parse(String(await pont.invoke('tirer_mutations_wifi', {})));
    if (!estObjet(tire)) throw new Error('Réponse du serveur Wi-Fi illisible.');
    if (Array.isArray(tire.mutations)) lot.mutations.push(...(tire.mutations.filter(estObjet) as unknown as MutationTiree[]));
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

  // 2. Store the changes in order; the first failure stops the cycle and keeps the rest.
  while (lot.mutations.length > 0) {
    const m = lot.mutations[0]!;
    if (applicable(m)) {
      try {
        await stocker(m);
        bilan.appliquees++;
        delete lot.echecs[m.op_uuid];
      } catch (e) {
        const echecs = (lot.echecs[m.op_uuid] ?? 0) + 1;
        if (echecs < ECHECS_AVANT_MISE_A_L_ECART) {
          lot.echecs[m.op_uuid] = echecs;
          await garderLot(lot);
          bilan.enAttente = lot.mutations.length;
          bilan.erreur = `Enregistrement d'une modification d'équipe impossible : ${messageErreur(e)}`;
          return bilan;
        }
        delete lot.echecs[m.op_uuid];
        await mettreALEcart(m).catch(() => undefined);
      }
    }
    lot.mutations.shift();
  }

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
  // Everything stored: the kept batch is cleared (nothing is written when there was none).
  if (lotGarde) await garderLot(lot);

  // 5. Counters and accounts shown elsewhere.
  if (bilan.appliquees > 0) await Promise.resolve(optionsCourantes.rafraichirCompteurs?.()).catch(() => undefined);
  if (bilan.comptesModifies > 0) await Promise.resolve(optionsCourantes.rechargerComptes?.()).catch(() => undefined);

  // 7. Publish the snapshot built after the pulled changes were stored.
  try {
    const r: unknown = JSON.parse(String(await pont.invoke('maj_snapshot_wifi', { snapshotJson: await construireInstantane() })));
    if (estObjet(r) && typeof r.revision === 'number') bilan.revision = r.revision;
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

/** Stops the pull loop; a cycle already running finishes. */
export function arreterTirageEquipe(): void {
  if (minuterie !== null) clearInterval(minuterie);
  minuterie = null;
  brancherDiffusionStructure(null);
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
