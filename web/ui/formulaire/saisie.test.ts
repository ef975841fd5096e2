import { describe, expect, it } from 'vitest';
import { MODULES } from '../../modules';
import { valeursInitiales } from '../../modules/fiche';
import { controlerSaisieDate, controlerSortieDate, masquerDate, partieSousCurseur, validerDate } from './dates';
import { afficherNombre, lireSaisieNumerique } from './numerique';
import { validerFormulaire } from './validation';
import { champsCreationRapide, validerCreationRapide } from './CreationRapide';

describe('validerDate', () => {
  it.each([
    ['20/11/2026', '2026-11-20'],
    [' 29/02/2028 ', '2028-02-29'],
    ['01/01/1900', '1900-01-01'],
    ['31/12/2100', '2100-12-31'],
  ])('accepts %j', (t, iso) => {
    expect(validerDate(t)).toEqual({ valide: true, iso });
  });
  it.each([
    ['31/02/2026', "La date 31/02/2026 n'existe pas dans le calendrier."],
    ['29/02/2025', "La date 29/02/2025 n'existe pas dans le calendrier."],
    ['00/05/2026', "La date 00/05/2026 n'existe pas dans le calendrier."],
    ['31/04/2026', "La date 31/04/2026 n'existe pas dans le calendrier."],
    ['15/13/2026', 'Le mois doit être compris entre 01 et 12.'],
    ['15/00/2026', 'Le mois doit être compris entre 01 et 12.'],
    ['15/06/1899', "L'année doit être comprise entre 1900 et 2100."],
    ['15/06/2101', "L'année doit être comprise entre 1900 et 2100."],
    ['16/20/26', 'Format attendu : JJ/MM/AAAA (ex. 20/11/2026).'],
    ['2026-11-20', 'Format attendu : JJ/MM/AAAA (ex. 20/11/2026).'],
    ['', 'Format attendu : JJ/MM/AAAA (ex. 20/11/2026).'],
  ])('refuses %j', (t, erreur) => {
    expect(validerDate(t)).toEqual({ valide: false, erreur });
  });
});

describe('masquerDate', () => {
  it.each([
    ['2026-11-20', '20/11/2026'],
    ['2026-11-20T10:00', '20/11/2026'],
    ['2', '2'],
    ['20', '20'],
    ['201', '20/1'],
    ['2011', '20/11'],
    ['20112', '20/11/2'],
    ['20/11/2026', '20/11/2026'],
    ['201120261234', '20/11/2026'],
    ['1/6/2026', '16/20/26'],
    ['ab12c', '12'],
    ['', ''],
  ])('%j → %j', (t, m) => {
    expect(masquerDate(t)).toBe(m);
  });
});

describe('controlerSaisieDate and the check on leaving', () => {
  const ok = { valide: true };
  it.each([
    ['', true, { valide: false, erreur: 'La date est obligatoire (format JJ/MM/AAAA).' }],
    ['', false, ok],
    ['3', true, ok],
    ['32', true, { valide: false, erreur: 'Le jour doit être compris entre 01 et 31.' }],
    ['00', false, { valide: false, erreur: 'Le jour doit être compris entre 01 et 31.' }],
    ['31/1', false, ok],
    ['31/13', false, { valide: false, erreur: 'Le mois doit être compris entre 01 et 12.' }],
    ['31/02/202', false, ok],
    ['31/02/2026', false, { valide: false, erreur: "La date 31/02/2026 n'existe pas dans le calendrier." }],
    ['16/20/26', false, { valide: false, erreur: 'Le mois doit être compris entre 01 et 12.' }],
  ])('live %j (required %s)', (t, obligatoire, attendu) => {
    expect(controlerSaisieDate(t, obligatoire)).toEqual(attendu);
  });
  it.each([
    ['', true, { valide: false, erreur: 'La date est obligatoire (format JJ/MM/AAAA).' }],
    ['', false, ok],
    ['12/05', false, { valide: false, erreur: 'Format attendu : JJ/MM/AAAA (ex. 20/11/2026).' }],
    ['12/05/2026', true, ok],
  ])('on leaving %j (required %s)', (t, obligatoire, attendu) => {
    expect(controlerSortieDate(t, obligatoire)).toEqual(attendu);
  });
  it.each([
    [0, [0, 2]], [2, [0, 2]], [3, [3, 5]], [5, [3, 5]], [6, [6, 10]], [10, [6, 10]],
  ])('cursor %i selects %j', (pos, partie) => {
    expect(partieSousCurseur(pos)).toEqual(partie);
  });
});

describe('numeric entry', () => {
  it.each([
    ['1,5', 'montant', 15],
    ['12 500', 'montant', 12500],
    ['25\u00a0000,75', 'montant', 2500075],
    ['25 000,75', 'decimal', 25000.75],
    ['10,5', 'decimal', 10.5],
    ['-3', 'entier', -3],
    ['-', 'entier', ''],
    ['.', 'decimal', ''],
    ['-.', 'decimal', ''],
    ['', 'montant', ''],
    ['abc', 'montant', ''],
    ['1.2.3', 'decimal', ''],
    ['3-', 'entier', ''],
    ['12\u202f345', 'entier', 12345],
    ['7,5', 'entier', 75],
  ] as const)('%j in %s gives %j', (t, type, v) => {
    expect(lireSaisieNumerique(t, type)).toBe(v);
  });
  it.each([
    ['', 'montant', ''],
    [null, 'montant', ''],
    ['abc', 'montant', 'abc'],
    [32500, 'montant', '32 500'],
    [-1234567.9, 'entier', '-1 234 567'],
    [10.5, 'decimal', '10,5'],
    [1234.56789, 'decimal', '1 234,5679'],
    [-0.5, 'decimal', '-0,5'],
    [7, 'decimal', '7'],
    [0, 'montant', '0'],
    [1.2345678901234568e22, 'montant', '12 345 678 901 234 567 741 440'],
  ] as const)('%j as %s shows %j', (v, type, texte) => {
    expect(afficherNombre(v, type)).toBe(texte);
  });
});

describe('validerFormulaire', () => {
  const [m1, m2] = MODULES;
  it('checks required fields, dates and signs of the shown fields in order', () => {
    const v = { ...valeursInitiales(m2), conducteur_nom: '  ', immatriculation: 'BZ-1', date_debut: '31/02/2026', date_fin: '',
      montant_versement_ref: -5, mode_calcul: 'Pourcentage sur recette brute récapitulative', part_proprietaire_pct: -10 };
    expect(validerFormulaire(m2, v)).toEqual({
      conducteur_nom: 'Le champ « Conducteur / Bénéficiaire » est obligatoire.',
      date_debut: "La date 31/02/2026 n'existe pas dans le calendrier.",
      montant_versement_ref: 'Le champ « Versement de référence (FCFA, modifiable) » ne peut pas être négatif.',
    });
  });
  it('neither shows nor validates hidden fields', () => {
    const v = { ...valeursInitiales(m2), conducteur_nom: 'A', immatriculation: 'B', duree_mois: -3, prix_acquisition: '' };
    expect(validerFormulaire(m2, v)).toEqual({});
    expect(validerFormulaire(m2, { ...v, type_contrat: 'Acquisition progressive Moto (Compte B)' })).toEqual({
      duree_mois: 'Le champ « Durée contrat d\'acquisition (mois) » ne peut pas être négatif.',
    });
  });
  it('refuses numbers too large to be stored as typed, in amounts, whole numbers and decimals', () => {
    const v = { ...valeursInitiales(m2), conducteur_nom: 'A', immatriculation: 'B' };
    expect(validerFormulaire(m2, { ...v, montant_versement_ref: Number.MAX_SAFE_INTEGER })).toEqual({});
    expect(validerFormulaire(m2, { ...v, montant_versement_ref: lireSaisieNumerique('12345678901234567890123', 'montant'), part_proprietaire_pct: -1e17,
      mode_calcul: 'Pourcentage sur recette brute récapitulative' })).toEqual({
      montant_versement_ref: 'Le champ « Versement de référence (FCFA, modifiable) » est trop grand (au plus 9 007 199 254 740 991).',
      part_proprietaire_pct: 'Le champ « Part propriétaire (%) » est trop grand (au plus 9 007 199 254 740 991).',
    });
  });
  it('accepts a complete new vehicle and refuses a negative distance', () => {
    const v = { ...valeursInitiales(m1), immatriculation: 'BZ-1', marque_modele: 'TVS', conducteur_nom: 'Jean' };
    expect(validerFormulaire(m1, v)).toEqual({});
    expect(Object.keys(validerFormulaire(m1, { ...v, kilometrage: -1 }))).toEqual(['kilometrage']);
  });
});

describe('quick-creation fields', () => {
  it.each([
    ['module1', 'numero_interne categorie_vehicule immatriculation marque_modele numero_chassis date_acquisition conducteur_nom statut'],
    ['module2', 'numero_contrat type_contrat immatriculation conducteur_nom controleur_nom date_debut mode_calcul montant_versement_ref statut'],
    ['module4', 'reference_facture immatriculation type_intervention date_signalement urgence signale_par prestataire cout_pieces cout_main_oeuvre responsable_financier statut'],
  ])('%s: the first six entry fields, then the further required ones', (id, cles) => {
    const m = MODULES.find((x) => x.id === id)!;
    expect(champsCreationRapide(m, valeursInitiales(m)).map((c) => c.cle).join(' ')).toBe(cles);
  });

  it('checks required fields, dates with their label, and signs', () => {
    const m1 = MODULES[0];
    const champs = champsCreationRapide(m1, valeursInitiales(m1));
    const v = { ...valeursInitiales(m1), immatriculation: 'A', marque_modele: ' ', conducteur_nom: 'C', date_acquisition: '30/02/2026' };
    expect(validerCreationRapide(champs, v)).toEqual({
      marque_modele: 'Le champ « Marque et modèle » est obligatoire.',
      date_acquisition: "Date d'acquisition : La date 30/02/2026 n'existe pas dans le calendrier.",
    });
    expect(validerCreationRapide(champs, { ...v, marque_modele: 'B', date_acquisition: '' })).toEqual({});
    const m4 = MODULES.find((m) => m.id === 'module4')!;
    const w = { ...valeursInitiales(m4), immatriculation: 'A', cout_pieces: 1e20 };
    expect(validerCreationRapide(champsCreationRapide(m4, w), w)).toMatchObject({
      cout_pieces: expect.stringContaining('est trop grand (au plus 9 007 199 254 740 991).'),
    });
  });
});
