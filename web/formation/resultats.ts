// Training results in the `formation` table, and the count of training records per module.
import type { DefinitionModule, Fiche } from '../modules/modele';
import { ecrireEnregistrements, lireEnregistrement, lireTable } from '../store';
import { evaluer, idResultat, noteValide, type Evaluation, type Reponses, type ResultatFormation } from './notation';

export const TABLE_FORMATION = 'formation';

/** A learner's result in one module as the screen uses it: a non-numeric note counts as none. */
export interface ResultatModule {
  ligne: Partial<ResultatFormation>;
  note: number | null;
}

/** The learner's results by module id (rows of other learners left out). */
export async function lireResultats(apprenant: string): Promise<Record<string, ResultatModule>> {
  const lignes = await lireTable<Partial<ResultatFormation>>(TABLE_FORMATION);
  const parModule: Record<string, ResultatModule> = {};
  for (const l of lignes) {
    if (!l || l.apprenant_id !== apprenant || typeof l.module_id !== 'string') continue;
    parModule[l.module_id] = { ligne: l, note: noteValide(l.note) };
  }
  return parModule;
}

/**
 * Marks an attempt and stores the row when the quiz is complete. The stored row is read again
 * first, so the best mark, the reference and the dates always come from what is stored.
 */
export async function enregistrerEvaluation(
  module: DefinitionModule,
  apprenant: string,
  reponses: Reponses,
  maintenant: Date = new Date(),
): Promise<Evaluation> {
  const stockee = await lireEnregistrement<Partial<ResultatFormation>>(TABLE_FORMATION, idResultat(apprenant, module.id));
  const r = evaluer(module, apprenant, reponses, stockee, maintenant);
  if (r.ok) await ecrireEnregistrements(TABLE_FORMATION, [r.ligne]);
  return r;
}

/** Training records per module id, whoever created them. */
export async function compterFichesFormation(modules: readonly DefinitionModule[]): Promise<Record<string, number>> {
  const comptes: Record<string, number> = {};
  for (const m of modules) {
    const fiches = await lireTable<Fiche>(m.table).catch(() => [] as Fiche[]);
    comptes[m.id] = fiches.filter((f) => f.est_formation === true).length;
  }
  return comptes;
}
