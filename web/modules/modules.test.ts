import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MODULES, moduleParId, moduleParTable } from './index';
import { completerCalculs, valeursInitiales } from './fiche';
import type { Champ, DefinitionModule, Fiche } from './modele';

function mod(id: string): DefinitionModule {
  const m = moduleParId(id);
  if (!m) throw new Error(`module absent : ${id}`);
  return m;
}

function champ(m: DefinitionModule, cle: string): Champ {
  const c = m.champs.find((x) => x.cle === cle);
  if (!c) throw new Error(`champ absent : ${m.id}.${cle}`);
  return c;
}

describe('module list', () => {
  it('holds the five modules in order with their tables', () => {
    expect(MODULES.map((m) => [m.id, m.table])).toEqual([
      ['module1', 'flotte_conducteurs'],
      ['module2', 'contrats_transport'],
      ['module3', 'versements_recettes'],
      ['module4', 'entretien_reparations'],
      ['module5', 'accidents_contributions'],
    ]);
  });

  it('finds modules by id and by table, and nothing for an unknown name', () => {
    for (const m of MODULES) {
      expect(moduleParId(m.id)).toBe(m);
      expect(moduleParTable(m.table)).toBe(m);
    }
    expect(moduleParId('module6')).toBeUndefined();
    expect(moduleParId('flotte_conducteurs')).toBeUndefined();
    expect(moduleParTable('module1')).toBeUndefined();
    expect(moduleParTable('comptes')).toBeUndefined();
  });

  it.each([
    ['module1', 'Flotte', 'camion', 'Véhicule & conducteur', 'immatriculation', 'asc'],
    ['module2', 'Contrats', 'dossier', 'Contrat transport', 'numero_contrat', 'desc'],
    ['module3', 'Versements', 'paiement', 'Versement / Recette', 'date_versement', 'desc'],
    ['module4', 'Entretien', 'calendrier', 'Intervention technique', 'date_signalement', 'desc'],
    ['module5', 'Accidents', 'alerte', 'Dossier accident / charge', 'date_evenement', 'desc'],
  ])('%s: short name, icon, central object and default sort', (id, nomCourt, icone, objet, colonne, sens) => {
    const m = mod(id);
    expect([m.nomCourt, m.icone, m.objetCentral, m.triDefaut]).toEqual([nomCourt, icone, objet, { colonne, sens }]);
  });
});

describe.each(MODULES.map((m) => [m.id, m] as const))('%s definition', (_id, m) => {
  const cles = m.champs.map((c) => c.cle);

  it('has unique field keys and six list columns that are fields', () => {
    expect(new Set(cles).size).toBe(cles.length);
    expect(m.colonnes).toHaveLength(6);
    expect(new Set(m.colonnes).size).toBe(6);
    for (const c of m.colonnes) expect(cles).toContain(c);
    expect(cles).toContain(m.triDefaut.colonne);
  });

  it('gives choices to every select and status field and only to them', () => {
    for (const c of m.champs) {
      if (c.type === 'select' || c.type === 'statut') {
        expect(c.options?.length, c.cle).toBeGreaterThan(1);
        expect(new Set(c.options).size, c.cle).toBe(c.options?.length);
      } else {
        expect(c.options, c.cle).toBeUndefined();
      }
    }
  });

  it('has a rule on exactly the computed fields and a target on exactly the references', () => {
    for (const c of m.champs) {
      expect(typeof c.calcule === 'function', c.cle).toBe(c.type === 'calcule');
      expect(c.reference !== undefined, c.cle).toBe(c.type === 'reference');
      if (c.reference !== undefined) expect(moduleParTable(c.reference), c.cle).toBeDefined();
    }
  });

  it('ends with its status field, the only "statut" field, which is required', () => {
    const statuts = m.champs.filter((c) => c.type === 'statut');
    expect(statuts.map((c) => c.cle)).toEqual(['statut']);
    expect(m.champs[m.champs.length - 1]).toBe(statuts[0]);
    expect(statuts[0]?.obligatoire).toBe(true);
    expect(m.colonnes[5]).toBe('statut');
  });

  it('catalogues two signable A4 documents and declares its parameters', () => {
    expect(m.documents).toHaveLength(2);
    for (const d of m.documents) expect([d.format, d.signable]).toEqual(['A4', true]);
    expect(new Set(m.documents.map((d) => d.id)).size).toBe(2);
    expect(m.parametres.length).toBeGreaterThan(0);
    expect(new Set(m.parametres.map((p) => p.cle)).size).toBe(m.parametres.length);
  });
});

describe('fields and choices', () => {
  it.each([
    ['module1', 16, ['numero_interne', 'categorie_vehicule', 'immatriculation', 'marque_modele']],
    ['module2', 27, ['numero_contrat', 'type_contrat', 'immatriculation', 'conducteur_nom']],
    ['module3', 24, ['reference_versement', 'compte_affectation', 'numero_contrat', 'immatriculation']],
    ['module4', 17, ['reference_facture', 'immatriculation', 'type_intervention', 'date_signalement']],
    ['module5', 14, ['reference_dossier', 'type_dossier', 'date_evenement', 'lieu']],
  ])('%s has %i fields, beginning with the expected ones', (id, n, debut) => {
    const m = mod(id);
    expect(m.champs).toHaveLength(n);
    expect(m.champs.slice(0, 4).map((c) => c.cle)).toEqual(debut);
  });

  it.each([
    ['module1', 'statut', ['En service (Conforme)', 'Non conforme — Bloqué', 'Immobilisé / Panne', 'En acquisition progressive', 'Prix intégralement réglé', 'Transfert de propriété finalisé', 'Archivé']],
    ['module2', 'statut', ['Actif', 'En préparation', 'Prêt à signer', 'Suspendu', 'Prix intégralement réglé', 'Transfert de propriété finalisé', 'Résilié']],
    ['module3', 'statut', ['Soldé', 'Partiel / Arriéré', 'Avance / Crédit', 'En retard', 'Reporté', 'Suspendu', 'Corrigé']],
    ['module4', 'statut', ['Terminé', 'En réparation', 'Signalé', 'Immobilisé']],
    ['module5', 'statut', ['Ouvert — Déclaration', 'En instruction', 'Contribution partielle', 'Contribution versée', 'Clos']],
    ['module2', 'mode_calcul', ['Forfait hebdomadaire (Lundi-Vendredi, versement samedi)', 'Forfait journalier', 'Pourcentage sur recette brute récapitulative', 'Pourcentage sur recette nette (après charges déductibles)']],
    ['module3', 'compte_affectation', ['Compte A — Exploitation ordinaire', 'Compte B — Acquisition progressive']],
    ['module4', 'responsable_financier', ['Propriétaire', 'Conducteur', 'Partagé (50/50)']],
  ])('%s.%s lists its choices in order', (id, cle, options) => {
    expect(champ(mod(id), cle).options).toEqual(options);
  });

  it('gives the contract types with the three Compte A types first', () => {
    const types = champ(mod('module2'), 'type_contrat').options ?? [];
    expect(types).toHaveLength(6);
    expect(types.slice(0, 3).every((t) => t.endsWith('(Compte A)'))).toBe(true);
    expect(types.slice(3).every((t) => t.startsWith('Acquisition progressive') && t.endsWith('(Compte B)'))).toBe(true);
  });

  it('points every reference at the expected table', () => {
    const refs = MODULES.flatMap((m) =>
      m.champs.filter((c) => c.type === 'reference').map((c) => `${m.id}.${c.cle}->${c.reference}`),
    );
    expect(refs).toEqual([
      'module2.immatriculation->flotte_conducteurs',
      'module3.numero_contrat->contrats_transport',
      'module3.immatriculation->flotte_conducteurs',
      'module4.immatriculation->flotte_conducteurs',
      'module5.immatriculation->flotte_conducteurs',
    ]);
  });
});

describe('initial values', () => {
  // Local time whose millisecond count ends in 7042 whatever the time zone (offsets are whole minutes).
  const instant = new Date(2027, 5, 15, 12, 0, 7, 42);

  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(instant);
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it.each([
    ['module1', 'numero_interne', 'VEH-7042'],
    ['module2', 'numero_contrat', 'CTR-2027-7042'],
    ['module3', 'reference_versement', 'VER-2027-7042'],
    ['module4', 'reference_facture', 'FAC-2027-7042'],
    ['module5', 'reference_dossier', 'ACC-2027-7042'],
  ])('%s.%s starts as a dated reference', (id, cle, attendu) => {
    expect(valeursInitiales(mod(id))[cle]).toBe(attendu);
  });

  it('evaluates the reference anew for every new record, keeping leading zeros', () => {
    const m = mod('module2');
    vi.setSystemTime(instant.getTime() + 1);
    expect(valeursInitiales(m).numero_contrat).toBe('CTR-2027-7043');
    vi.setSystemTime(instant.getTime() - 7000);
    expect(valeursInitiales(m).numero_contrat).toBe('CTR-2027-0042');
    expect(valeursInitiales(mod('module1')).numero_interne).toBe('VEH-0042');
  });

  it('starts a contract with the reference payment, the percentages and the contract defaults', () => {
    const v = valeursInitiales(mod('module2'));
    expect(v).toMatchObject({
      type_contrat: 'Exploitation ordinaire Taxi-moto (Compte A)',
      mode_calcul: 'Forfait hebdomadaire (Lundi-Vendredi, versement samedi)',
      montant_versement_ref: 32500,
      moyenne_indicative_jour: 6500,
      jour_versement: 'Samedi',
      jours_personnels: 'Samedi et Dimanche',
      periode_prealable_mois: 5,
      part_proprietaire_pct: 70,
      part_chauffeur_pct: 30,
      part_controleur_pct: 0,
      prix_acquisition: 1200000,
      apport_initial: 0,
      duree_mois: 12,
      nb_echeances_prevues: 24,
      // hidden for an ordinary contract, but computed and kept
      total_plan_acquisition: 780000,
      contribution_cat_c: 15000,
      contribution_cat_b: 75000,
      contribution_cat_a: 350000,
      regle_reparations: 'Propriétaire (grosses pannes) / Conducteur (entretien courant)',
      statut: 'Actif',
      date_debut: '15/06/2027',
      date_fin: '15/06/2027',
      conducteur_nom: '',
      immatriculation: '',
      clauses_particulieres: '',
    });
  });

  it.each([
    ['module1', { kilometrage: 0, valeur_acquisition: '', date_acquisition: '15/06/2027' }],
    [
      'module3',
      {
        recette_declaree: 0,
        charges_deductibles: 0,
        part_proprietaire_pct: 0,
        part_chauffeur_pct: 0,
        part_controleur_pct: 0,
        montant_attendu: 32500,
        montant_verse: '',
        part_proprietaire_calc: 32500,
        part_chauffeur_calc: 0,
        part_controleur_calc: 0,
        reste_a_verser: 32500,
        avance_credit: 0,
        date_versement: '15/06/2027',
      },
    ],
    ['module4', { cout_pieces: '', cout_main_oeuvre: '', cout_total: 0, urgence: 'Normale' }],
    ['module5', { montant_contribution_prevu: '', solde_contribution: 0, lieu: '' }],
  ])('%s starts with its defaults and computed values', (id, attendu) => {
    expect(valeursInitiales(mod(id))).toMatchObject(attendu);
  });

  it('gives every select and status field its first option when it has no rule of its own', () => {
    for (const m of MODULES) {
      const v = valeursInitiales(m);
      for (const c of m.champs) {
        if (c.type === 'select' || c.type === 'statut') expect(v[c.cle], `${m.id}.${c.cle}`).toBe(c.options?.[0]);
      }
    }
  });

  it('has initial-value rules on exactly the documented fields', () => {
    const avecAuto = MODULES.flatMap((m) => m.champs.filter((c) => c.auto).map((c) => `${m.id}.${c.cle}`));
    expect(avecAuto).toEqual([
      'module1.numero_interne',
      'module1.kilometrage',
      ...[
        'numero_contrat', 'montant_versement_ref', 'jours_personnels', 'periode_prealable_mois',
        'part_proprietaire_pct', 'part_chauffeur_pct', 'part_controleur_pct', 'prix_acquisition',
        'apport_initial', 'duree_mois', 'nb_echeances_prevues', 'contribution_cat_c',
        'contribution_cat_b', 'contribution_cat_a',
      ].map((c) => `module2.${c}`),
      ...[
        'reference_versement', 'recette_declaree', 'charges_deductibles', 'part_proprietaire_pct',
        'part_chauffeur_pct', 'part_controleur_pct', 'montant_attendu',
      ].map((c) => `module3.${c}`),
      'module4.reference_facture',
      'module5.reference_dossier',
    ]);
  });
});

describe('conditional contract fields', () => {
  const m = mod('module2');
  const pourcentages = ['part_proprietaire_pct', 'part_chauffeur_pct', 'part_controleur_pct'];
  const acquisition = ['prix_acquisition', 'apport_initial', 'duree_mois', 'nb_echeances_prevues', 'total_plan_acquisition'];
  const visibles = (f: Fiche) => m.champs.filter((c) => c.afficheSi?.(f) ?? true).map((c) => c.cle);

  it('has conditions on exactly the percentage and acquisition fields, and no other module has any', () => {
    expect(m.champs.filter((c) => c.afficheSi).map((c) => c.cle)).toEqual([...pourcentages, ...acquisition]);
    for (const autre of MODULES.filter((x) => x !== m)) {
      expect(autre.champs.some((c) => c.afficheSi), autre.id).toBe(false);
    }
  });

  it.each([
    ['Forfait hebdomadaire (Lundi-Vendredi, versement samedi)', false],
    ['Forfait journalier', false],
    ['Pourcentage sur recette brute récapitulative', true],
    ['Pourcentage sur recette nette (après charges déductibles)', true],
    ['pourcentage libre', false],
    ['', false],
  ])('mode "%s" shows the percentages: %s', (mode_calcul, montre) => {
    const v = visibles({ mode_calcul });
    for (const cle of pourcentages) expect(v.includes(cle), cle).toBe(montre);
  });

  it.each([
    ['Exploitation ordinaire Taxi-moto (Compte A)', false],
    ['Exploitation Taxi — Pourcentage ou Forfait (Compte A)', false],
    ['Exploitation Bus / Minibus — Multi-intervenants (Compte A)', false],
    ['Acquisition progressive Moto (Compte B)', true],
    ['Acquisition progressive Taxi (Compte B)', true],
    ['Acquisition progressive Bus / Autre véhicule (Compte B)', true],
    ['acquisition progressive', false],
  ])('type "%s" shows the acquisition fields: %s', (type_contrat, montre) => {
    const v = visibles({ type_contrat });
    for (const cle of acquisition) expect(v.includes(cle), cle).toBe(montre);
  });

  it('keeps the hidden percentages of a daily fixed-amount contract', () => {
    const v = completerCalculs(m, { ...valeursInitiales(m), mode_calcul: 'Forfait journalier' });
    expect(visibles(v)).not.toContain('part_proprietaire_pct');
    expect([v.part_proprietaire_pct, v.part_chauffeur_pct, v.part_controleur_pct]).toEqual([70, 30, 0]);
    expect(v.moyenne_indicative_jour).toBe(32500);
  });
});
