// The encrypted content of a backup: compact JSON of the application identifier, the export
// instant, the organisation identity and every module table, written and read in slices.
import { Cedeur } from '../commun/ceder';
import { ErreurFormat, LecteurJson } from '../commun/json-octets';
import { TexteUtf8 } from '../commun/octets';

export interface ContenuSauvegarde {
  application?: unknown;
  exporte_le?: unknown;
  /** The organisation identity, when the backup holds an object under `structure`. */
  structure?: object;
  /** The module tables held as arrays, by name (others are not restored). */
  tables: Record<string, Record<string, unknown>[]>;
}

export interface EntreeContenu {
  application: string;
  exporteLe: string;
  structure: unknown;
  /** Module table names in module order, each with its records. */
  tables: readonly (readonly [string, readonly unknown[]])[];
}

/**
 * Writes the content piece by piece (synchronous calls, records handed over as they are read):
 * the UTF-8 of the compact JSON text of { application, exporte_le, structure, table… } in that
 * key order, the same text JSON.stringify gives for the whole object.
 */
export class RedacteurContenu {
  private readonly sortie = new TexteUtf8();
  private premiere = true;

  constructor(application: string, exporteLe: string, structure: unknown) {
    this.sortie.ajouter(`{"application":${JSON.stringify(application)},"exporte_le":${JSON.stringify(exporteLe)},"structure":${JSON.stringify(structure ?? null)}`);
  }

  table(nom: string): void {
    this.sortie.ajouter(`,${JSON.stringify(nom)}:[`);
    this.premiere = true;
  }

  fiche(f: unknown): void {
    this.sortie.ajouter((this.premiere ? '' : ',') + (JSON.stringify(f) ?? 'null'));
    this.premiere = false;
  }

  finTable(): void {
    this.sortie.ajouter(']');
  }

  fin(): Uint8Array {
    this.sortie.ajouter('}');
    return this.sortie.resultat();
  }
}

/** The whole content from records in memory, yielding between slices. */
export async function construireContenu(
  e: EntreeContenu,
  cedeur: Cedeur = new Cedeur(),
  suivi?: (fraction: number) => void,
): Promise<Uint8Array> {
  const r = new RedacteurContenu(e.application, e.exporteLe, e.structure);
  const total = e.tables.reduce((n, [, f]) => n + f.length, 0) || 1;
  let faits = 0;
  for (const [table, fiches] of e.tables) {
    r.table(table);
    for (const f of fiches) {
      r.fiche(f);
      if ((++faits & 0xff) === 0 && cedeur.epuise()) {
        suivi?.(faits / total);
        await cedeur.ceder();
      }
    }
    r.finTable();
  }
  return r.fin();
}

function estObjet(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

/**
 * Reads the decrypted content. Only module tables (`tables`) held as arrays are kept; each of
 * their records must be an object with a non-empty text `id`, or the whole content is refused.
 */
export async function lireContenu(octets: Uint8Array, tables: readonly string[], cedeur: Cedeur = new Cedeur()): Promise<ContenuSauvegarde> {
  const l = new LecteurJson(octets, cedeur);
  const contenu: ContenuSauvegarde = { tables: {} };
  const modules = new Set(tables);
  if (l.suivant() !== 0x7b) throw new ErreurFormat("Le contenu n'est pas une sauvegarde");
  await l.objet(async (cle) => {
    if (modules.has(cle) && l.suivant() === 0x5b) {
      const fiches = await l.tableau();
      for (const f of fiches) {
        if (!estObjet(f) || typeof f.id !== 'string' || f.id === '') throw new ErreurFormat(`Fiche sans identifiant dans ${cle}`);
      }
      contenu.tables[cle] = fiches as Record<string, unknown>[];
      return;
    }
    const v = await l.valeurSuivante();
    if (cle === 'structure') {
      if (estObjet(v)) contenu.structure = v;
      else delete contenu.structure;
    } else if (cle === 'application' || cle === 'exporte_le') {
      contenu[cle] = v;
    } else if (modules.has(cle)) {
      // A module table that is not an array is left as it is.
      delete contenu.tables[cle];
    }
  });
  l.finAttendue();
  return contenu;
}
