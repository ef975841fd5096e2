// The collaborator's offline queue: changes made while the main device could not be reached,
// kept in the browser's local storage (it survives closing the browser). Every operation
// carries the account that made it, and is sent again only in that account's session: a
// browser shared by several collaborators never sends one's change under another's name.
import type { Fiche } from '../modules/modele';
import { texte, type OperationMutation } from './reseau';

export const CLE_FILE_HORS_LIGNE = 'talmek-wifi-offline-queue';

export interface OperationEnAttente extends OperationMutation {
  /** `id` of the account that made the change. */
  auteur: string;
  /** Its identifier, for the login screen. */
  auteur_identifiant: string;
}

/** Storage as the queue uses it (the browser's local storage, or a stand-in in tests). */
export type Stockage = Pick<Storage, 'getItem' | 'setItem' | 'removeItem'>;

function estOperation(v: unknown): v is OperationEnAttente {
  if (typeof v !== 'object' || v === null || Array.isArray(v)) return false;
  const o = v as Record<string, unknown>;
  return (
    typeof o.op_uuid === 'string' &&
    o.op_uuid !== '' &&
    (o.type === 'upsert' || o.type === 'delete') &&
    typeof o.table === 'string' &&
    typeof o.auteur === 'string'
  );
}

/**
 * The queue as stored; a missing, unreadable or non-array value reads as empty. Elements that are
 * not attributed operations are kept in storage but never sent (see `ecrireFile`).
 */
export function lireFile(stockage: Stockage | null): OperationEnAttente[] {
  return lireBrut(stockage).filter(estOperation);
}

function lireBrut(stockage: Stockage | null): unknown[] {
  if (!stockage) return [];
  try {
    const v: unknown = JSON.parse(stockage.getItem(CLE_FILE_HORS_LIGNE) ?? '[]');
    return Array.isArray(v) ? v : [];
  } catch {
    return [];
  }
}

/** Writes the queue (unreadable elements already there are kept); false when storage refuses. */
function ecrireFile(stockage: Stockage | null, ops: readonly OperationEnAttente[]): boolean {
  if (!stockage) return false;
  const illisibles = lireBrut(stockage).filter((v) => !estOperation(v));
  const tout = [...illisibles, ...ops];
  try {
    if (tout.length === 0) stockage.removeItem(CLE_FILE_HORS_LIGNE);
    else stockage.setItem(CLE_FILE_HORS_LIGNE, JSON.stringify(tout));
    return true;
  } catch {
    return false;
  }
}

/** Appends an operation, first removing any with the same `op_uuid`; false when it could not be stored. */
export function ajouterOperation(stockage: Stockage | null, op: OperationEnAttente): boolean {
  const file = lireFile(stockage).filter((o) => o.op_uuid !== op.op_uuid);
  return ecrireFile(stockage, [...file, op]);
}

/** Removes the operations `retirer` picks (read afresh, so that changes queued meanwhile stay). */
export function retirerOperations(stockage: Stockage | null, retirer: (op: OperationEnAttente) => boolean): void {
  const file = lireFile(stockage);
  const reste = file.filter((o) => !retirer(o));
  if (reste.length !== file.length) ecrireFile(stockage, reste);
}

/** The operations of one account, in queue order. */
export function operationsDe(file: readonly OperationEnAttente[], auteur: string): OperationEnAttente[] {
  return file.filter((o) => o.auteur === auteur);
}

/** Identifiers with waiting operations and their counts, in queue order; `sauf` left out. */
export function auteursEnAttente(file: readonly OperationEnAttente[], sauf = ''): { identifiant: string; nombre: number }[] {
  const comptes = new Map<string, { identifiant: string; nombre: number }>();
  for (const o of file) {
    if (o.auteur === sauf) continue;
    const c = comptes.get(o.auteur) ?? { identifiant: texte(o.auteur_identifiant) || '?', nombre: 0 };
    c.nombre++;
    comptes.set(o.auteur, c);
  }
  return [...comptes.values()];
}

/**
 * The tables shown: a copy of the server's rows with the operations laid over them in queue
 * order ("upsert" replaces the row with the record's id, or puts the record first; "delete"
 * removes the rows with its id).
 */
export function superposer(serveur: Readonly<Record<string, Fiche[]>>, ops: readonly OperationEnAttente[]): Record<string, Fiche[]> {
  const tables: Record<string, Fiche[]> = { ...serveur };
  for (const op of ops) {
    const lignes = tables[op.table];
    if (!lignes) continue;
    if (op.type === 'upsert' && op.record) {
      const record = op.record as Fiche;
      const id = texte(record.id);
      const i = lignes.findIndex((r) => texte(r.id) === id);
      tables[op.table] = i >= 0 ? lignes.map((r, j) => (j === i ? record : r)) : [record, ...lignes];
    } else if (op.type === 'delete') {
      tables[op.table] = lignes.filter((r) => texte(r.id) !== op.id);
    }
  }
  return tables;
}
