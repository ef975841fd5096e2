// Synchronisation packages: the business tables and tombstones of this device as a plain
// JSON file, and their import on another device (tombstones applied, records merged, conflicts
// queued), all written in one transaction.
import { republierEnEntier } from '../bridge/equipe';
import { enregistrerFichierOctets, type ResultatEnregistrement } from '../bridge/fichiers';
import { IDENTITE_APPLICATION } from '../modules/identite';
import { appliquerPaquet, nomsTablesModules, parcourirTablesModules, type BilanPaquet, type Tombstone } from '../store';
import { Cedeur } from '../commun/ceder';
import { ErreurFormat, LecteurJson } from '../commun/json-octets';
import { TexteUtf8 } from '../commun/octets';
import { base64 } from '../backup/travail';
import { ajouterConflits, type EntreeConflit } from './conflits';
import { annoncerDonneesModifiees } from './evenements';
import { fusionnerTable } from './fusion';

export const VERSION_FORMAT_PAQUET = 1;
export const TYPE_PAQUET = 'application/json';
export const MESSAGE_PAQUET_INVALIDE = 'Fichier de synchronisation invalide.';
/** Local storage key of this device's label in the packages it writes. */
export const CLE_APPAREIL = 'talmek-appareil-id';

/** "sync-" + product code + "-" + export instant in milliseconds + ".json". */
export function nomFichierPaquet(ms: number): string {
  return `sync-${IDENTITE_APPLICATION.prefixeHwid.toLowerCase()}-${ms}.json`;
}

/** A short stable label of this device: a random identifier kept in local storage. */
export function appareilEmetteur(): string {
  let id = '';
  try {
    id = localStorage.getItem(CLE_APPAREIL) ?? '';
    if (!/^[0-9a-f]{8}$/.test(id)) {
      id = Array.from(crypto.getRandomValues(new Uint8Array(4)), (b) => b.toString(16).padStart(2, '0')).join('');
      localStorage.setItem(CLE_APPAREIL, id);
    }
  } catch {
    // No storage: the label stays generic.
  }
  return `${IDENTITE_APPLICATION.nom} ${id}`.trim();
}

function indente(json: string, espaces: number): string {
  return json.replace(/\n/g, '\n' + ' '.repeat(espaces));
}

export interface FichierPaquet {
  nomFichier: string;
  octets: Uint8Array;
  /** Deletion tombstones in the package. */
  suppressions: number;
  fiches: number;
}

/**
 * The package's bytes: the text JSON.stringify(paquet, null, 2) gives, built record by record.
 * Training records are left out, examples kept.
 */
export async function construirePaquet(options: { maintenant?: number; suivi?: (fraction: number) => void } = {}): Promise<FichierPaquet> {
  const ms = options.maintenant ?? Date.now();
  const sortie = new TexteUtf8();
  let texte =
    `{\n  "version_format": ${VERSION_FORMAT_PAQUET},\n  "appareil_emetteur": ${JSON.stringify(appareilEmetteur())},` +
    `\n  "genere_le": ${JSON.stringify(new Date(ms).toISOString())},\n  "tables": {`;
  const vider = () => {
    sortie.ajouter(texte);
    texte = '';
  };
  let tables = 0;
  let dansTable = 0;
  let fiches = 0;
  let lues = 0;
  let total = 0;
  const fermerTable = () => {
    if (tables > 0) texte += dansTable === 0 ? '[]' : '\n    ]';
  };
  // Records are written as they are read, and dropped; training records are left out. The
  // tombstones are read in the same transaction, so a deletion is never half in the package.
  let tombstones: Tombstone[] = [];
  await parcourirTablesModules({
    tombstones: (liste) => {
      tombstones = liste;
    },
    table: (nom, n) => {
      fermerTable();
      texte += `${tables > 0 ? ',' : ''}\n    ${JSON.stringify(nom)}: `;
      tables++;
      dansTable = 0;
      total = n;
    },
    lot: (_nom, lot) => {
      for (const f of lot) {
        if (f.est_formation === true) continue;
        texte += `${dansTable === 0 ? '[' : ','}\n      ${indente(JSON.stringify(f, null, 2), 6)}`;
        dansTable++;
        fiches++;
      }
      vider();
      lues += lot.length;
      options.suivi?.(total ? lues / total : 1);
    },
  });
  fermerTable();
  texte += tables > 0 ? '\n  },' : '},';
  texte += `\n  "tombstones": ${tombstones.length === 0 ? '[]' : '[' + tombstones.map((t) => '\n    ' + indente(JSON.stringify(t, null, 2), 4)).join(',') + '\n  ]'}\n}`;
  vider();
  return { nomFichier: nomFichierPaquet(ms), octets: sortie.resultat(), suppressions: tombstones.length, fiches };
}

export interface ResultatPaquet {
  ok: boolean;
  message: string;
  chemin?: string;
}

/** Builds and saves the package (not opened afterwards). Never throws. */
export async function exporterPaquet(
  options: { maintenant?: number; suivi?: (fraction: number) => void; enregistrer?: typeof enregistrerFichierOctets } = {},
): Promise<ResultatPaquet> {
  let p: FichierPaquet;
  try {
    p = await construirePaquet(options);
  } catch (e) {
    return { ok: false, message: e instanceof Error ? e.message : String(e) };
  }
  const r: ResultatEnregistrement = await (options.enregistrer ?? enregistrerFichierOctets)(p.nomFichier, TYPE_PAQUET, p.octets, false, base64);
  if (!r.ok) return { ok: false, message: r.message };
  return { ok: true, message: `Paquet de synchronisation exporté (incluant ${p.suppressions} suppression(s)). ${r.message}`, chemin: r.chemin };
}

export interface PaquetLu {
  /** Module tables held as arrays. */
  tables: Record<string, Record<string, unknown>[]>;
  tombstones: Tombstone[];
}

function estObjet(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

function estValeurSimple(v: unknown): boolean {
  return v === null || typeof v === 'string' || typeof v === 'boolean' || (typeof v === 'number' && Number.isFinite(v));
}

/** A record from a package: a flat object with a text `id` and plain values only. */
function verifierFiche(f: unknown, table: string): Record<string, unknown> {
  if (!estObjet(f) || typeof f.id !== 'string' || f.id === '') throw new ErreurFormat(`Fiche sans identifiant dans ${table}`);
  for (const v of Object.values(f)) if (!estValeurSimple(v)) throw new ErreurFormat(`Valeur non reconnue dans ${table}`);
  return f;
}

/** Tombstones keep their four fields; anything that is not an object with a text table and id is dropped. */
function tombstonesRecus(liste: unknown[]): Tombstone[] {
  const texte = (v: unknown) => (typeof v === 'string' ? v : '');
  return liste
    .filter((t): t is Record<string, unknown> => estObjet(t) && typeof t.table === 'string' && typeof t.id === 'string')
    .map((t) => ({ table: t.table as string, id: t.id as string, deleted_at: texte(t.deleted_at), deleted_by: texte(t.deleted_by) }));
}

async function octetsDe(fichier: string | Uint8Array | Blob): Promise<Uint8Array> {
  if (typeof fichier === 'string') return new TextEncoder().encode(fichier);
  if (fichier instanceof Uint8Array) return fichier;
  return new Uint8Array(await fichier.arrayBuffer());
}

/** Reads and checks a package without writing anything; throws on anything else than a package. */
export async function lirePaquet(fichier: string | Uint8Array | Blob, tablesModules: readonly string[]): Promise<PaquetLu> {
  const cedeur = new Cedeur();
  const l = new LecteurJson(await octetsDe(fichier), cedeur);
  const modules = new Set(tablesModules);
  const paquet: PaquetLu = { tables: {}, tombstones: [] };
  let avecTables = false;
  if (l.suivant() !== 0x7b) throw new ErreurFormat("Ce fichier n'est pas un paquet de synchronisation");
  await l.objet(async (cle) => {
    if (cle === 'tables' && l.suivant() === 0x7b) {
      avecTables = true;
      paquet.tables = {};
      await l.objet(async (table) => {
        if (modules.has(table) && l.suivant() === 0x5b) {
          paquet.tables[table] = (await l.tableau()).map((f) => verifierFiche(f, table));
        } else {
          await l.valeurSuivante();
          if (modules.has(table)) delete paquet.tables[table];
        }
      });
    } else if (cle === 'tombstones' && l.suivant() === 0x5b) {
      paquet.tombstones = tombstonesRecus(await l.tableau());
    } else {
      await l.valeurSuivante();
      if (cle === 'tables') avecTables = false;
      if (cle === 'tombstones') paquet.tombstones = [];
    }
  });
  l.finAttendue();
  if (!avecTables) throw new ErreurFormat("Ce fichier n'est pas un paquet de synchronisation");
  return paquet;
}

export interface ResultatImport extends ResultatPaquet {
  bilan?: BilanPaquet<EntreeConflit>;
}

/**
 * The whole import: the file is read and checked first, then tombstones, added and replaced
 * records are written in one transaction; conflicts go to the end of the queue. Never throws.
 */
export async function importerPaquet(
  fichier: string | Uint8Array | Blob,
  utilisateur: string,
  options: { suivi?: (fraction: number) => void } = {},
): Promise<ResultatImport> {
  let bilan: BilanPaquet<EntreeConflit>;
  try {
    const paquet = await lirePaquet(fichier, await nomsTablesModules());
    options.suivi?.(0.3);
    bilan = await appliquerPaquet(paquet, utilisateur, fusionnerTable, (f, t) => options.suivi?.(0.3 + (t ? f / t : 1) * 0.7));
  } catch {
    return { ok: false, message: MESSAGE_PAQUET_INVALIDE };
  }
  annoncerDonneesModifiees();
  republierEnEntier();
  ajouterConflits(bilan.conflits);
  return {
    ok: true,
    bilan,
    message: `Synchronisation : ${bilan.ajoutes} ajouté(s), ${bilan.remplaces} mis à jour, ${bilan.supprimes} supprimé(s), ${bilan.conflits.length} conflit(s) à arbitrer.`,
  };
}
