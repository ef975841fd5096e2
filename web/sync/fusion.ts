// Merge of one table of a synchronisation package into the local records.
import type { Fiche } from '../modules/modele';
import { versionDe, type DecisionFusion } from '../store';
import { memeContenu, type EntreeConflit } from './conflits';

/**
 * For each incoming record, in package order, against the local record with the same `id`:
 * none → added; a higher incoming version → replaces; the same version with other content
 * (`modifie_le` and `op_uuid` aside) → conflict; otherwise (lower version, or same content)
 * ignored. A lower incoming version never raises a conflict.
 */
export function fusionnerTable(
  locaux: readonly Record<string, unknown>[],
  entrants: readonly Record<string, unknown>[],
  table: string,
): DecisionFusion<EntreeConflit> {
  const parId = new Map<string, Record<string, unknown>>();
  for (const l of locaux) parId.set(String(l.id), l);
  const d: DecisionFusion<EntreeConflit> = { ajoutes: [], remplaces: [], conflits: [] };
  for (const e of entrants) {
    const id = String(e.id);
    const l = parId.get(id);
    if (!l) {
      d.ajoutes.push(e);
      parId.set(id, e);
      continue;
    }
    const ve = versionDe(e);
    const vl = versionDe(l);
    if (ve > vl) {
      d.remplaces.push(e);
      parId.set(id, e);
    } else if (ve === vl && !memeContenu(l as Fiche, e as Fiche)) {
      d.conflits.push({ table, id, local: l as Fiche, distant: e as Fiche, source: 'paquet' });
    }
  }
  return d;
}
