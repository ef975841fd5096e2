// The collaborator's requests to the main device's team server (same origin as the page): the
// detection of the main device, join, salt, login, snapshot, mutation and logout. Every request
// asks for no caching and gives up after a time limit, which counts as a network failure.

export type Objet = Record<string, unknown>;

/** An HTTP answer with its JSON body (an empty object when the body is not a JSON object). */
export interface ReponseHttp {
  horsLigne?: false;
  statut: number;
  json: Objet;
  etag?: string;
}

/** No answer: the main device could not be reached. */
export interface EchecReseau {
  horsLigne: true;
}

export type Reponse = ReponseHttp | EchecReseau;

export type Recuperer = (adresse: string, init: RequestInit) => Promise<Response>;

export const DELAI_REQUETE_MS = 20_000;

function estObjet(v: unknown): v is Objet {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

export function texte(v: unknown): string {
  return typeof v === 'string' ? v : '';
}

/** One request; never throws: a failure to reach the server or a time-out is `horsLigne`. */
export async function requete(
  recuperer: Recuperer,
  methode: 'GET' | 'POST',
  chemin: string,
  options: { corps?: unknown; jeton?: string; entetes?: Record<string, string>; delaiMs?: number } = {},
): Promise<Reponse> {
  const arret = new AbortController();
  const minuterie = setTimeout(() => arret.abort(), options.delaiMs ?? DELAI_REQUETE_MS);
  try {
    const entetes: Record<string, string> = { Accept: 'application/json', ...(options.entetes ?? {}) };
    if (options.jeton) entetes.Authorization = 'Bearer ' + options.jeton;
    if (options.corps !== undefined) entetes['Content-Type'] = 'application/json';
    const r = await recuperer(chemin, {
      method: methode,
      headers: entetes,
      body: options.corps === undefined ? undefined : JSON.stringify(options.corps),
      cache: 'no-store',
      credentials: 'same-origin',
      signal: arret.signal,
    });
    let json: Objet = {};
    if (r.status !== 304) {
      try {
        const lu: unknown = await r.json();
        if (estObjet(lu)) json = lu;
      } catch {
        // not JSON: an empty object
      }
    }
    const etag = r.headers.get('ETag') ?? undefined;
    return { statut: r.status, json, etag };
  } catch {
    return { horsLigne: true };
  } finally {
    clearTimeout(minuterie);
  }
}

// ---- Detection ---------------------------------------------------------------------------

export interface Detection {
  estSecondaire: boolean;
  app_nom?: string;
  app_version?: string;
  structure_nom?: string;
  revision?: number;
  /** The trimmed `invite` query parameter, possibly empty. */
  inviteParam: string;
}

export interface PageDetection {
  /** The page's address. */
  adresse: string;
  /** The page carries the team server's marker. */
  marquee: boolean;
  /** A desktop host bridge is present. */
  pont: boolean;
}

/** What the page itself tells, without asking the network. */
export function lirePage(adresse: string): { code: string; surChemin: boolean } {
  try {
    const u = new URL(adresse);
    return { code: (u.searchParams.get('invite') ?? '').trim(), surChemin: u.pathname.includes('/rejoindre-equipe') };
  } catch {
    return { code: '', surChemin: false };
  }
}

/** True when the page could be a collaborator's: only then is the main device asked. */
export function detectionNecessaire(page: PageDetection): boolean {
  const { code, surChemin } = lirePage(page.adresse);
  if (page.pont && !surChemin && !code) return false;
  return page.marquee || surChemin || code !== '';
}

/** Whether this page is served by a main device's team server (read once at start-up). */
export async function detecterAppareilMaitre(page: PageDetection, recuperer: Recuperer): Promise<Detection> {
  const { code, surChemin } = lirePage(page.adresse);
  const indice = surChemin || code !== '';
  if (!detectionNecessaire(page)) return { estSecondaire: false, inviteParam: code };
  const arret = new AbortController();
  const minuterie = setTimeout(() => arret.abort(), 8000);
  try {
    const r = await recuperer('/api/wifi/info', { headers: { Accept: 'application/json' }, cache: 'no-store', signal: arret.signal });
    if (!r.ok) return { estSecondaire: indice, inviteParam: code };
    if (!(r.headers.get('Content-Type') ?? '').includes('application/json')) return { estSecondaire: false, inviteParam: code };
    let j: unknown;
    try {
      j = await r.json();
    } catch {
      return { estSecondaire: indice, inviteParam: code };
    }
    if (estObjet(j) && j.mode_principal === true) {
      return {
        estSecondaire: true,
        app_nom: texte(j.app_nom),
        app_version: texte(j.app_version),
        structure_nom: texte(j.structure_nom),
        revision: typeof j.revision === 'number' ? j.revision : 0,
        inviteParam: code,
      };
    }
    return { estSecondaire: indice, inviteParam: code };
  } catch {
    return { estSecondaire: indice, inviteParam: code };
  } finally {
    clearTimeout(minuterie);
  }
}

/** The device label sent at login, from the browser's user-agent text. */
export function libelleAppareil(ua: string = typeof navigator === 'undefined' ? '' : navigator.userAgent): string {
  if (/android/i.test(ua)) return 'Téléphone / Tablette Android';
  if (/iPhone|iPad|iOS/.test(ua)) return 'iPhone / iPad';
  if (ua.includes('Windows')) return 'Ordinateur Windows';
  if (ua.includes('Mac')) return 'Ordinateur Mac';
  return 'Navigateur collaborateur';
}

// ---- Mutations ---------------------------------------------------------------------------

/** A change as the team server takes it. */
export interface OperationMutation {
  op_uuid: string;
  type: 'upsert' | 'delete';
  table: string;
  record?: Objet;
  id?: string;
  base_version?: number;
  cree_le: string;
}

export const MSG_REVOQUE_MUTATION = 'Session révoquée ou expirée.';
export const MSG_REFUS_ROLE = 'Action refusée pour votre rôle.';
export const MSG_CONFLIT_VERSION = 'Conflit de version.';
export const MSG_HORS_LIGNE_MUTATION = 'Hors ligne : opération mise en attente de synchronisation.';

/** The answer to one mutation, as the client acts on it. */
export type ReponseMutation =
  | { sorte: 'acceptee'; json: Objet }
  | { sorte: 'revoquee'; erreur: string }
  | { sorte: 'refusee'; statut: number; erreur: string }
  | { sorte: 'conflit'; current: Objet | null; revision: number; erreur: string }
  | { sorte: 'occupee'; erreur: string }
  | { sorte: 'horsLigne'; erreur: string };

/** Sends one operation (with `force` for a conflict settled in favour of this device). */
export async function envoyerMutation(recuperer: Recuperer, jeton: string, op: OperationMutation, force = false): Promise<ReponseMutation> {
  const corps: Objet = { op_uuid: op.op_uuid, type: op.type, table: op.table, cree_le: op.cree_le };
  if (op.type === 'upsert') corps.record = op.record;
  if (op.id !== undefined) corps.id = op.id;
  if (typeof op.base_version === 'number') corps.base_version = op.base_version;
  if (force) corps.force = true;
  const r = await requete(recuperer, 'POST', '/api/wifi/mutate', { corps, jeton });
  if (r.horsLigne) return { sorte: 'horsLigne', erreur: MSG_HORS_LIGNE_MUTATION };
  const erreur = texte(r.json.erreur);
  if (r.statut === 401) return { sorte: 'revoquee', erreur: erreur || MSG_REVOQUE_MUTATION };
  if (r.statut === 403) return { sorte: 'refusee', statut: 403, erreur: erreur || MSG_REFUS_ROLE };
  if (r.statut === 409) {
    return {
      sorte: 'conflit',
      current: estObjet(r.json.current) ? r.json.current : null,
      revision: typeof r.json.revision === 'number' ? r.json.revision : 0,
      erreur: erreur || MSG_CONFLIT_VERSION,
    };
  }
  // Too many changes waiting on the server: a temporary refusal, sent again later.
  if (r.statut === 429 || r.statut === 503) return { sorte: 'occupee', erreur };
  if (r.statut >= 200 && r.statut < 300 && r.json.ok === true) return { sorte: 'acceptee', json: r.json };
  return { sorte: 'refusee', statut: r.statut, erreur };
}
