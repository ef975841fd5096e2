import { describe, expect, it } from 'vitest';
import { MODULES, moduleParId } from './index';
import { completerCalculs } from './fiche';
import type { DefinitionModule, Fiche } from './modele';
import { texte } from './regles';

function mod(id: string): DefinitionModule {
  const m = moduleParId(id);
  if (!m) throw new Error(`module absent : ${id}`);
  return m;
}

const genere = (id: string): Fiche[] => mod(id).exemples.map((e) => completerCalculs(mod(id), e));
const colonne = (fiches: Fiche[], cle: string) => fiches.map((f) => f[cle]);
const NUMERIQUES = new Set(['montant', 'entier', 'decimal']);

describe('example records', () => {
  it('number 4 + 4 + 5 + 3 + 3 = 19 across the modules', () => {
    expect(MODULES.map((m) => m.exemples.length)).toEqual([4, 4, 5, 3, 3]);
    expect(MODULES.reduce((n, m) => n + m.exemples.length, 0)).toBe(19);
  });

  describe.each(MODULES.map((m) => [m.id, m] as const))('%s', (_id, m) => {
    it('fill every entered field with a value of its type, and no computed or unknown key', () => {
      for (const [n, e] of m.exemples.entries()) {
        const ou = `${m.id} exemple ${n + 1}`;
        for (const c of m.champs) {
          if (c.type === 'calcule') {
            expect(e, `${ou}.${c.cle}`).not.toHaveProperty(c.cle);
            continue;
          }
          expect(e, `${ou}.${c.cle}`).toHaveProperty(c.cle);
          const v = e[c.cle];
          if (NUMERIQUES.has(c.type)) expect(typeof v, `${ou}.${c.cle}`).toBe('number');
          else expect(typeof v, `${ou}.${c.cle}`).toBe('string');
          if (c.type === 'date') expect(v, `${ou}.${c.cle}`).toMatch(/^\d{2}\/\d{2}\/\d{4}$/);
          if (c.options) expect(c.options, `${ou}.${c.cle}`).toContain(v);
          if (c.obligatoire) expect(texte(v).trim(), `${ou}.${c.cle}`).not.toBe('');
        }
        for (const cle of Object.keys(e)) expect(m.champs.map((c) => c.cle), ou).toContain(cle);
      }
    });

    it('have distinct first-column values', () => {
      const premiers = m.exemples.map((e) => e[m.colonnes[0] ?? '']);
      expect(new Set(premiers).size).toBe(premiers.length);
    });
  });
});

describe('computed fields of the generated examples', () => {
  it.each([
    ['module2', 'moyenne_indicative_jour', [6500, 10000, 21000, 60000]],
    ['module2', 'total_plan_acquisition', [0, 1200000, 0, 0]],
    ['module3', 'part_proprietaire_calc', [32500, 32500, 21000, 60000, 450000]],
    ['module3', 'part_chauffeur_calc', [0, 0, 9000, 25000, 0]],
    ['module3', 'part_controleur_calc', [0, 0, 0, 15000, 0]],
    ['module3', 'reste_a_verser', [0, 12500, 0, 0, 0]],
    ['module3', 'avance_credit', [0, 0, 0, 0, 0]],
    ['module4', 'cout_total', [10000, 30000, 50000]],
    ['module5', 'solde_contribution', [0, 15000, 0]],
  ])('%s.%s', (id, cle, attendu) => {
    expect(colonne(genere(id), cle)).toEqual(attendu);
  });
});

describe('consistency of the examples across modules', () => {
  const flotte = mod('module1').exemples;
  const conducteurDe = new Map(flotte.map((v) => [v.immatriculation, v.conducteur_nom]));

  it('names a distinct driver with a +242 06 number for each vehicle', () => {
    expect(new Set(flotte.map((v) => v.conducteur_nom)).size).toBe(4);
    for (const v of flotte) expect(v.telephone_conducteur).toMatch(/^\+242 06 \d{3} \d{2} \d{2}$/);
  });

  it.each([
    ['module2', 'conducteur_nom'],
    ['module3', 'conducteur_nom'],
    ['module4', 'signale_par'],
    ['module5', 'conducteur_nom'],
  ])('%s refers to example vehicles with their own driver (%s)', (id, cleConducteur) => {
    for (const e of mod(id).exemples) {
      expect(conducteurDe.has(e.immatriculation), texte(e.immatriculation)).toBe(true);
      expect(e[cleConducteur]).toBe(conducteurDe.get(e.immatriculation));
    }
  });

  it('ties one contract to each vehicle, and each payment to the contract of its vehicle', () => {
    const contrats = mod('module2').exemples;
    expect(contrats.map((c) => c.immatriculation)).toEqual(flotte.map((v) => v.immatriculation));
    const vehiculeDuContrat = new Map(contrats.map((c) => [c.numero_contrat, c.immatriculation]));
    for (const p of mod('module3').exemples) {
      expect(vehiculeDuContrat.get(p.numero_contrat), texte(p.reference_versement)).toBe(p.immatriculation);
    }
  });

  it('books the acquisition contract\'s payment on Compte B and all others on Compte A', () => {
    const typeDuContrat = new Map(mod('module2').exemples.map((c) => [c.numero_contrat, texte(c.type_contrat)]));
    for (const p of mod('module3').exemples) {
      const compteB = typeDuContrat.get(p.numero_contrat)?.includes('(Compte B)');
      expect(texte(p.compte_affectation).startsWith(compteB ? 'Compte B' : 'Compte A')).toBe(true);
    }
  });

  it('names the bus conductor only on the bus contract', () => {
    const nommes = mod('module2').exemples.filter((c) => texte(c.controleur_nom) !== '');
    expect(nommes.map((c) => c.numero_contrat)).toEqual(['CTR-BS-2026-04']);
  });

  it('asks the accident contributions agreed in the vehicle\'s contract', () => {
    const contrat = new Map(mod('module2').exemples.map((c) => [c.immatriculation, c]));
    const cle: Record<string, string> = { 'Catégorie B — Grave': 'contribution_cat_b', 'Catégorie C — Léger': 'contribution_cat_c' };
    const accidents = mod('module5').exemples.filter((a) => texte(a.type_dossier).startsWith('Accident'));
    expect(accidents).toHaveLength(2);
    for (const a of accidents) {
      const c = contrat.get(a.immatriculation);
      expect(a.montant_contribution_prevu).toBe(c?.[cle[texte(a.categorie_provisoire)] ?? '']);
    }
  });
});
