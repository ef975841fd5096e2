/// <reference types="node" />
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { moduleParId } from '../modules';
import type { Fiche } from '../modules/modele';
import { MESSAGE_CSV_ILLISIBLE, MESSAGE_CSV_VIDE, decouperLigne, exporterCsv, importerCsv, lireCsv, lireFichierTexte, nomFichierCsv } from './csv';

const m1 = moduleParId('module1')!;
const m2 = moduleParId('module2')!;
const m3 = moduleParId('module3')!;

describe('CSV export', () => {
  it('writes the BOM, the labels, quoted values, CR LF and no final break', () => {
    const fiches: Fiche[] = [
      { id: 'a', op_uuid: 'o', immatriculation: 'AB;1', marque_modele: 'Dit "Rapide"', valeur_acquisition: 32500, historique_conducteurs: 'l1\nl2' },
    ];
    const texte = exporterCsv(m1, fiches);
    expect(texte.startsWith('\uFEFF' + m1.champs[0]!.libelle + ';')).toBe(true);
    expect(texte.endsWith('\r\n')).toBe(false);
    const lignes = texte.slice(1).split('\r\n');
    expect(lignes).toHaveLength(2);
    expect(lignes[0]!.split(';')).toHaveLength(m1.champs.length);
    expect(lignes[1]).toContain('"AB;1";"Dit ""Rapide"""');
    expect(lignes[1]).toContain(';32500;');
    expect(lignes[1]).toContain('"l1\nl2"');
    expect(lignes[1]).not.toContain('op_uuid');
    expect(lignes[1]).not.toMatch(/(^|;)o(;|$)/);
  });

  it.each([
    ['plain text', 'Hiace', 'Hiace'],
    ['a number', 32500, '32500'],
    ['nothing', null, ''],
    ['a semicolon', 'AB;1', '"AB;1"'],
    ['double quotes', 'Dit "Rapide"', '"Dit ""Rapide"""'],
    ['a line feed', 'l1\nl2', '"l1\nl2"'],
    ['a lone carriage return', 'l1\rl2', '"l1\rl2"'],
    ['CR LF', 'l1\r\nl2', '"l1\r\nl2"'],
    ['a comma (not the separator)', 'a,b', 'a,b'],
  ])('quotes a cell holding %s only when it must', (_cas, valeur, cellule) => {
    const [champ] = m1.champs;
    const texte = exporterCsv({ ...m1, champs: [champ!] }, [{ [champ!.cle]: valeur }]);
    expect(texte).toBe('\uFEFF' + champ!.libelle + '\r\n' + cellule);
  });

  it('names the file after the module and the day', () => {
    expect(nomFichierCsv(m3, new Date(2026, 10, 28, 12))).toBe('module3-28-11-2026.csv');
  });
});

describe('CSV import', () => {
  it('round-trips a module\'s records as ordinary records with the same values', () => {
    const exemples = m1.exemples.map((e) => ({ ...e, est_exemple: true }) as Fiche);
    const lecture = lireCsv(m1, exporterCsv(m1, exemples));
    expect(lecture.ok).toBe(true);
    if (!lecture.ok) return;
    expect(lecture.fiches).toHaveLength(exemples.length);
    lecture.fiches.forEach((f, i) => {
      expect(f.est_exemple).toBe(false);
      expect(f.id).toBeUndefined();
      for (const c of m1.champs) {
        expect([c.cle, f[c.cle]]).toEqual([c.cle, exemples[i]![c.cle] ?? '']);
      }
    });
  });

  it('reads keys in any case, commas, blank lines, and numeric cells', () => {
    const texte = ['REFERENCE_VERSEMENT,Montant_Verse,inconnue,immatriculation', '', 'V-1,32 500,x,', '  ', 'V-2,abc,y,BZ', 'V-3,'].join('\r\n');
    const lecture = lireCsv(m3, texte);
    if (!lecture.ok) throw new Error(lecture.message);
    expect(lecture.fiches.map((f) => [f.reference_versement, f.montant_verse, f.immatriculation])).toEqual([
      ['V-1', 32500, ''],
      ['V-2', 0, 'BZ'],
      ['V-3', 0, undefined],
    ]);
    expect(lecture.fiches[0]).not.toHaveProperty('inconnue');
  });

  it('stores amounts and whole numbers whole (halves up), decimals as they are', () => {
    const texte = ['numero_contrat;montant_versement_ref;duree_mois;part_proprietaire_pct', 'C-1;1,5;2,4;12,5', 'C-2;-2,5;7;70'].join('\r\n');
    const lecture = lireCsv(m2, texte);
    if (!lecture.ok) throw new Error(lecture.message);
    expect(lecture.fiches.map((f) => [f.montant_versement_ref, f.duree_mois, f.part_proprietaire_pct])).toEqual([
      [2, 2, 12.5],
      [-2, 7, 70],
    ]);
  });

  it('gives missing columns their initial value and fills computed fields', () => {
    const texte = 'N° de contrat;Conducteur / Bénéficiaire\nCTR-9;Awa';
    const lecture = lireCsv(m2, texte);
    if (!lecture.ok) throw new Error(lecture.message);
    const f = lecture.fiches[0]!;
    expect(f.montant_versement_ref).toBe(32500);
    expect(f.numero_contrat).toBe('CTR-9');
    for (const c of m2.champs.filter((c) => c.type === 'calcule')) expect(typeof f[c.cle]).toBe('number');
  });

  it('splits a record whose value holds a line break', () => {
    const lecture = lireCsv(m1, exporterCsv(m1, [{ immatriculation: 'X', historique_conducteurs: 'l1\nl2' }]));
    expect(lecture.ok && lecture.fiches.length).toBe(2);
  });

  it('splits quoted cells with doubled quotes', () => {
    expect(decouperLigne(' "a;b" ; "dit ""x""" ;c', ';')).toEqual(['a;b', 'dit "x"', 'c']);
  });

  it.each([
    ['only a header', '\uFEFFN° de contrat;Statut contractuel\r\n\r\n'],
    ['an empty file', ''],
  ])('reports no data for %s', async (_n, texte) => {
    const r = await importerCsv(m2, texte, async () => ({ ok: true }));
    expect(r).toEqual({ compte: 0, message: MESSAGE_CSV_VIDE });
  });

  it('counts only accepted lines and stops on a write failure', async () => {
    const texte = 'Référence versement;Montant réellement versé (FCFA)\nA;1\nB;2\nC;3';
    const refus = await importerCsv(m3, texte, async (_t, f) => ({ ok: f.reference_versement !== 'B' }));
    expect(refus).toEqual({ compte: 2, message: '2 ligne(s) importée(s) depuis le fichier CSV.' });
    const ecrites: unknown[] = [];
    const panne = await importerCsv(m3, texte, async (_t, f) => {
      if (f.reference_versement === 'B') throw new Error('disque');
      ecrites.push(f.reference_versement);
      return { ok: true };
    });
    expect(panne.message).toBe(MESSAGE_CSV_ILLISIBLE);
    expect(ecrites).toEqual(['A']);
  });
});

// Files written and read by Python's csv module, as a spreadsheet or a script would.
const dossier = mkdtempSync(join(tmpdir(), 'talmek-csv-'));
afterAll(() => rmSync(dossier, { recursive: true, force: true }));

/** Writes `lignes` with Python's csv writer (";" separator) in `encodage`; returns the file's bytes. */
function ecrireAvecPython(nom: string, lignes: string[][], encodage: string): Buffer {
  const chemin = join(dossier, nom);
  const script = [
    'import csv, json, sys',
    'lignes = json.loads(sys.argv[2])',
    "with open(sys.argv[1], 'w', encoding=sys.argv[3], newline='') as f:",
    "    csv.writer(f, delimiter=';').writerows(lignes)",
  ].join('\n');
  execFileSync('python3', ['-c', script, chemin, JSON.stringify(lignes), encodage]);
  return readFileSync(chemin);
}

/** Reads a CSV text with Python's csv reader (";" separator, BOM dropped). */
function lireAvecPython(texte: string): string[][] {
  const chemin = join(dossier, 'lu.csv');
  writeFileSync(chemin, texte, 'utf8');
  const script = [
    'import csv, json, sys',
    "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:",
    "    print(json.dumps(list(csv.reader(f, delimiter=';'))))",
  ].join('\n');
  return JSON.parse(execFileSync('python3', ['-c', script, chemin], { encoding: 'utf8' })) as string[][];
}

describe('CSV files of other programs', { timeout: 60_000 }, () => {
  const entetes = ['Immatriculation', 'Marque et modèle', 'Conducteur actuellement affecté', 'Numéro de châssis'];
  const ligne = ['BZ-4410-CG', 'Peugeot Partner', 'Bénédicte Kéléko', 'VF3-Ç-ÀÉÈ'];

  it('reads a Windows-1252 file (a spreadsheet\'s "CSV (point-virgule)") with its accents, and says so', async () => {
    const octets = ecrireAvecPython('cp1252.csv', [entetes, ligne], 'cp1252');
    expect(octets.includes(Buffer.from('é', 'utf8'))).toBe(false);
    const lu = await lireFichierTexte(new Blob([new Uint8Array(octets)]));
    expect(lu.encodage).toBe('windows-1252');
    const lecture = lireCsv(m1, lu.texte);
    if (!lecture.ok) throw new Error(lecture.message);
    expect(lecture.fiches.map((f) => [f.immatriculation, f.marque_modele, f.conducteur_nom, f.numero_chassis])).toEqual([ligne]);
  });

  it('reads a UTF-8 file as UTF-8', async () => {
    const octets = ecrireAvecPython('utf8.csv', [entetes, ligne], 'utf-8-sig');
    const lu = await lireFichierTexte(new Blob([new Uint8Array(octets)]));
    expect(lu.encodage).toBe('utf-8');
    const lecture = lireCsv(m1, lu.texte);
    expect(lecture.ok && lecture.fiches[0]!.conducteur_nom).toBe('Bénédicte Kéléko');
  });

  it('neutralises text a spreadsheet would run as a formula, leaves numbers, and imports it back unchanged', () => {
    const champ = (cle: string) => m1.champs.find((c) => c.cle === cle)!;
    const module = { ...m1, champs: [champ('immatriculation'), champ('marque_modele'), champ('valeur_acquisition')] };
    const cas: [string | number, string | number, string][] = [
      // stored text, stored amount, cell of the text as a spreadsheet reads it
      ['=HYPERLINK("http://x","clic")', 1500, '\'=HYPERLINK("http://x","clic")'],
      ['+242 06 512 34 78', -1500, "'+242 06 512 34 78"],
      ['-2+3+cmd|\' /C calc\'!A0', 0, "'-2+3+cmd|' /C calc'!A0"],
      ['@SOMME(A1:A9)', 2500, "'@SOMME(A1:A9)"],
      ["'=déjà protégé", 1, "''=déjà protégé"],
      ['\t=1+1', 1, "'\t=1+1"],
      ['-1500', 1, '-1500'],
      ['AB-123', 1, 'AB-123'],
      ["l'=x", 1, "l'=x"],
    ];
    const fiches = cas.map(([texte, montant]) => ({ immatriculation: 'X', marque_modele: texte, valeur_acquisition: montant }));
    const texte = exporterCsv(module, fiches);
    const lues = lireAvecPython(texte);
    expect(lues.slice(1).map((l) => l[1])).toEqual(cas.map((c) => c[2]));
    // Amounts are numbers: never touched.
    expect(lues.slice(1).map((l) => l[2])).toEqual(cas.map((c) => String(c[1])));
    const lecture = lireCsv(module, texte);
    if (!lecture.ok) throw new Error(lecture.message);
    expect(lecture.fiches.map((f) => [f.marque_modele, f.valeur_acquisition])).toEqual(cas.map((c) => [c[0], c[1]]));
  });
});
