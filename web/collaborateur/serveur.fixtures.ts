// Test stand-ins for the collaborator client: a small in-memory team server answering the routes
// the client uses (enough of their rules to exercise the client), memory storages, and the
// client wired to them with a readable fake hash.
import { ClientCollaborateur } from './client';
import type { Stockage } from './file';
import type { Recuperer } from './reseau';

type Objet = Record<string, any>;

export class StockageEssai implements Stockage {
  readonly valeurs = new Map<string, string>();
  getItem(cle: string): string | null {
    return this.valeurs.get(cle) ?? null;
  }
  setItem(cle: string, valeur: string): void {
    this.valeurs.set(cle, valeur);
  }
  removeItem(cle: string): void {
    this.valeurs.delete(cle);
  }
}

/** The fake hash of the tests: readable, so that a body shows which secret and salt it came from. */
export const hacherEssai = async (secret: string, sel: string) => `h(${secret},${sel})`;

export interface CompteServeurEssai {
  id: string;
  identifiant: string;
  nom_complet: string;
  role: string;
  actif: boolean;
  sel_hex: string;
  pin_hash_hex: string;
  mot_de_passe_hash_hex: string;
  premier_acces: boolean;
}

export function compteServeurEssai(identifiant: string, role: string, pin: string, mdp: string, premier = false): CompteServeurEssai {
  const sel = 'sel-' + identifiant;
  return {
    id: 'id-' + identifiant,
    identifiant,
    nom_complet: identifiant.toUpperCase(),
    role,
    actif: true,
    sel_hex: sel,
    pin_hash_hex: `h(${pin},${sel})`,
    mot_de_passe_hash_hex: `h(${mdp},${sel})`,
    premier_acces: premier,
  };
}

/** One request as the server saw it. */
export interface RequeteVue {
  methode: string;
  chemin: string;
  corps: Objet | null;
  jeton: string;
  entetes: Record<string, string>;
}

export class ServeurEssai {
  comptes: CompteServeurEssai[] = [];
  invitations: Objet[] = [];
  tables: Record<string, Objet[]> = {};
  structure: Objet = { nomOrganisme: 'Taxi Plus', paysCode: 'CG' };
  revision = 1;
  /** Accepted changes: op_uuid, type, table, id, who sent them. */
  recues: { op_uuid: string; type: string; table: string; id: string; utilisateur: string; force: boolean; base_version?: number }[] = [];
  requetes: RequeteVue[] = [];
  sessions = new Map<string, { compte: string; revoquee: boolean }>();
  /** While true every request fails as if the network were down. */
  horsLigne = false;
  /** Requests to /api/wifi/mutate answered before the network drops (null: never drops). */
  coupureApres: number | null = null;
  /** Whether the snapshot route sends an ETag and honours If-None-Match. */
  avecEtag = true;
  private mutationsVues = 0;
  private appliquees = new Set<string>();
  private compteurJeton = 0;

  private reponse(statut: number, corps: Objet | null, entetes: Record<string, string> = {}): Response {
    return new Response(corps === null ? null : JSON.stringify(corps), {
      status: statut,
      headers: { 'Content-Type': 'application/json', ...entetes },
    });
  }

  private refus(statut: number, erreur: string, en_plus: Objet = {}): Response {
    return this.reponse(statut, { ok: false, erreur, ...en_plus });
  }

  private compteDeSession(jeton: string): CompteServeurEssai | Response {
    const s = this.sessions.get(jeton);
    if (!jeton || !s) return this.refus(401, 'Session inconnue ou expirée.');
    if (s.revoquee) return this.refus(401, 'Session révoquée par le Propriétaire.');
    const c = this.comptes.find((x) => x.id === s.compte);
    if (!c) return this.refus(401, 'Compte collaborateur introuvable.');
    if (!c.actif) return this.refus(401, 'Ce compte a été révoqué par le Propriétaire.');
    return c;
  }

  private sansSecrets(c: CompteServeurEssai): Objet {
    return { ...c, sel_hex: '', pin_hash_hex: '', mot_de_passe_hash_hex: '' };
  }

  etag(): string {
    return `"r${this.revision}"`;
  }

  /** The fetch the client uses. */
  readonly recuperer: Recuperer = async (adresse, init) => {
    const entetes: Record<string, string> = {};
    for (const [k, v] of Object.entries((init.headers ?? {}) as Record<string, string>)) entetes[k.toLowerCase()] = v;
    const jeton = (entetes.authorization ?? '').replace(/^Bearer /, '');
    const corps = typeof init.body === 'string' ? (JSON.parse(init.body) as Objet) : null;
    const [chemin, requeteTexte = ''] = adresse.split('?');
    this.requetes.push({ methode: init.method ?? 'GET', chemin: chemin!, corps, jeton, entetes });
    if (this.horsLigne) throw new TypeError('Failed to fetch');
    if (chemin === '/api/wifi/mutate') {
      this.mutationsVues++;
      if (this.coupureApres !== null && this.mutationsVues > this.coupureApres) {
        this.horsLigne = true;
        throw new TypeError('Failed to fetch');
      }
    }
    switch (chemin) {
      case '/api/wifi/rejoindre': {
        const inv = this.invitations.find((i) => i.code === String(corps?.code ?? '').trim());
        if (!inv) return this.refus(404, "Code d'invitation introuvable sur l'appareil maître.");
        if (inv.statut === 'consommee') return this.refus(400, 'Cette invitation a déjà été utilisée.');
        const c = this.comptes.find((x) => x.id === inv.collaborateur_id)!;
        inv.statut = 'reservee';
        return this.reponse(200, {
          ok: true,
          identifiant: c.identifiant,
          nom_complet: c.nom_complet,
          role: c.role,
          premier_acces: c.premier_acces,
          a_mot_de_passe: c.mot_de_passe_hash_hex !== '',
          sel_hex: c.sel_hex,
        });
      }
      case '/api/wifi/salt': {
        const ident = decodeURIComponent(new URLSearchParams(requeteTexte).get('identifiant') ?? '').trim().toLowerCase();
        const c = this.comptes.find((x) => x.identifiant === ident);
        if (!c) return this.refus(404, "Identifiant collaborateur introuvable sur l'appareil maître.");
        return this.reponse(200, { ok: true, sel_hex: c.sel_hex, a_mot_de_passe: c.mot_de_passe_hash_hex !== '', premier_acces: c.premier_acces });
      }
      case '/api/wifi/login': {
        const c = this.comptes.find((x) => x.identifiant === String(corps?.identifiant ?? '').trim().toLowerCase());
        if (!c) return this.refus(401, "Identifiant introuvable sur l'appareil maître.");
        if (corps?.pin_hash_hex !== c.pin_hash_hex) return this.refus(401, 'Code PIN incorrect.');
        if (c.mot_de_passe_hash_hex && corps?.mot_de_passe_hash_hex !== c.mot_de_passe_hash_hex) return this.refus(401, 'Mot de passe incorrect.');
        if (c.premier_acces) {
          if (!corps?.nouveau_sel_hex || !corps.nouveau_pin_hash_hex || !corps.nouveau_mdp_hash_hex) {
            return this.refus(400, 'Premier accès : vous devez définir votre nouveau mot de passe personnel (6+ caractères) et votre nouveau PIN à 6 chiffres.');
          }
          c.sel_hex = corps.nouveau_sel_hex;
          c.pin_hash_hex = corps.nouveau_pin_hash_hex;
          c.mot_de_passe_hash_hex = corps.nouveau_mdp_hash_hex;
          c.premier_acces = false;
        }
        if (corps?.code_invite) for (const i of this.invitations) if (i.code === corps.code_invite) i.statut = 'consommee';
        const token = 'jeton-' + ++this.compteurJeton;
        this.sessions.set(token, { compte: c.id, revoquee: false });
        return this.reponse(200, { ok: true, token, compte: this.sansSecrets(c), structure: this.structure, revision: this.revision });
      }
      case '/api/wifi/snapshot': {
        const c = this.compteDeSession(jeton);
        if (c instanceof Response) return c;
        if (this.avecEtag && entetes['if-none-match'] === this.etag()) return this.reponse(304, null, { ETag: this.etag() });
        return this.reponse(
          200,
          { ok: true, revision: this.revision, structure: this.structure, compte: this.sansSecrets(c), tables: this.tables, tombstones: [] },
          this.avecEtag ? { ETag: this.etag() } : {},
        );
      }
      case '/api/wifi/mutate': {
        const c = this.compteDeSession(jeton);
        if (c instanceof Response) return c;
        if (c.role === 'lecteur') return this.refus(403, 'Rôle Lecteur : accès strictement en lecture seule.');
        if (corps?.type === 'delete' && c.role === 'operateur') {
          return this.refus(403, 'Rôle Opérateur : suppression réservée au Gestionnaire ou au Propriétaire.');
        }
        const op = String(corps?.op_uuid ?? '');
        if (this.appliquees.has(op)) return this.reponse(200, { ok: true, idempotent: true, revision: this.revision });
        const lignes = (this.tables[corps!.table] ??= []);
        if (corps!.type === 'upsert') {
          const record = corps!.record as Objet;
          const i = lignes.findIndex((r) => r.id === record.id);
          let version = 1;
          if (i >= 0) {
            const courante = Number(lignes[i]!.version_enregistrement ?? 1);
            const base = corps!.base_version;
            if (corps!.force !== true && typeof base === 'number' && base < courante) {
              return this.refus(409, 'Conflit de version : cette fiche a été modifiée ailleurs.', { conflict: true, current: lignes[i], revision: this.revision });
            }
            version = (typeof base === 'number' && base > courante ? base : courante) + 1;
          }
          const stocke = { ...record, op_uuid: op, version_enregistrement: version };
          if (i >= 0) lignes[i] = stocke;
          else lignes.push(stocke);
          this.noter(corps!, c);
          return this.reponse(200, { ok: true, record: stocke, revision: this.revision });
        }
        this.tables[corps!.table] = lignes.filter((r) => r.id !== corps!.id);
        this.noter(corps!, c);
        return this.reponse(200, { ok: true, revision: this.revision });
      }
      case '/api/wifi/logout': {
        const s = this.sessions.get(jeton);
        if (s) s.revoquee = true;
        return this.reponse(200, { ok: true });
      }
      default:
        return this.refus(404, 'Introuvable');
    }
  };

  private noter(corps: Objet, c: CompteServeurEssai): void {
    this.appliquees.add(corps.op_uuid);
    this.revision++;
    this.recues.push({
      op_uuid: corps.op_uuid,
      type: corps.type,
      table: corps.table,
      id: corps.type === 'upsert' ? corps.record.id : corps.id,
      utilisateur: c.identifiant,
      force: corps.force === true,
      base_version: corps.base_version,
    });
  }
}

/** A client on `serveur` sharing the browser's `local` storage (several clients: one browser, several tabs). */
export function clientEssai(serveur: ServeurEssai, local: StockageEssai = new StockageEssai(), session: StockageEssai = new StockageEssai()) {
  let n = 0;
  const client = new ClientCollaborateur({
    recuperer: serveur.recuperer,
    local,
    session,
    maintenant: () => Date.UTC(2026, 4, 2, 8, 0, 0),
    uuid: () => 'op-' + ++n + '-' + Math.random().toString(16).slice(2, 8),
    hacher: hacherEssai,
    nouveauSel: () => 'nouveau-sel',
    libelleAppareil: () => 'Navigateur essai',
  });
  return { client, local, session };
}
