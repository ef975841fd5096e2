// CSV files of a module: export of the displayed records, import as new records.
import { dateDuJour } from './format';
import { arrondi } from './nombres';
import { texteValeur } from './valeurs';
import type { DefinitionModule, Fiche, Valeur } from '../modules/modele';

export const BOM = '\uFEFF';
export const MESSAGE_CSV_VIDE = 'Le fichier CSV ne contient aucune donnée à importer.';
export const MESSAGE_CSV_ILLISIBLE = 'Impossible de lire ce fichier CSV. Vérifiez l\'encodage UTF-8 et les colonnes.';
export const TYPE_CSV = 'text/csv;charset=utf-8';

export const MESSAGE_CSV_WINDOWS_1252 =
  "Fichier lu en Windows-1252 (format « CSV (point-virgule) » des tableurs) : il n'était pas en UTF-8.";

/**
 * Text a spreadsheet would run as a formula: it begins with "=", "+", "-", "@", a tab or a carriage
 * return, possibly behind apostrophes already (so that neutralising can always be undone). A plain
 * number written as text ("-1500", "+2,5") is left alone.
 */
const RE_FORMULE = /^'*[=+\-@\t\r]/;
const RE_NOMBRE_TEXTE = /^[+-]?(?:\d+(?:[.,]\d*)?|[.,]\d+)$/;

/** A text cell that would start a formula gets a leading apostrophe; numbers stay as they are. */
function neutraliser(v: Valeur, t: string): string {
  return typeof v === 'string' && RE_FORMULE.test(t) && !RE_NOMBRE_TEXTE.test(t) ? "'" + t : t;
}

/** The import's inverse of `neutraliser`: one leading apostrophe dropped. */
function retablir(cellule: string): string {
  return cellule.startsWith("'") && RE_FORMULE.test(cellule.slice(1)) && !RE_NOMBRE_TEXTE.test(cellule.slice(1))
    ? cellule.slice(1)
    : cellule;
}

function valeurCsv(v: Valeur): string {
  const t = neutraliser(v, texteValeur(v));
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
      const brute = cellules[i];
      if (!champ || brute === undefined) return;
      const cellule = retablir(brute);
      // Amounts and whole numbers are stored whole (halves up), as the forms store them.
      const n = TYPES_NUMERIQUES.has(champ.type) ? nombreCsv(cellule) : null;
      fiche[champ.cle] = n === null ? cellule : champ.type === 'decimal' ? n : arrondi(n);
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

export interface TexteFichier {
  texte: string;
  /** The encoding the bytes were read in: UTF-8, or Windows-1252 when they are not valid UTF-8. */
  encodage: 'utf-8' | 'windows-1252';
}

/**
 * Reads a chosen file as text: UTF-8 when its bytes are valid UTF-8, otherwise Windows-1252 (what
 * spreadsheets write in their default "CSV (point-virgule)" format on Windows).
 */
export async function lireFichierTexte(fichier: Blob): Promise<TexteFichier> {
  const octets = new Uint8Array(await fichier.arrayBuffer());
  try {
    return { texte: new TextDecoder('utf-8', { fatal: true }).decode(octets), encodage: 'utf-8' };
  } catch {
    return { texte: new TextDecoder('windows-1252').decode(octets), encodage: 'windows-1252' };
  }
}
