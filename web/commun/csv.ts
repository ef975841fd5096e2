// CSV files of a module: export of the displayed records, import as new records.
import { dateDuJour } from './format';
import type { DefinitionModule, Fiche, Valeur } from '../modules/modele';

export const BOM = '\uFEFF';
export const MESSAGE_CSV_VIDE = 'Le fichier CSV ne contient aucune donnée à importer.';
export const MESSAGE_CSV_ILLISIBLE = 'Impossible de lire ce fichier CSV. Vérifiez l\'encodage UTF-8 et les colonnes.';
export const TYPE_CSV = 'text/csv;charset=utf-8';

function valeurCsv(v: Valeur): string {
  const t = v === null || v === undefined ? '' : String(v);
  return /[;"\r\n]/.test(t) ? '"' + t.replace(/"/g, '""') + '"' : t;
}

/** The file text: byte-order mark, labels, one line per record, ";" and CR LF, no final break. */
export function exporterCsv(module: DefinitionModule, fiches: Fiche[]): string {
  const lignes = [module.champs.map((c) => valeurCsv(c.libelle)).join(';')];
  for (const f of fiches) lignes.push(module.champs.map((c) => valeurCsv(f[c.cle])).join(';'));
  return BOM + lignes.join('\r\n');
}

/** module id + "-" + today's date with dashes + ".csv". */
export function nomFichierCsv(module: DefinitionModule, maintenant: Date = new Date()): string {
  return module.id + '-' + dateDuJour(maintenant).replace(/\//g, '-') + '.csv';
}

/** Cells of one line; two double quotes inside a quoted part stand for one; cells are trimmed. */
export function decouperLigne(ligne: string, separateur: string): string[] {
  const cellules: string[] = [];
  let courante = '';
  let entreGuillemets = false;
  for (let i = 0; i < ligne.length; i++) {
    const c = ligne[i]!;
    if (entreGuillemets) {
      if (c === '"') {
        if (ligne[i + 1] === '"') {
          courante += '"';
          i++;
        } else entreGuillemets = false;
      } else courante += c;
    } else if (c === '"') entreGuillemets = true;
    else if (c === separateur) {
      cellules.push(courante.trim());
      courante = '';
    } else courante += c;
  }
  cellules.push(courante.trim());
  return cellules;
}

const TYPES_NUMERIQUES = new Set(['entier', 'decimal', 'montant']);

function nombreCsv(cellule: string): number {
  const n = Number(cellule.replace(/\s/g, '').replace(',', '.'));
  return Number.isFinite(n) ? n : 0;
}

const estVide = (v: Valeur): boolean => v === undefined || v === null || (typeof v === 'string' && v.trim() === '');

export type LectureCsv = { ok: true; fiches: Fiche[] } | { ok: false; message: string };

/** Records read from the file text, ready to be written as new records. */
export function lireCsv(module: DefinitionModule, texte: string): LectureCsv {
  const lignes = texte
    .replace(/^\uFEFF/, '')
    .split(/\r?\n/)
    .filter((l) => l.trim() !== '');
  if (lignes.length < 2) return { ok: false, message: MESSAGE_CSV_VIDE };
  const separateur = lignes[0]!.includes(';') ? ';' : ',';
  const colonnes = decouperLigne(lignes[0]!, separateur).map((entete) => {
    const e = entete.toLowerCase();
    return module.champs.find((c) => c.cle.toLowerCase() === e || c.libelle.toLowerCase() === e);
  });
  const fiches: Fiche[] = [];
  for (const ligne of lignes.slice(1)) {
    const cellules = decouperLigne(ligne, separateur);
    const fiche: Fiche = { est_exemple: false };
    colonnes.forEach((champ, i) => {
      const cellule = cellules[i];
      if (!champ || cellule === undefined) return;
      fiche[champ.cle] = TYPES_NUMERIQUES.has(champ.type) ? nombreCsv(cellule) : cellule;
    });
    for (const champ of module.champs) {
      if (champ.type === 'calcule' && champ.calcule) {
        const v = champ.calcule(fiche);
        fiche[champ.cle] = Number.isFinite(v) ? v : 0;
      } else if (champ.auto && estVide(fiche[champ.cle])) fiche[champ.cle] = champ.auto();
    }
    fiches.push(fiche);
  }
  return { ok: true, fiches };
}

export interface ResultatImport {
  compte: number;
  message: string;
}

/** Reads the file and writes each line as a new record; refused lines are skipped, not counted. */
export async function importerCsv(
  module: DefinitionModule,
  texte: string,
  ecrire: (table: string, fiche: Fiche) => Promise<{ ok: boolean }>,
): Promise<ResultatImport> {
  let compte = 0;
  try {
    const lecture = lireCsv(module, texte);
    if (!lecture.ok) return { compte: 0, message: lecture.message };
    for (const fiche of lecture.fiches) {
      const r = await ecrire(module.table, fiche);
      if (r.ok) compte++;
    }
  } catch {
    return { compte, message: MESSAGE_CSV_ILLISIBLE };
  }
  return { compte, message: `${compte} ligne(s) importée(s) depuis le fichier CSV.` };
}

/** Reads a chosen file as UTF-8 text (malformed bytes are an error, not replacement characters). */
export async function lireFichierTexte(fichier: Blob): Promise<string> {
  const octets = new Uint8Array(await fichier.arrayBuffer());
  return new TextDecoder('utf-8', { fatal: true }).decode(octets);
}
