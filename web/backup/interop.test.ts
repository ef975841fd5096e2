/// <reference types="node" />
// Backup files exchanged with an independent implementation of the format
// (tests/independant/sauvegarde.py: Python's hashlib and Debian's python3-cryptography).
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, beforeEach, describe, expect, it } from 'vitest';
import { MODULES } from '../modules';
import { magasinEssai } from '../store/magasin.fixtures';
import { genererExemples } from '../store/fiches';
import { ecrireStructure, lireParametre, lireTable } from '../store/tables';
import { construireSauvegarde, restaurerSauvegarde } from './sauvegarde';

const SCRIPT = resolve(__dirname, '../../tests/independant/sauvegarde.py');
const PHRASE = 'Brazzaville 2026 ✓';
const dossier = mkdtempSync(join(tmpdir(), 'talmek-interop-'));
afterAll(() => rmSync(dossier, { recursive: true, force: true }));

function python(...args: string[]): Buffer {
  return execFileSync('/usr/bin/python3', [SCRIPT, ...args], { maxBuffer: 1 << 28 });
}

beforeEach(async () => {
  await magasinEssai({ modules: MODULES });
});

// Real 600,000-iteration derivations on both sides: slow on a loaded machine.
describe('backups exchanged with an independent program', { timeout: 60_000 }, () => {
  it.each([
    ['version 1, 600,000 iterations', ['--version', '1']],
    ['version 1 without iterations', ['--version', '1', '--sans-iterations']],
    ['compact version 2', ['--version', '2', '--iterations', '1000']],
  ])('a file written by the script (%s) restores in the application', async (_cas, options) => {
    await genererExemples('chef');
    const tables = Object.fromEntries(await Promise.all(MODULES.map(async (m) => [m.table, await lireTable(m.table)] as const)));
    const contenu = { application: 'com.talmek.flotix', exporte_le: '2026-11-21T09:14:03.512Z', structure: { nomOrganisme: 'Île « Ngor »' }, ...tables };
    const entree = join(dossier, 'contenu.json');
    const fichier = join(dossier, 'script.talmek.json');
    writeFileSync(entree, JSON.stringify(contenu));
    python('chiffrer', PHRASE, entree, fichier, ...options);
    await magasinEssai({ modules: MODULES });
    const r = await restaurerSauvegarde(readFileSync(fichier), PHRASE, 'chef');
    expect(r).toEqual({ tablesRestaurees: 5, lignesRestaurees: 19, structure: { nomOrganisme: 'Île « Ngor »' } });
    for (const m of MODULES) expect(await lireTable(m.table)).toEqual(tables[m.table]);
    expect(await lireParametre('structure')).toEqual({ nomOrganisme: 'Île « Ngor »' });
  });

  it.each([1, 2] as const)('a version %d file of the application decrypts with the script', async (version) => {
    await genererExemples('chef');
    await ecrireStructure({ nomOrganisme: 'Taxi Plus' });
    const f = await construireSauvegarde(PHRASE, { version, structure: { nomOrganisme: 'Affichée é' }, maintenant: Date.parse('2026-11-21T09:14:03.512Z') });
    const fichier = join(dossier, f.nomFichier);
    writeFileSync(fichier, f.octets);
    const clair = python('dechiffrer', PHRASE, fichier).toString('utf8');
    const attendu: Record<string, unknown> = { application: 'com.talmek.flotix', exporte_le: '2026-11-21T09:14:03.512Z', structure: { nomOrganisme: 'Affichée é' } };
    for (const m of MODULES) attendu[m.table] = await lireTable(m.table);
    expect(clair).toBe(JSON.stringify(attendu));
    expect(() => python('dechiffrer', 'mauvaise phrase', fichier)).toThrow();
  });
});
