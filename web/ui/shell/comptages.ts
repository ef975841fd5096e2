// Record counts per module: every record except training records (examples included).
import { MODULES } from '../../modules';
import type { DefinitionModule } from '../../modules/modele';
import { compterTable, magasin } from '../../store';

/**
 * Exact counts, training records left out: counted on the page's copy of each table, read in
 * short batches (one table at a time) the first time, which also readies the modules' lists.
 */
export async function compterFiches(modules: readonly DefinitionModule[] = MODULES): Promise<Record<string, number>> {
  const comptes: Record<string, number> = {};
  for (const m of modules) comptes[m.id] = await compterTable(m.table, (f) => f.est_formation !== true);
  return comptes;
}

/**
 * Counts of stored records without reading them (training records included), for the first
 * display at start-up; the exact counts follow right after. Identical when no training record
 * exists.
 */
export async function compterFichesRapide(modules: readonly DefinitionModule[] = MODULES): Promise<Record<string, number>> {
  const { db } = await magasin();
  if (modules.length === 0) return {};
  const tx = db.transaction(
    modules.map((m) => m.table),
    'readonly',
  );
  const comptes = await Promise.all(
    modules.map(
      (m) =>
        new Promise<readonly [string, number]>((ok, echec) => {
          const r = tx.objectStore(m.table).count();
          r.onsuccess = () => ok([m.id, r.result] as const);
          r.onerror = () => echec(r.error);
        }),
    ),
  );
  return Object.fromEntries(comptes);
}
