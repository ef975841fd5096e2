// @vitest-environment node
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { dossierDe, importsDe, lireTable, verifier } from './verifier-couches.mjs';

const DOC = `# Architecture

## Layering of the web layer

| Folder | May import |
|---|---|
| \`commun\` | — |
| \`modules\` | \`commun\` |
| \`ui/shell\` | \`commun\`, \`modules\` |
| \`ui\` | \`commun\`, \`modules\`, \`ui/shell\` |
| \`.\` | \`*\` |

## Next section

| \`ignored\` | \`x\` |
`;

let racine = '';
afterEach(() => {
  if (racine) rmSync(racine, { recursive: true, force: true });
  racine = '';
});

/** A repository holding the given web/ files. */
function depot(fichiers) {
  racine = mkdtempSync(join(tmpdir(), 'talmek-couches-'));
  for (const [chemin, texte] of Object.entries(fichiers)) {
    const complet = join(racine, 'web', chemin);
    mkdirSync(dirname(complet), { recursive: true });
    writeFileSync(complet, texte);
  }
  return racine;
}

const BASE = {
  'commun/format.ts': "import type { Fiche } from '../modules/modele';\nexport const f = 1;\n",
  'modules/modele.ts': 'export type Fiche = Record<string, unknown>;\n',
  'modules/index.ts': "import { f } from '../commun/format';\nexport const MODULES = [f];\n",
  'ui/shell/Coquille.tsx': "import {\n  MODULES,\n} from '../../modules';\nexport const C = MODULES;\n",
  'ui/App.tsx': "import { C } from './shell/Coquille';\nexport const A = C;\n",
  'main.tsx': "import { A } from './ui/App';\nimport './ui/styles.css';\nvoid A;\n",
  'ui/styles.css': 'body {}\n',
};

const violations = (fichiers) => verifier(depot({ ...BASE, ...fichiers }), lireTable(DOC)).violations;

describe('layering table', () => {
  it('reads the rows of its own section only, with "—" as none and "*" as all', () => {
    const t = lireTable(DOC);
    expect([...t.keys()]).toEqual(['commun', 'modules', 'ui/shell', 'ui', '.']);
    expect([...t.get('commun')]).toEqual([]);
    expect([...t.get('ui')]).toEqual(['commun', 'modules', 'ui/shell']);
    expect([...t.get('.')]).toEqual(['*']);
  });

  it('fails loudly when the section is missing', () => {
    expect(() => lireTable('# Architecture\n')).toThrow(/Layering of the web layer/);
  });

  it.each([
    ['ui/shell/Coquille.tsx', 'ui/shell'],
    ['ui/App.tsx', 'ui'],
    ['main.tsx', '.'],
    ['inconnu/x.ts', null],
  ])('places %s in %s', (chemin, dossier) => {
    expect(dossierDe(chemin, lireTable(DOC))).toBe(dossier);
  });
});

describe('import reader', () => {
  it('finds static, multi-line, re-exported, side-effect and dynamic relative imports', () => {
    const texte = [
      "import { a } from './a';",
      "import type { B } from '../b';",
      'import {',
      '  c,',
      "} from './c';",
      "export * from './d';",
      "export type { E } from './e';",
      "import './f.css';",
      "const g = await import('./g');",
      "import { h } from 'preact';",
      "// import { i } from './i';",
    ].join('\n');
    expect(importsDe(texte)).toEqual([
      { specifiant: './a', typeSeul: false },
      { specifiant: '../b', typeSeul: true },
      { specifiant: './c', typeSeul: false },
      { specifiant: './d', typeSeul: false },
      { specifiant: './e', typeSeul: true },
      { specifiant: './f.css', typeSeul: false },
      { specifiant: './g', typeSeul: false },
    ]);
  });
});

describe('layering check', () => {
  it('accepts downward imports, the module shapes as types and the root importing anything', () => {
    expect(violations({})).toEqual([]);
  });

  it.each([
    ['an upward import', { 'modules/fiche.ts': "import { A } from '../ui/App';\n" }, /« modules » ne peut pas importer « ui »/],
    ['a sibling not in the row', { 'modules/x.ts': "import { C } from '../ui/shell/Coquille';\n" }, /« modules » ne peut pas importer « ui\/shell »/],
    ['a value import of the module shapes from the bottom', { 'commun/csv.ts': "import { Fiche } from '../modules/modele';\n" }, /« commun » ne peut pas importer « modules »/],
    ['a dynamic upward import', { 'commun/y.ts': "export const y = () => import('../ui/App');\n" }, /« commun » ne peut pas importer « ui »/],
    ['application code importing a fixtures file', { 'ui/shell/z.ts': "import { d } from '../../modules/donnees.fixtures';\n", 'modules/donnees.fixtures.ts': 'export const d = 1;\n' }, /importe un fichier d'essai/],
    ['a folder missing from the table', { 'outils/w.ts': 'export const w = 1;\n' }, /web\/outils\/w\.ts : dossier absent de la table/],
    ['an import that resolves to nothing', { 'ui/v.ts': "import { v } from './absent';\n" }, /import introuvable « \.\/absent »/],
  ])('refuses %s', (_cas, fichiers, message) => {
    const v = violations(fichiers);
    expect(v).toHaveLength(1);
    expect(v[0]).toMatch(message);
  });

  it('lets test files use the module definitions as data at any level', () => {
    expect(violations({ 'commun/format.test.ts': "import { MODULES } from '../modules';\n" })).toEqual([]);
    expect(violations({ 'commun/format.test.ts': "import { A } from '../ui/App';\n" })).toHaveLength(1);
  });
});
