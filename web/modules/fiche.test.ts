import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { completerCalculs, libelleFiche, valeursInitiales } from './fiche';
import type { Champ, DefinitionModule, Fiche } from './modele';
import { arrondi, nombre, texte } from './regles';

function module(champs: Champ[]): DefinitionModule {
  return {
    id: 'module9',
    nom: 'Essai',
    icone: 'essai',
    table: 'essai',
    objetCentral: 'Essai',
    champs,
    colonnes: champs.slice(0, 1).map((c) => c.cle),
    triDefaut: { colonne: champs[0]?.cle ?? 'id', sens: 'asc' },
    indicateurs: [],
    documents: [],
    parametres: [],
    exemples: [],
  };
}

// A small contract-like module: mode, percentages, amounts and two chained computed fields.
const contrat = module([
  { cle: 'numero_contrat', libelle: 'N° de contrat', type: 'texte', auto: () => 'CTR-' + String(Date.now()).slice(-4) },
  { cle: 'mode', libelle: 'Mode', type: 'select', options: ['Pourcentage', 'Forfait hebdomadaire'] },
  { cle: 'statut', libelle: 'Statut', type: 'statut', options: ['Actif', 'Suspendu', 'Clos'] },
  { cle: 'date_debut', libelle: 'Date de début', type: 'date' },
  { cle: 'versement_reference', libelle: 'Versement de référence (FCFA)', type: 'montant', auto: () => 32500 },
  { cle: 'montant_libre', libelle: 'Montant (FCFA)', type: 'montant' },
  { cle: 'nb_jours', libelle: 'Jours', type: 'entier' },
  { cle: 'consommation', libelle: 'Consommation', type: 'decimal' },
  { cle: 'observations', libelle: 'Observations', type: 'textarea' },
  { cle: 'vehicule', libelle: 'Véhicule', type: 'reference', reference: 'flotte_vehicules' },
  {
    cle: 'part_proprietaire_pct',
    libelle: 'Part propriétaire (%)',
    type: 'decimal',
    auto: () => 70,
    afficheSi: (f) => texte(f.mode) === 'Pourcentage',
  },
  {
    cle: 'part_proprietaire',
    libelle: 'Part propriétaire (FCFA)',
    type: 'calcule',
    calcule: (f) => arrondi((nombre(f.versement_reference) * nombre(f.part_proprietaire_pct)) / 100),
  },
  {
    cle: 'part_conducteur',
    libelle: 'Part conducteur (FCFA)',
    type: 'calcule',
    calcule: (f) => nombre(f.versement_reference) - nombre(f.part_proprietaire),
  },
]);

describe('valeursInitiales', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2027, 2, 5, 10, 0, 0, 1234));
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it('gives each type its initial value, in field order', () => {
    const v = valeursInitiales(contrat);
    expect(Object.keys(v)).toEqual(contrat.champs.map((c) => c.cle));
    expect(v).toEqual({
      numero_contrat: 'CTR-1234',
      mode: 'Pourcentage',
      statut: 'Actif',
      date_debut: '05/03/2027',
      versement_reference: 32500,
      montant_libre: '',
      nb_jours: '',
      consommation: '',
      observations: '',
      vehicule: '',
      part_proprietaire_pct: 70,
      part_proprietaire: 22750,
      part_conducteur: 9750,
    });
  });

  it('evaluates auto rules again for every new record', () => {
    const premier = valeursInitiales(contrat);
    vi.setSystemTime(new Date(2027, 2, 6, 8, 0, 0, 987));
    const second = valeursInitiales(contrat);
    expect(premier.numero_contrat).toBe('CTR-1234');
    expect(second.numero_contrat).toBe('CTR-0987');
    expect(second.date_debut).toBe('06/03/2027');
  });

  it.each<[string, Champ, unknown]>([
    ['select without options', { cle: 'c', libelle: 'C', type: 'select' }, ''],
    ['status with empty options', { cle: 'c', libelle: 'C', type: 'statut', options: [] }, ''],
    ['auto wins over the type', { cle: 'c', libelle: 'C', type: 'date', auto: () => '01/01/2000' }, '01/01/2000'],
    ['auto on a select', { cle: 'c', libelle: 'C', type: 'select', options: ['A', 'B'], auto: () => 'B' }, 'B'],
    ['computed without rule', { cle: 'c', libelle: 'C', type: 'calcule' }, ''],
  ])('%s', (_nom, champ, attendu) => {
    expect(valeursInitiales(module([champ])).c).toBe(attendu);
  });
});

describe('completerCalculs', () => {
  it('lets a computed field see an earlier computed field of the same pass', () => {
    const v = completerCalculs(contrat, { versement_reference: 40000, part_proprietaire_pct: 62.5, part_proprietaire: 1, part_conducteur: 1 });
    expect(v.part_proprietaire).toBe(25000);
    expect(v.part_conducteur).toBe(15000);
  });

  it('keeps every key, including hidden fields and metadata, and leaves the input alone', () => {
    const saisie: Fiche = {
      id: 'abc',
      version_enregistrement: 3,
      mode: 'Forfait hebdomadaire',
      versement_reference: 10000,
      part_proprietaire_pct: 30,
      cle_inconnue: 'gardée',
    };
    const copie = { ...saisie };
    const v = completerCalculs(contrat, saisie);
    expect(contrat.champs.find((c) => c.cle === 'part_proprietaire_pct')!.afficheSi!(v)).toBe(false);
    expect(v).toEqual({ ...copie, part_proprietaire: 3000, part_conducteur: 7000 });
    expect(saisie).toEqual(copie);
  });

  it('reads missing and empty values as zero', () => {
    const v = completerCalculs(contrat, { versement_reference: '' });
    expect(v.part_proprietaire).toBe(0);
    expect(v.part_conducteur).toBe(0);
  });

  it('does not store a non-finite result', () => {
    const ratio = module([
      { cle: 'a', libelle: 'A', type: 'entier' },
      { cle: 'b', libelle: 'B', type: 'entier' },
      { cle: 'ratio', libelle: 'Ratio', type: 'calcule', calcule: (f) => nombre(f.a) / nombre(f.b) },
    ]);
    expect(completerCalculs(ratio, { a: 5, b: 0 }).ratio).toBe(0);
    expect(completerCalculs(ratio, { a: 0, b: 0 }).ratio).toBe(0);
    expect(completerCalculs(ratio, { a: 5, b: 2 }).ratio).toBe(2.5);
  });

  it('leaves a computed field without rule as stored', () => {
    const m = module([{ cle: 'c', libelle: 'C', type: 'calcule' }]);
    expect(completerCalculs(m, { c: 12 })).toEqual({ c: 12 });
  });
});

describe('libelleFiche', () => {
  it.each<[string, Fiche, string]>([
    ['vehicle: registration', { id: 'v1', immatriculation: ' AB-123-CD ' }, 'AB-123-CD'],
    ['contract: contract number first', { id: 'c1', numero_contrat: 'CTR-2027-0001', immatriculation: 'AB-123-CD' }, 'CTR-2027-0001'],
    ['payment: payment reference', { id: 'p1', reference_versement: 'VRS-0042', immatriculation: 'AB-123-CD' }, 'VRS-0042'],
    ['payment: registration when the reference is empty', { id: 'p1', reference_versement: '', immatriculation: 'AB-123-CD' }, 'AB-123-CD'],
    ['payment: blank reference counts as empty', { id: 'p1', reference_versement: '   ', immatriculation: 'AB-123-CD' }, 'AB-123-CD'],
    ['accident: file reference', { id: 'a1', reference_dossier: 'ACC-7', immatriculation: 'AB-123-CD' }, 'ACC-7'],
    ['maintenance: registration', { id: 'm1', reference_facture: 'FAC-9', immatriculation: 'AB-123-CD' }, 'AB-123-CD'],
    ['maintenance without registration: id', { id: 'm1', reference_facture: 'FAC-9', immatriculation: '' }, 'm1'],
    ['numeric value', { id: 'x', numero_contrat: 42 }, '42'],
    ['nothing at all', {}, ''],
  ])('%s', (_nom, fiche, attendu) => {
    expect(libelleFiche(fiche)).toBe(attendu);
  });
});
