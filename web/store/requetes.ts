// IndexedDB requests as promises, and the batch-by-batch read of a store: no dependency beyond
// the engine, so that workers reading the base use them as the page does.

export function requete<T>(r: IDBRequest<T>): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    r.onsuccess = () => resolve(r.result);
    r.onerror = () => reject(r.error);
  });
}

/** A key range: from `bas` (included) up to `haut` (excluded); either end may be open. */
export interface PlageCles {
  bas?: IDBValidKey;
  haut?: IDBValidKey;
}

function plageApres(plage: PlageCles, apres: IDBValidKey | undefined): IDBKeyRange | null {
  const { bas, haut } = plage;
  if (apres !== undefined) return haut === undefined ? IDBKeyRange.lowerBound(apres, true) : IDBKeyRange.bound(apres, haut, true, true);
  if (bas !== undefined) return haut === undefined ? IDBKeyRange.lowerBound(bas) : IDBKeyRange.bound(bas, haut, false, true);
  return haut === undefined ? null : IDBKeyRange.upperBound(haut, true);
}

/**
 * Reads `store` (within `plage`) in key order, batch by batch, handing each batch to `surLot`
 * (synchronous) while the next one is already asked for: the transaction stays busy with its own
 * request, so the thread gets its turn between batches without the transaction ending.
 */
export async function parcourirStore<T = Record<string, unknown>>(
  store: IDBObjectStore,
  taille: number,
  surLot: (lot: T[]) => void,
  plage: PlageCles = {},
): Promise<void> {
  const cle = store.keyPath as string;
  let demande: Promise<T[]> | null = requete(store.getAll(plageApres(plage, undefined), taille)) as Promise<T[]>;
  while (demande) {
    const lot: T[] = await demande;
    demande =
      lot.length === taille
        ? (requete(store.getAll(plageApres(plage, (lot[lot.length - 1] as Record<string, unknown>)[cle] as IDBValidKey), taille)) as Promise<T[]>)
        : null;
    demande?.catch(() => undefined);
    surLot(lot);
  }
}
