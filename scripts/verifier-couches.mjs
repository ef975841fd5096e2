// Checks the web layer's import directions against the layering table of ARCHITECTURE.md
// (section "Layering of the web layer"): a file may import its own folder and the folders its
// row lists, nothing else. Also checks that application code never imports a test file.
//
//   node scripts/verifier-couches.mjs [--racine DOSSIER] [--doc FICHIER] [--compte FICHIER]
//
// --racine: the repository (default: this script's parent folder); --compte writes
// {"passed":n,"failed":n} for scripts/bilan-tests.mjs. Exits 1 on any violation.
import { existsSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { dirname, join, relative, resolve, sep } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const TITRE_SECTION = 'Layering of the web layer';
/** The web root's own files (main.tsx, test-setup.ts). */
export const RACINE_WEB = '.';
/** The record and module shapes: declarations only, so any folder may import their types. */
const TYPES_PARTAGES = 'modules/modele.ts';
/** Test files may also import the five module definitions, the test data of every level. */
const DONNEES_ESSAI = 'modules';

const estFichierEssai = (chemin) => /\.(test|fixtures)\.tsx?$/.test(chemin);
const sansQuotes = (t) => t.trim().replace(/^`|`$/g, '');

/**
 * The table of the section: rows "| `folder` | `a`, `b` | …" → Map(folder → Set of folders),
 * "*" for every folder, "—" for none. Throws when the section or its table is missing.
 */
export function lireTable(texteDoc) {
  const debut = texteDoc.indexOf('## ' + TITRE_SECTION);
  if (debut < 0) throw new Error(`Section « ${TITRE_SECTION} » introuvable dans ARCHITECTURE.md`);
  const suite = texteDoc.slice(debut + 3);
  const fin = suite.search(/\n## /);
  const section = fin < 0 ? suite : suite.slice(0, fin);
  const regles = new Map();
  for (const ligne of section.split('\n')) {
    const m = /^\|\s*(`[^`]+`)\s*\|([^|]*)\|/.exec(ligne);
    if (!m) continue;
    const dossier = sansQuotes(m[1]);
    const cellule = m[2].trim();
    const permis = cellule === '—' ? [] : cellule.split(',').map(sansQuotes).filter((x) => x !== '');
    regles.set(dossier, new Set(permis));
  }
  if (regles.size === 0) throw new Error(`Table des couches vide dans la section « ${TITRE_SECTION} »`);
  return regles;
}

/** The folder a path (relative to web/, "/" separators) belongs to: the longest row that holds it. */
export function dossierDe(chemin, regles) {
  let meilleur = null;
  for (const dossier of regles.keys()) {
    if (dossier === RACINE_WEB) continue;
    if ((chemin === dossier || chemin.startsWith(dossier + '/')) && (!meilleur || dossier.length > meilleur.length)) {
      meilleur = dossier;
    }
  }
  if (meilleur) return meilleur;
  return chemin.includes('/') ? null : regles.has(RACINE_WEB) ? RACINE_WEB : null;
}

/**
 * Relative imports of a source text: static imports and re-exports (with whether they are
 * type-only), side-effect imports and dynamic import().
 */
export function importsDe(texte) {
  const trouves = [];
  const statique = /^[ \t]*(import|export)\s+(type\s+)?(?:[^'";]*?\s+from\s+)?['"](\.{1,2}\/[^'"]*)['"]/gm;
  for (const m of texte.matchAll(statique)) trouves.push({ specifiant: m[3], typeSeul: m[2] !== undefined });
  for (const m of texte.matchAll(/\bimport\(\s*['"](\.{1,2}\/[^'"]*)['"]\s*\)/g)) {
    trouves.push({ specifiant: m[1], typeSeul: false });
  }
  return trouves;
}

const EXTENSIONS = ['', '.ts', '.tsx', '/index.ts', '/index.tsx'];

function resoudre(depuis, specifiant) {
  const base = resolve(dirname(depuis), specifiant);
  for (const e of EXTENSIONS) {
    const c = base + e;
    if (existsSync(c) && statSync(c).isFile()) return c;
  }
  return null;
}

function* sources(dossier) {
  for (const nom of readdirSync(dossier).sort()) {
    const chemin = join(dossier, nom);
    if (statSync(chemin).isDirectory()) yield* sources(chemin);
    else if (/\.tsx?$/.test(nom) && !nom.endsWith('.d.ts')) yield chemin;
  }
}

/** Every violation under `racine`/web, as French sentences naming the file and the import. */
export function verifier(racine, regles) {
  const web = join(racine, 'web');
  const rel = (p) => relative(web, p).split(sep).join('/');
  const violations = [];
  let nbImports = 0;
  for (const fichier of sources(web)) {
    const source = rel(fichier);
    const dossier = dossierDe(source, regles);
    if (dossier === null) {
      violations.push(`web/${source} : dossier absent de la table des couches (ARCHITECTURE.md)`);
      continue;
    }
    const permis = regles.get(dossier);
    const essai = estFichierEssai(source);
    for (const { specifiant, typeSeul } of importsDe(readFileSync(fichier, 'utf8'))) {
      nbImports++;
      const cible = resoudre(fichier, specifiant);
      if (cible === null) {
        violations.push(`web/${source} : import introuvable « ${specifiant} »`);
        continue;
      }
      const destination = rel(cible);
      if (destination.startsWith('..')) {
        violations.push(`web/${source} : import hors de web/ « ${specifiant} »`);
        continue;
      }
      if (!essai && estFichierEssai(destination)) {
        violations.push(`web/${source} : le code de l'application importe un fichier d'essai (${destination})`);
        continue;
      }
      const dossierCible = dossierDe(destination, regles);
      if (dossierCible === dossier || permis.has('*')) continue;
      if (dossierCible !== null && permis.has(dossierCible)) continue;
      if (typeSeul && destination === TYPES_PARTAGES) continue;
      if (essai && dossierCible === DONNEES_ESSAI) continue;
      violations.push(`web/${source} : « ${dossier} » ne peut pas importer « ${dossierCible ?? destination} » (${specifiant})`);
    }
  }
  return { violations, nbImports };
}

const principal = process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href;
if (principal) {
  const args = process.argv.slice(2);
  const option = (nom) => {
    const i = args.indexOf(nom);
    return i >= 0 ? args[i + 1] : undefined;
  };
  const racine = resolve(option('--racine') ?? join(dirname(fileURLToPath(import.meta.url)), '..'));
  const doc = option('--doc') ?? join(racine, 'ARCHITECTURE.md');
  let violations;
  let nbImports = 0;
  try {
    ({ violations, nbImports } = verifier(racine, lireTable(readFileSync(doc, 'utf8'))));
  } catch (e) {
    violations = [e instanceof Error ? e.message : String(e)];
  }
  for (const v of violations) console.log('  ' + v);
  console.log(
    violations.length === 0
      ? `Couches : ${nbImports} imports conformes à la table d'ARCHITECTURE.md.`
      : `Couches : ${violations.length} import(s) contraire(s) à la table d'ARCHITECTURE.md.`,
  );
  const compte = option('--compte');
  if (compte) writeFileSync(compte, JSON.stringify({ passed: violations.length === 0 ? 1 : 0, failed: violations.length === 0 ? 0 : 1 }) + '\n');
  process.exit(violations.length === 0 ? 0 : 1);
}
