// Record counts per module: every record except training records (examples included).
import { MODULES } from '../../modules';
import type { DefinitionModule } from '../../modules/modele';
import { lireTable } from '../../store';

export async function compterFiches(modules: readonly DefinitionModule[] = MODULES): Promise<Record<string, number>> {
  const comptes = await Promise.all(
    modules.map(async (m) => {
      const fiches = await lireTable<{ est_formation?: unknown }>(m.table);
      let n = 0;
      for (const f of fiches) if (f.est_formation !== true) n++;
      return [m.id, n] as const;
    }),
  );
  return Object.fromEntries(comptes);
}
