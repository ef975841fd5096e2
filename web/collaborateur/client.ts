// The collaborator's session with the main device: join and login, the snapshot shown, changes
// sent as mutations or queued while the main device cannot be reached, the replay of the queue,
// version conflicts handed to the conflict dialog, and the ends of a session.
import { genererSelHex, hacherSecret, type Compte } from '../accounts';
import { MODULES } from '../modules';
import { nouvelUuid } from '../store';
import type { Fiche } from '../modules/modele';
import { definirStructureCourante, structureParDefaut, structureSurDefauts, type Structure } from '../settings/structure';
import { ajouterConflits, definirResolveurWifi, type ChoixConflit, type EntreeConflit } from '../sync/conflits';
import {
  ajouterOperation,
  lireFile,
  operationsDe,
  retirerOperations,
  superposer,
  type OperationEnAttente,
  type Stockage,
} from './file';
import {
  envoyerMutation,
  libelleAppareil,
  requete,
  texte,
  type Objet,
  type OperationMutation,
  type Recuperer,
  type ReponseMutation,
} from './reseau';

export const CLE_JETON = 'talmek-wifi-secondary-token';
export const INTERVALLE_SYNCHRO_MS = 4000;
export const LIMITE_INACTIVITE_S = 300;

export const MSG_SESSION_INACTIVE = 'Session Wi-Fi non active.';
export const MSG_SESSION_REVOQUEE = 'Session révoquée ou expirée par le Propriétaire.';
export const MSG_SESSION_TERMINEE = 'Votre session a été révoquée ou a expiré.';
export const MSG_INSTANTANE_REFUSE = 'Session expirée ou révoquée par le Propriétaire.';
export const MSG_RESEAU_INACCESSIBLE = 'Réseau Wi-Fi temporairement inaccessible.';
export const MSG_HORS_LIGNE = 'Hors ligne : opération mise en brouillon local et sera synchronisée au retour du Wi-Fi.';
export const MSG_OCCUPE = "L'appareil maître est occupé : opération mise en attente et renvoyée automatiquement.";
export const MSG_FILE_IMPOSSIBLE = "Hors ligne, et la mise en attente dans ce navigateur a échoué : l'opération n'a pas été enregistrée.";
export const MSG_CONFLIT = 'Conflit de version détecté (HTTP 409) : choisissez la version à conserver.';
export const MSG_ACTION_REFUSEE = "Action refusée par l'appareil maître.";
export const MSG_DECONNEXION = "Vous avez été déconnecté de l'équipe.";
export const MSG_INACTIVITE = "Session Wi-Fi expirée après 5 minutes d'inactivité.";
export const MSG_ARRIERE_PLAN = "Session Wi-Fi fermée après 5 minutes d'inactivité.";
export const MSG_JOINDRE_IMPOSSIBLE = "Impossible de joindre l'appareil maître sur le réseau Wi-Fi local.";
export const MSG_CODE_REFUSE = "Code d'invitation refusé par l'appareil maître.";
export const MSG_COMPTE_INTROUVABLE = "Compte collaborateur introuvable sur l'appareil maître.";
export const MSG_CONNEXION_REFUSEE = "Connexion refusée par l'appareil maître.";
export const MSG_COMMUNICATION = "Erreur de communication avec l'appareil maître sur le Wi-Fi local.";

/** The session as the screens see it. */
export interface EtatCollaborateur {
  jeton: string | null;
  /** The signed-in account (hashes emptied by the server), null when signed out. */
  compte: Compte | null;
  structure: Structure;
  /** The tables shown: the server's rows with this account's queued changes laid over them. */
  tables: Record<string, Fiche[]>;
  /** True after a successful exchange with the main device, false after a network failure. */
  enLigne: boolean;
  /** The message the join screen shows after a session ended. */
  messageSortie: string;
  /** Queued operations of the signed-in account. */
  enAttente: number;
}

/** Answer to a change made on a module screen. */
export interface ResultatMutationCollaborateur {
  ok: boolean;
  horsLigne?: boolean;
  conflit?: boolean;
  record?: Fiche;
  message?: string;
}

/** A change from a module screen. */
export interface DemandeMutation {
  type: 'upsert' | 'delete';
  table: string;
  record?: Fiche;
  id?: string;
  base_version?: number | null;
}

export interface DependancesClient {
  recuperer: Recuperer;
  /** Local storage (the offline queue); null when the browser refuses it. */
  local: Stockage | null;
  /** The tab's session storage (the token); null when refused. */
  session: Stockage | null;
  maintenant(): number;
  uuid(): string;
  /** Hashing of PIN and password (PBKDF2 of the accounts). */
  hacher(secret: string, selHex: string): Promise<string>;
  nouveauSel(): string;
  libelleAppareil(): string;
}

export interface ReponseRejoindre {
  ok: boolean;
  message: string;
  identifiant?: string;
  nomAffiche?: string;
  sel?: string;
  aMotDePasse?: boolean;
  premierAcces?: boolean;
}

export interface ReponseSel {
  ok: boolean;
  message: string;
  sel?: string;
  aMotDePasse?: boolean;
  premierAcces?: boolean;
}

export interface DemandeConnexion {
  identifiant: string;
  sel: string;
  pin: string;
  motDePasse: string;
  codeInvite: string;
  /** First access: the new PIN and password ('' otherwise). */
  nouveauPin: string;
  nouveauMotDePasse: string;
}

const TABLES_MODULES = MODULES.map((m) => m.table);
const CLES_INTERDITES = new Set(['__proto__', 'constructor', 'prototype']);

function estObjet(v: unknown): v is Objet {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

function lireStockage(s: Stockage | null, cle: string): string | null {
  try {
    return s?.getItem(cle) ?? null;
  } catch {
    return null;
  }
}

function ecrireStockage(s: Stockage | null, cle: string, valeur: string | null): void {
  try {
    if (valeur === null) s?.removeItem(cle);
    else s?.setItem(cle, valeur);
  } catch {
    // storage refused: ignored
  }
}

/** The account the server sent, as the shell uses it. */
function compteRecu(v: unknown): Compte | null {
  if (!estObjet(v) || texte(v.id) === '') return null;
  return {
    id: texte(v.id),
    identifiant: texte(v.identifiant),
    nom_affiche: texte(v.nom_affiche) || texte(v.identifiant),
    nom_complet: texte(v.nom_complet) || texte(v.identifiant),
    role: texte(v.role) || 'lecteur',
    sel_hex: '',
    pin_hash_hex: '',
    actif: v.actif === true,
    premier_acces: v.premier_acces === true,
    cree_le: texte(v.cree_le),
  };
}

/** The organisation identity of a snapshot over the defaults (unsafe keys left out). */
function structureRecue(v: unknown): Structure {
  if (!estObjet(v)) return structureParDefaut();
  const propre: Objet = {};
  for (const [cle, valeur] of Object.entries(v)) if (!CLES_INTERDITES.has(cle)) propre[cle] = valeur;
  return structureSurDefauts(propre);
}

/** The module tables of a snapshot: arrays of records only. */
function tablesRecues(v: unknown): Record<string, Fiche[]> {
  const tables: Record<string, Fiche[]> = {};
  for (const t of TABLES_MODULES) {
    const lignes = estObjet(v) ? v[t] : undefined;
    tables[t] = Array.isArray(lignes) ? (lignes.filter(estObjet) as Fiche[]) : [];
  }
  return tables;
}

const TABLES_VIDES: Record<string, Fiche[]> = Object.freeze({}) as Record<string, Fiche[]>;

export class ClientCollaborateur {
  private readonly d: DependancesClient;
  private etatCourant: EtatCollaborateur;
  private tablesServeur: Record<string, Fiche[]> = TABLES_VIDES;
  /** The snapshot's validator and revision last received, and what the shown tables were made from. */
  private etag = '';
  private revision = -1;
  private cleAffichage = '';
  private readonly abonnes = new Set<(e: EtatCollaborateur) => void>();
  private rejeuEnCours: Promise<void> | null = null;

  constructor(d: DependancesClient) {
    this.d = d;
    this.etatCourant = {
      jeton: null,
      compte: null,
      structure: structureParDefaut(),
      tables: TABLES_VIDES,
      enLigne: false,
      messageSortie: '',
      enAttente: 0,
    };
  }

  etat(): EtatCollaborateur {
    return this.etatCourant;
  }

  ecouter(f: (e: EtatCollaborateur) => void): () => void {
    this.abonnes.add(f);
    return () => this.abonnes.delete(f);
  }

  private changer(m: Partial<EtatCollaborateur>): void {
    this.etatCourant = { ...this.etatCourant, ...m };
    for (const f of this.abonnes) f(this.etatCourant);
  }

  /** Queued operations of the signed-in account. */
  private mesOperations(): OperationEnAttente[] {
    const compte = this.etatCourant.compte;
    return compte ? operationsDe(lireFile(this.d.local), compte.id) : [];
  }

  /** Every queued operation of this browser, whoever made it (for the login screen). */
  fileComplete(): OperationEnAttente[] {
    return lireFile(this.d.local);
  }

  /** Recomputes the shown tables when the server's rows or this account's queue changed. */
  private afficher(force = false): void {
    const ops = this.mesOperations();
    const cle = this.revision + '|' + this.etag + '|' + ops.map((o) => o.op_uuid).join(',');
    if (!force && cle === this.cleAffichage) return;
    this.cleAffichage = cle;
    this.changer({ tables: superposer(this.tablesServeur, ops), enAttente: ops.length });
  }

  /** Takes a snapshot answer: account, identity, tables. */
  private prendreInstantane(json: Objet, etag: string | undefined): void {
    const compte = compteRecu(json.compte) ?? this.etatCourant.compte;
    const structure = structureRecue(json.structure);
    const revision = typeof json.revision === 'number' ? json.revision : -1;
    // The same revision and validator: the rows have not changed.
    if (revision !== this.revision || (etag ?? '') !== this.etag || this.tablesServeur === TABLES_VIDES) {
      this.tablesServeur = tablesRecues(json.tables);
      this.revision = revision;
      this.etag = etag ?? '';
    }
    if (JSON.stringify(structure) !== JSON.stringify(this.etatCourant.structure)) definirStructureCourante(structure);
    const memeCompte = JSON.stringify(compte) === JSON.stringify(this.etatCourant.compte);
    this.changer({ compte: memeCompte ? this.etatCourant.compte : compte, structure, enLigne: true });
    this.afficher();
  }

  /** Local end of the session: token, account and tables cleared, the message kept for the join screen. */
  fermerSession(message: string): void {
    ecrireStockage(this.d.session, CLE_JETON, null);
    definirResolveurWifi(null);
    this.tablesServeur = TABLES_VIDES;
    this.etag = '';
    this.revision = -1;
    this.cleAffichage = '';
    this.changer({ jeton: null, compte: null, tables: TABLES_VIDES, enAttente: 0, messageSortie: message });
  }

  /** Forgets the carried-over message (shown once on the join screen). */
  oublierMessage(): void {
    if (this.etatCourant.messageSortie) this.changer({ messageSortie: '' });
  }

  /** Version conflicts of this session are settled through this client (the conflict dialog). */
  private installerResolveur(): void {
    definirResolveurWifi((c, choix) => this.resoudreConflit(c, choix));
  }

  // ---- Start-up, join and login ------------------------------------------------------------

  /** Resumes the session kept for this tab, if any; otherwise the join screen shows why. */
  async reprendre(): Promise<void> {
    const jeton = lireStockage(this.d.session, CLE_JETON);
    if (!jeton) return;
    const r = await requete(this.d.recuperer, 'GET', '/api/wifi/snapshot', { jeton });
    if (!r.horsLigne && r.statut === 200 && r.json.ok === true && estObjet(r.json.compte)) {
      this.changer({ jeton });
      this.prendreInstantane(r.json, r.etag);
      this.installerResolveur();
      return;
    }
    this.fermerSession(r.horsLigne ? '' : texte(r.json.erreur));
  }

  async rejoindre(code: string): Promise<ReponseRejoindre> {
    const r = await requete(this.d.recuperer, 'POST', '/api/wifi/rejoindre', {
      corps: { code: code.trim(), device_label: this.d.libelleAppareil() },
    });
    if (r.horsLigne) return { ok: false, message: MSG_JOINDRE_IMPOSSIBLE };
    const j = r.json;
    if (j.ok !== true || !texte(j.identifiant) || !texte(j.sel_hex)) return { ok: false, message: texte(j.erreur) || MSG_CODE_REFUSE };
    return {
      ok: true,
      message: '',
      identifiant: texte(j.identifiant),
      nomAffiche: texte(j.nom_complet) || texte(j.identifiant),
      sel: texte(j.sel_hex),
      aMotDePasse: j.a_mot_de_passe === true,
      premierAcces: j.premier_acces === true,
    };
  }

  async lireSel(identifiant: string): Promise<ReponseSel> {
    const cle = identifiant.trim().toLowerCase();
    const r = await requete(this.d.recuperer, 'GET', '/api/wifi/salt?identifiant=' + encodeURIComponent(cle));
    if (r.horsLigne) return { ok: false, message: MSG_JOINDRE_IMPOSSIBLE };
    const j = r.json;
    if (j.ok !== true || !texte(j.sel_hex)) return { ok: false, message: texte(j.erreur) || MSG_COMPTE_INTROUVABLE };
    return { ok: true, message: '', sel: texte(j.sel_hex), aMotDePasse: j.a_mot_de_passe === true, premierAcces: j.premier_acces === true };
  }

  /** Login with hashes only (and, on a first access, the new salt and hashes). */
  async connexion(c: DemandeConnexion): Promise<{ ok: boolean; message: string }> {
    const [pinHash, mdpHash] = await Promise.all([
      this.d.hacher(c.pin, c.sel),
      c.motDePasse ? this.d.hacher(c.motDePasse, c.sel) : Promise.resolve(''),
    ]);
    let nouveauSel = '';
    let nouveauPin = '';
    let nouveauMdp = '';
    if (/^\d{6}$/.test(c.nouveauPin)) {
      nouveauSel = this.d.nouveauSel();
      [nouveauPin, nouveauMdp] = await Promise.all([
        this.d.hacher(c.nouveauPin, nouveauSel),
        c.nouveauMotDePasse.length >= 6 ? this.d.hacher(c.nouveauMotDePasse, nouveauSel) : Promise.resolve(''),
      ]);
      if (!nouveauMdp) {
        nouveauSel = '';
        nouveauPin = '';
      }
    }
    const r = await requete(this.d.recuperer, 'POST', '/api/wifi/login', {
      corps: {
        identifiant: c.identifiant.trim().toLowerCase(),
        pin_hash_hex: pinHash,
        mot_de_passe_hash_hex: mdpHash,
        code_invite: c.codeInvite,
        nouveau_sel_hex: nouveauSel,
        nouveau_pin_hash_hex: nouveauPin,
        nouveau_mdp_hash_hex: nouveauMdp,
        device_label: this.d.libelleAppareil(),
      },
    });
    if (r.horsLigne) return { ok: false, message: MSG_COMMUNICATION };
    const j = r.json;
    const compte = compteRecu(j.compte);
    if (j.ok !== true || !texte(j.token) || !compte) return { ok: false, message: texte(j.erreur) || MSG_CONNEXION_REFUSEE };
    ecrireStockage(this.d.session, CLE_JETON, texte(j.token));
    this.tablesServeur = TABLES_VIDES;
    this.revision = -1;
    this.etag = '';
    this.cleAffichage = '';
    const structure = structureRecue(j.structure);
    definirStructureCourante(structure);
    this.changer({ jeton: texte(j.token), compte, structure, enLigne: true, messageSortie: '' });
    this.installerResolveur();
    this.afficher(true);
    await this.synchroniser();
    return { ok: true, message: '' };
  }

  // ---- Snapshot and polling ----------------------------------------------------------------

  /** Reads the snapshot (unchanged when the server answers 304 to the last validator). */
  async rafraichir(): Promise<void> {
    const jeton = this.etatCourant.jeton;
    if (!jeton) return;
    const entetes: Record<string, string> = {};
    if (this.etag && this.tablesServeur !== TABLES_VIDES) entetes['If-None-Match'] = this.etag;
    const r = await requete(this.d.recuperer, 'GET', '/api/wifi/snapshot', { jeton, entetes });
    if (this.etatCourant.jeton !== jeton) return;
    if (r.horsLigne) {
      if (this.etatCourant.enLigne) this.changer({ enLigne: false });
      return;
    }
    if (r.statut === 401 || r.statut === 403) {
      this.fermerSession(texte(r.json.erreur) || MSG_SESSION_TERMINEE);
      return;
    }
    if (r.statut === 304) {
      if (!this.etatCourant.enLigne) this.changer({ enLigne: true });
      this.afficher();
      return;
    }
    if (r.json.ok !== true) {
      if (this.etatCourant.enLigne) this.changer({ enLigne: false });
      return;
    }
    this.prendreInstantane(r.json, r.etag);
  }

  /** The 4-second poll: this account's queue is sent when it holds anything, else the snapshot is read. */
  async synchroniser(): Promise<void> {
    if (!this.etatCourant.jeton || !this.etatCourant.compte) return;
    if (this.mesOperations().length > 0) await this.rejouerFile();
    else await this.rafraichir();
  }

  // ---- Changes -----------------------------------------------------------------------------

  private operation(m: DemandeMutation): OperationMutation {
    const record = m.record ? ({ ...m.record } as Objet) : undefined;
    const op: OperationMutation = {
      op_uuid: texte(record?.op_uuid) || this.d.uuid(),
      type: m.type,
      table: m.table,
      cree_le: new Date(this.d.maintenant()).toISOString(),
    };
    if (record) op.record = record;
    const id = m.id ?? texte(record?.id);
    if (id) op.id = id;
    if (typeof m.base_version === 'number') op.base_version = m.base_version;
    return op;
  }

  private mettreEnFile(op: OperationMutation): boolean {
    const compte = this.etatCourant.compte;
    if (!compte) return false;
    const ok = ajouterOperation(this.d.local, { ...op, auteur: compte.id, auteur_identifiant: compte.identifiant });
    this.afficher();
    return ok;
  }

  /** A change from a module screen: sent at once, or queued when the main device is out of reach. */
  async mutation(m: DemandeMutation): Promise<ResultatMutationCollaborateur> {
    const jeton = this.etatCourant.jeton;
    if (!jeton || !this.etatCourant.compte) return { ok: false, message: MSG_SESSION_INACTIVE };
    const op = this.operation(m);
    const record = op.record as Fiche | undefined;
    // Changes already waiting go first, so that the main device gets this account's changes in order.
    if (this.mesOperations().length > 0) {
      await this.rejouerFile();
      if (this.mesOperations().length > 0) {
        if (!this.mettreEnFile(op)) return { ok: false, message: MSG_FILE_IMPOSSIBLE };
        return { ok: true, horsLigne: true, record, message: MSG_HORS_LIGNE };
      }
    }
    const r = await envoyerMutation(this.d.recuperer, jeton, op);
    switch (r.sorte) {
      case 'revoquee': {
        const message = r.erreur || MSG_SESSION_REVOQUEE;
        this.fermerSession(message);
        return { ok: false, message };
      }
      case 'horsLigne':
        this.changer({ enLigne: false });
        if (!this.mettreEnFile(op)) return { ok: false, message: MSG_FILE_IMPOSSIBLE };
        return { ok: true, horsLigne: true, record, message: MSG_HORS_LIGNE };
      case 'occupee':
        if (!this.mettreEnFile(op)) return { ok: false, message: r.erreur || MSG_FILE_IMPOSSIBLE };
        return { ok: true, horsLigne: true, record, message: MSG_OCCUPE };
      case 'conflit':
        if (r.current && record) this.signalerConflit(op.table, record, r.current as Fiche);
        return { ok: false, conflit: true, message: MSG_CONFLIT };
      case 'acceptee': {
        this.changer({ enLigne: true });
        await this.rafraichir();
        const recu = r.json.record;
        return { ok: true, record: estObjet(recu) ? (recu as Fiche) : record };
      }
      case 'refusee':
        return { ok: false, message: r.erreur || MSG_ACTION_REFUSEE };
    }
  }

  private signalerConflit(table: string, local: Fiche, distant: Fiche): void {
    ajouterConflits([this.entreeConflit(table, local, distant)]);
  }

  private entreeConflit(table: string, local: Fiche, distant: Fiche): EntreeConflit {
    return { table, id: texte(local.id) || texte(distant.id), local, distant, source: 'wifi' };
  }

  /** Sends this account's queued operations in order (one replay at a time). */
  rejouerFile(): Promise<void> {
    if (!this.rejeuEnCours) {
      this.rejeuEnCours = this.rejouer().finally(() => {
        this.rejeuEnCours = null;
      });
    }
    return this.rejeuEnCours;
  }

  private async rejouer(): Promise<void> {
    const jeton = this.etatCourant.jeton;
    const compte = this.etatCourant.compte;
    if (!jeton || !compte) return;
    const ops = operationsDe(lireFile(this.d.local), compte.id);
    const traitees = new Set<string>();
    const conflits: EntreeConflit[] = [];
    let arret: ReponseMutation['sorte'] | null = null;
    for (const op of ops) {
      const r = await envoyerMutation(this.d.recuperer, jeton, op);
      if (r.sorte === 'revoquee' || r.sorte === 'horsLigne' || r.sorte === 'occupee') {
        arret = r.sorte;
        if (r.sorte === 'revoquee') {
          retirerOperations(this.d.local, (o) => traitees.has(o.op_uuid));
          this.fermerSession(r.erreur || MSG_REVOQUE_REJEU);
          ajouterConflits(conflits);
          return;
        }
        break;
      }
      if (r.sorte === 'conflit' && r.current && op.record) conflits.push(this.entreeConflit(op.table, op.record as Fiche, r.current as Fiche));
      traitees.add(op.op_uuid);
    }
    retirerOperations(this.d.local, (o) => o.auteur === compte.id && traitees.has(o.op_uuid));
    ajouterConflits(conflits);
    if (arret === 'horsLigne') {
      this.changer({ enLigne: false });
      this.afficher();
      return;
    }
    await this.rafraichir();
    this.afficher();
  }

  // ---- Conflicts ---------------------------------------------------------------------------

  /**
   * Settles a `wifi` conflict: "local" sends the local record over the server's version (force),
   * either choice drops this account's queued upserts of that record and reads the snapshot.
   * Rejects with a French message when the main device did not take the record.
   */
  async resoudreConflit(c: EntreeConflit, choix: ChoixConflit): Promise<void> {
    const jeton = this.etatCourant.jeton;
    const compte = this.etatCourant.compte;
    if (!jeton || !compte) throw new Error(MSG_SESSION_INACTIVE);
    if (choix === 'local') {
      const base = c.distant.version_enregistrement;
      const op: OperationMutation = {
        op_uuid: this.d.uuid(),
        type: 'upsert',
        table: c.table,
        record: { ...c.local, id: c.id } as Objet,
        id: c.id,
        cree_le: new Date(this.d.maintenant()).toISOString(),
      };
      if (typeof base === 'number') op.base_version = base;
      const r = await envoyerMutation(this.d.recuperer, jeton, op, true);
      if (r.sorte === 'revoquee') {
        this.fermerSession(r.erreur || MSG_SESSION_REVOQUEE);
        throw new Error(r.erreur || MSG_SESSION_REVOQUEE);
      }
      if (r.sorte === 'horsLigne') {
        this.changer({ enLigne: false });
        throw new Error(MSG_RESEAU_INACCESSIBLE);
      }
      if (r.sorte !== 'acceptee') throw new Error(r.erreur || MSG_ACTION_REFUSEE);
    }
    retirerOperations(this.d.local, (o) => o.auteur === compte.id && o.type === 'upsert' && o.table === c.table && texte(o.record?.id) === c.id);
    await this.rafraichir();
    this.afficher();
  }

  // ---- Sign-out ----------------------------------------------------------------------------

  /** Explicit sign-out or inactivity: the token is forgotten, then the server told (failures ignored). */
  async deconnexion(message: string = MSG_DECONNEXION): Promise<void> {
    const jeton = this.etatCourant.jeton ?? lireStockage(this.d.session, CLE_JETON);
    this.fermerSession(message);
    if (jeton) await requete(this.d.recuperer, 'POST', '/api/wifi/logout', { jeton, delaiMs: 5000 });
  }
}

export const MSG_REVOQUE_REJEU = 'Session révoquée ou expirée.';

function stockageNavigateur(nom: 'localStorage' | 'sessionStorage'): Stockage | null {
  try {
    return typeof window === 'undefined' ? null : window[nom];
  } catch {
    return null;
  }
}

/** The client of this page, with the browser's network, storage, clock and hashing. */
export function creerClientNavigateur(): ClientCollaborateur {
  return new ClientCollaborateur({
    recuperer: (adresse, init) => fetch(adresse, init),
    local: stockageNavigateur('localStorage'),
    session: stockageNavigateur('sessionStorage'),
    maintenant: () => Date.now(),
    uuid: nouvelUuid,
    hacher: (secret, sel) => hacherSecret(secret, sel),
    nouveauSel: () => genererSelHex(16),
    libelleAppareil: () => libelleAppareil(),
  });
}
