import { describe, expect, it } from 'vitest';
import { moduleParId } from '../modules';
import type { Fiche } from '../modules/modele';
import { MESSAGE_CSV_ILLISIBLE, MESSAGE_CSV_VIDE, decouperLigne, exporterCsv, importerCsv, lireCsv, nomFichierCsv } from './csv';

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
