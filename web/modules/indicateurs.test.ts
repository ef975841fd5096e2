import { describe, expect, it } from 'vitest';
import { MODULES, moduleParId } from './index';
import { completerCalculs } from './fiche';
import type { DefinitionModule, Fiche } from './modele';

function mod(id: string): DefinitionModule {
  const m = moduleParId(id);
  if (!m) throw new Error(`module absent : ${id}`);
  return m;
}

/** Indicator values by label, on the given records. */
function valeurs(id: string, fiches: Fiche[]): Record<string, number> {
  return Object.fromEntries(mod(id).indicateurs.map((i) => [i.libelle, i.formule(fiches)]));
}

/** The module's examples as example generation stores them: computed fields filled. */
const exemples = (id: string): Fiche[] => mod(id).exemples.map((e) => completerCalculs(mod(id), e));

describe('indicator declarations', () => {
  it('declares each indicator with its display kind', () => {
    const decl = MODULES.map((m) =>
      m.indicateurs.map((i) => [i.libelle, i.estMontant === true, i.unite ?? null]),
    );
    expect(decl).toEqual([
      [
        ['Véhicules en flotte', false, null],
        ['En service / Acquisition', false, null],
        ['Bloqués / Immobilisés', false, null],
        ['Valeur totale du parc', true, null],
      ],
      [
        ['Contrats actifs', false, null],
        ['Acquisitions (Compte B)', false, null],
        ['Total versements réf.', true, null],
        ['Engagements acquisition', true, null],
      ],
      [
        ['Encaissé Exploitation (Compte A)', true, null],
        ['Encaissé Acquisition (Compte B)', true, null],
        ['Arriérés à recouvrer', true, null],
        ['Taux de recouvrement', false, '%'],
      ],
      [
        ['Coût technique total', true, null],
        ['Charge propriétaire', true, null],
        ['En réparation / Immobilisés', false, null],
        ['Total interventions', false, null],
      ],
      [
        ['Contributions & charges prévues', true, null],
        ['Montants déjà versés', true, null],
        ['Solde restant à verser', true, null],
        ['Dossiers accidents', false, null],
      ],
    ]);
  });

  it('gives 0 for every indicator of an empty list', () => {
    for (const m of MODULES) for (const i of m.indicateurs) expect(i.formule([]), i.libelle).toBe(0);
  });
});

describe('indicators on the examples', () => {
  it.each([
    ['module1', { 'Véhicules en flotte': 4, 'En service / Acquisition': 4, 'Bloqués / Immobilisés': 0, 'Valeur totale du parc': 22470000 }],
    ['module2', { 'Contrats actifs': 4, 'Acquisitions (Compte B)': 1, 'Total versements réf.': 163500, 'Engagements acquisition': 1200000 }],
    ['module3', { 'Encaissé Exploitation (Compte A)': 133500, 'Encaissé Acquisition (Compte B)': 450000, 'Arriérés à recouvrer': 12500, 'Taux de recouvrement': 98 }],
    ['module4', { 'Coût technique total': 90000, 'Charge propriétaire': 90000, 'En réparation / Immobilisés': 1, 'Total interventions': 3 }],
    ['module5', { 'Contributions & charges prévues': 125000, 'Montants déjà versés': 110000, 'Solde restant à verser': 15000, 'Dossiers accidents': 2 }],
  ])('%s', (id, attendu) => {
    expect(valeurs(id, exemples(id))).toEqual(attendu);
  });
});

describe('fleet indicators', () => {
  it.each([
    ['En service (Conforme)', 1, 0],
    ['En acquisition progressive', 1, 0],
    ['Non conforme — Bloqué', 0, 1],
    ['Immobilisé / Panne', 0, 1],
    ['Archivé', 0, 0],
    ['Prix intégralement réglé', 0, 0],
    ['en service (conforme)', 0, 0],
    ['', 0, 0],
  ])('status "%s" counts %i in service and %i blocked', (statut, enService, bloques) => {
    const v = valeurs('module1', [{ statut }]);
    expect([v['En service / Acquisition'], v['Bloqués / Immobilisés']]).toEqual([enService, bloques]);
  });

  it('adds acquisition values as numbers, empty ones counting 0', () => {
    const v = valeurs('module1', [{ valeur_acquisition: 850000 }, { valeur_acquisition: '' }, {}, { valeur_acquisition: '1500' }]);
    expect([v['Véhicules en flotte'], v['Valeur totale du parc']]).toEqual([4, 851500]);
  });
});

describe('contract indicators', () => {
  const fiches: Fiche[] = [
    { type_contrat: 'Acquisition progressive Taxi (Compte B)', statut: 'Actif', montant_versement_ref: 40000, prix_acquisition: 3000000 },
    { type_contrat: 'Exploitation ordinaire Taxi-moto (Compte A)', statut: 'Suspendu', montant_versement_ref: 32500, prix_acquisition: 1200000 },
    { type_contrat: 'Exploitation ordinaire Taxi-moto (Compte A)', statut: 'actif', montant_versement_ref: 10000 },
    { type_contrat: 'Acquisition progressive Moto (Compte B)', statut: 'Résilié', montant_versement_ref: 50000, prix_acquisition: '' },
  ];

  it('counts and adds only exact "Actif" contracts and "Acquisition" types', () => {
    expect(valeurs('module2', fiches)).toEqual({
      'Contrats actifs': 1,
      'Acquisitions (Compte B)': 2,
      'Total versements réf.': 40000,
      'Engagements acquisition': 3000000,
    });
  });
});

describe('payment indicators', () => {
  it('counts a missing or other account as Compte A', () => {
    const v = valeurs('module3', [
      { montant_verse: 1000 },
      { compte_affectation: 'Compte B — Acquisition progressive', montant_verse: 2000 },
      { compte_affectation: 'Autre', montant_verse: 4000 },
      { compte_affectation: 'compte b', montant_verse: 8000 },
    ]);
    expect([v['Encaissé Exploitation (Compte A)'], v['Encaissé Acquisition (Compte B)']]).toEqual([13000, 2000]);
  });

  it('adds arrears without rounding each record and ignores advances', () => {
    const v = valeurs('module3', [
      { montant_attendu: 100.4, montant_verse: 100 },
      { montant_attendu: 100.4, montant_verse: 100 },
      { montant_attendu: 32500, montant_verse: 40000 },
    ]);
    expect(v['Arriérés à recouvrer']).toBeCloseTo(0.8, 9);
  });

  it.each([
    [[[596000, 583500]], 98],
    [[[1000, 994]], 99], // 99.4
    [[[1000, 995]], 100], // 99.5 rounds up
    [[[200, 1], [0, 0]], 1], // 0.5 rounds up
    [[[1000, 5000]], 100], // capped
    [[[0, 5000]], 0], // nothing expected
    [[[1000, 0]], 0],
  ])('recovery rate of %j (expected, paid) is %i', (lignes, taux) => {
    const fiches = lignes.map(([montant_attendu, montant_verse]) => ({ montant_attendu, montant_verse }));
    expect(valeurs('module3', fiches)['Taux de recouvrement']).toBe(taux);
  });
});

describe('maintenance indicators', () => {
  it.each([
    ['Propriétaire', 10001, 10001],
    ['Partagé (50/50)', 10001, 5001], // 5 000.5 rounds up
    ['Partagé (50/50)', 10000, 5000],
    ['Conducteur', 10001, 0],
    ['propriétaire', 10000, 0],
    ['', 10000, 0],
  ])('"%s" on a cost of %i charges the owner %i', (responsable_financier, cout_total, charge) => {
    const v = valeurs('module4', [{ responsable_financier, cout_total }]);
    expect([v['Coût technique total'], v['Charge propriétaire']]).toEqual([cout_total, charge]);
  });

  it('reads the stored total, falling back to parts + labour only when it is missing', () => {
    const fiches: Fiche[] = [
      { cout_total: 500, cout_pieces: 100, cout_main_oeuvre: 100, responsable_financier: 'Propriétaire' },
      { cout_pieces: 300, cout_main_oeuvre: 200, responsable_financier: 'Partagé (50/50)' },
      { cout_total: null, cout_pieces: 1, cout_main_oeuvre: 0, responsable_financier: 'Partagé (50/50)' },
      { cout_total: 0, cout_pieces: 700, cout_main_oeuvre: 0, responsable_financier: 'Propriétaire' },
    ];
    const v = valeurs('module4', fiches);
    expect([v['Coût technique total'], v['Charge propriétaire']]).toEqual([1001, 500 + 250 + 1 + 0]);
  });

  it('counts records in repair, immobilised or reported', () => {
    const statuts = ['En réparation', 'Immobilisé', 'Signalé', 'Terminé', 'Immobilisé / Panne', ''];
    const v = valeurs('module4', statuts.map((statut) => ({ statut })));
    expect([v['En réparation / Immobilisés'], v['Total interventions']]).toEqual([3, 6]);
  });
});

describe('accident indicators', () => {
  it('never lets an overpaid file reduce the balance', () => {
    const v = valeurs('module5', [
      { montant_contribution_prevu: 15000, montant_verse_contribution: 20000 },
      { montant_contribution_prevu: 75000, montant_verse_contribution: 25000 },
    ]);
    expect(v).toMatchObject({
      'Contributions & charges prévues': 90000,
      'Montants déjà versés': 45000,
      'Solde restant à verser': 50000,
    });
  });

  it('counts only files whose type begins with "Accident"', () => {
    const types = [
      ...(mod('module5').champs.find((c) => c.cle === 'type_dossier')?.options ?? []),
      'accident léger',
      'Charge suite à Accident',
    ];
    expect(types).toHaveLength(6);
    expect(valeurs('module5', types.map((type_dossier) => ({ type_dossier })))['Dossiers accidents']).toBe(3);
  });
});
