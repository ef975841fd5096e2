// Verification of the audit journal's chain, shared by the page and the workers that read the
// journal off the page's thread: nothing here depends on the page or on the shared store handle.
import { tacheSuivante } from '../commun/ceder';
import { parcourirStore, requete, type PlageCles } from './requetes';
import { sha256Hex } from './sha256';

export interface EntreeJournal {
  id: string;
  horodatage: string;
  utilisateur: string;
  action: string;
  cible: string;
  details: string;
  hash_precedent: string;
  hash_courant: string;
}

export interface ResultatVerification {
  intact: boolean;
  total: number;
  anomalieIndex?: number;
}

/** Progress of a verification: entries checked, entries in all. */
export type SuiviVerification = (faites: number, total: number) => void;

export const EMPREINTE_INITIALE = '0'.repeat(64);

/** Chain text: the six chained fields joined by "|", unescaped. */
export function texteChaine(e: Omit<EntreeJournal, 'id' | 'hash_courant'>): string {
  return [e.hash_precedent, e.horodatage, e.utilisateur, e.action, e.cible, e.details].join('|');
}

/** What a verification keeps of an entry once its own digest is checked. */
export interface Maillon {
  id: unknown;
  horodatage: unknown;
  hash_precedent: string;
  hash_courant: string;
  /** The entry's digest matches its fields. */
  juste: boolean;
}

/** The entry's links, its own digest checked through the allocation-free implementation. */
export function maillonDe(e: EntreeJournal): Maillon {
  return {
    id: e.id,
    horodatage: e.horodatage,
    hash_precedent: e.hash_precedent,
    hash_courant: e.hash_courant,
    juste: sha256Hex(texteChaine(e)) === e.hash_courant,
  };
}

/** Chain steps followed between two turns of the thread. */
const PAS_PAR_TRANCHE = 50_000;

/** The index order: instant, then id (both compared as code units). */
function ordreJournal(a: Maillon, b: Maillon): number {
  const x = a.horodatage as string;
  const y = b.horodatage as string;
  if (x !== y) return x < y ? -1 : 1;
  return (a.id as string) < (b.id as string) ? -1 : (a.id as string) > (b.id as string) ? 1 : 0;
}

/**
 * Checks entries in instant order (ties in id order). Older entries may share an instant: their
 * order is the chain's, not the ids'. The first entry that does not follow the expected digest,
 * or whose own digest does not match its fields, is the anomaly.
 */
function premiereAnomalie(maillons: Maillon[]): number | undefined {
  const n = maillons.length;
  let attendu = EMPREINTE_INITIALE;
  for (let i = 0; i < n; i++) {
    let e = maillons[i]!;
    if (e.hash_precedent !== attendu) {
      for (let j = i + 1; j < n && maillons[j]!.horodatage === e.horodatage; j++) {
        if (maillons[j]!.hash_precedent === attendu) {
          maillons[i] = maillons[j]!;
          maillons[j] = e;
          e = maillons[i]!;
          break;
        }
      }
      if (e.hash_precedent !== attendu) return i;
    }
    if (!e.juste) return i;
    attendu = e.hash_courant;
  }
  return undefined;
}

/**
 * The links of a journal, gathered batch by batch. Each entry is kept by the digest it follows
 * while no entry is wrong and no two follow the same digest; with `garder`, every link is also
 * kept in reading order for the full pass.
 */
export class Chaine {
  readonly maillons: Maillon[] = [];
  private suivants: Map<string, Maillon> | null = new Map();
  private instantsTexte = true;
  private compte = 0;

  constructor(private readonly garder: boolean) {}

  get total(): number {
    return this.compte;
  }

  /** False once an instant is not a text: the engine's index order then decides. */
  get ordreTexte(): boolean {
    return this.instantsTexte;
  }

  ajouter(lot: readonly Maillon[]): void {
    for (const m of lot) {
      if (typeof m.horodatage !== 'string') this.instantsTexte = false;
      if (this.suivants) {
        if (!m.juste || this.suivants.has(m.hash_precedent)) this.suivants = null;
        else this.suivants.set(m.hash_precedent, m);
      }
      if (this.garder) this.maillons.push(m);
    }
    this.compte += lot.length;
  }

  /** Links sent by another thread (`liensDe`): `n` entries, null when the walk cannot succeed. */
  ajouterLiens(n: number, liens: readonly string[] | null): void {
    if (!liens) {
      this.suivants = null;
      this.compte += n;
      return;
    }
    const lot: Maillon[] = [];
    for (let i = 0; i < liens.length; i += 3) {
      lot.push({ id: undefined, hash_precedent: liens[i]!, hash_courant: liens[i + 1]!, horodatage: liens[i + 2]!, juste: true });
    }
    this.ajouter(lot);
  }

  /**
   * Follows the chain from its start, each entry found by the digest it follows. True when the
   * walk passes through every entry, each at or after the previous one's instant: the entries in
   * instant order then chain exactly as the full pass requires, and need no sort. Used once.
   */
  async suivie(): Promise<boolean> {
    const suivants = this.suivants;
    if (!this.instantsTexte || !suivants) return false;
    this.suivants = null;
    let attendu = EMPREINTE_INITIALE;
    let instant = '';
    for (let i = 0; i < this.compte; i++) {
      const e = suivants.get(attendu);
      if (!e || (e.horodatage as string) < instant) return false;
      // Taken out once followed, so that a loop is never walked twice.
      suivants.delete(attendu);
      instant = e.horodatage as string;
      attendu = e.hash_courant;
      if (i % PAS_PAR_TRANCHE === PAS_PAR_TRANCHE - 1) await tacheSuivante();
    }
    return true;
  }

  /**
   * The verdict over the kept links: the walk, else the sort by instant and the full pass; `suivi`
   * is then told (total, total).
   */
  async resultat(suivi?: SuiviVerification): Promise<ResultatVerification> {
    const n = this.compte;
    let anomalie: number | undefined;
    if (!(await this.suivie())) anomalie = premiereAnomalie(this.instantsTexte ? this.maillons.sort(ordreJournal) : this.maillons);
    suivi?.(n, n);
    return anomalie === undefined ? { intact: true, total: n } : { intact: false, total: n, anomalieIndex: anomalie };
  }
}

/**
 * What the walk needs of a batch, as a flat list of texts (followed digest, own digest, instant
 * of each entry), much cheaper to send to another thread than the links; null when an entry is
 * wrong or its instant is not a text, which the walk cannot pass.
 */
export function liensDe(lot: readonly Maillon[]): string[] | null {
  const liens: string[] = [];
  for (const m of lot) {
    if (!m.juste || typeof m.horodatage !== 'string') return null;
    liens.push(m.hash_precedent, m.hash_courant, m.horodatage);
  }
  return liens;
}

/** One call of `suivi` for `faites` entries read of a table that counted `total`. */
function annoncer(suivi: SuiviVerification | undefined, faites: number, total: number): void {
  suivi?.(Math.min(faites, total), Math.max(faites, total));
}

/**
 * Reads the journal's links within `plage`, in key order, `taille` entries per request (each
 * batch asked for before the previous one is checked), handing each batch's links to `recevoir`.
 * Runs inside the transaction of `store`.
 */
export function lireMaillons(
  store: IDBObjectStore,
  taille: number,
  recevoir: (lot: Maillon[]) => void,
  plage: PlageCles = {},
): Promise<void> {
  return parcourirStore<EntreeJournal>(store, taille, (lot) => recevoir(lot.map(maillonDe)), plage);
}

/**
 * Reads the whole journal inside the transaction of `store`, telling `suivi` after each batch;
 * entries whose instant is not a text are put in the engine's index order. Conclude with
 * `Chaine.resultat` once the transaction is left.
 */
export async function lireJournalEntier(store: IDBObjectStore, taille: number, suivi?: SuiviVerification): Promise<Chaine> {
  // Asked first, the count answers before the first batch.
  let total: number | undefined;
  const compte = requete(store.count()).then((t) => (total = t));
  compte.catch(() => undefined);
  const chaine = new Chaine(true);
  await lireMaillons(store, taille, (lot) => {
    chaine.ajouter(lot);
    annoncer(suivi, chaine.total, total ?? chaine.total);
  });
  await compte;
  if (!chaine.ordreTexte) {
    const rang = new Map<unknown, number>();
    ((await requete(store.index('horodatage').getAllKeys())) as unknown[]).forEach((id, i) => rang.set(id, i));
    // Entries the index leaves out (no valid instant) come last.
    const hors = chaine.total;
    chaine.maillons.sort((a, b) => (rang.get(a.id) ?? hors) - (rang.get(b.id) ?? hors));
  }
  return chaine;
}

/** Reads some links of the journal into `chaine`, calling `lu` after each batch. */
export type LecturePartielle = (chaine: Chaine, lu: () => void) => Promise<void>;

/**
 * Verification over parts of the journal read in separate transactions (key ranges read side by
 * side). Separate transactions are not one snapshot: an entry appended meanwhile may be seen
 * without the one it follows. Only a chain walked through every link is taken as it is; anything
 * else is decided by `confirmer`, a verification in one transaction, whose figures are reported.
 */
export async function verifierParParties(
  parties: readonly LecturePartielle[],
  total: Promise<number>,
  confirmer: () => Promise<ResultatVerification>,
  suivi?: SuiviVerification,
): Promise<ResultatVerification> {
  const chaine = new Chaine(false);
  let compte: number | undefined;
  total.then(
    (t) => (compte = t),
    () => undefined,
  );
  await Promise.all(
    // Nothing is told before the count has answered.
    parties.map((lire) => lire(chaine, () => compte !== undefined && annoncer(suivi, chaine.total, compte))),
  );
  await total;
  if (!(await chaine.suivie())) return confirmer();
  const n = chaine.total;
  suivi?.(n, n);
  return { intact: true, total: n };
}
