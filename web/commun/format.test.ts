import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  dateDuJour,
  dateIsoVersAffichage,
  estChampKilometrage,
  estChampMontant,
  estChampPourcentage,
  formaterIndicateur,
  formaterMontant,
  formaterValeurChamp,
  libelleDevise,
  montantEnLettres,
  nombreEnLettres,
} from './format';

const NBSP = '\u00a0';
const NNBSP = '\u202f';

describe('formaterMontant', () => {
  it.each([
    [1234567.4, 'FCFA', '1 234 567 FCFA'],
    [1234567.5, 'FCFA', '1 234 568 FCFA'],
    [0, 'FCFA', '0 FCFA'],
    [999, 'CDF', '999 CDF'],
    [1000, 'CDF', '1 000 CDF'],
    [-1500.5, 'FCFA', '-1 500 FCFA'],
    [-1500.6, 'FCFA', '-1 501 FCFA'],
    [2.5, 'FCFA', '3 FCFA'],
    [-2.5, 'FCFA', '-2 FCFA'],
    [-0.4, 'FCFA', '0 FCFA'],
    ['abc', 'FCFA', '0 FCFA'],
    ['32500', 'FCFA', '32 500 FCFA'],
    ['', 'FCFA', '0 FCFA'],
    [null, 'FCFA', '0 FCFA'],
    [Number.NaN, 'FCFA', '0 FCFA'],
    [Number.POSITIVE_INFINITY, 'FCFA', '0 FCFA'],
    [1e21, 'FCFA', '1 000 000 000 000 000 000 000 FCFA'],
  ])('%s in %s gives %s', (valeur, devise, attendu) => {
    expect(formaterMontant(valeur, devise)).toBe(attendu);
  });

  it('uses FCFA and ordinary spaces by default', () => {
    const t = formaterMontant(1234567);
    expect(t).toBe('1 234 567 FCFA');
    expect(t).not.toMatch(/[\u00a0\u202f]/);
  });
});

describe('estChampMontant', () => {
  it.each([
    ['numero', 'montant', true],
    ['kilometrage', 'montant', true],
    ['montant_verse', 'calcule', true],
    ['part_proprietaire', 'calcule', true],
    ['part_proprietaire_pct', 'decimal', false],
    ['Solde_Restant', 'entier', true],
    ['cout_piece', 'decimal', true],
    ['contribution_c', 'entier', true],
    ['penalite_retard', 'calcule', true],
    ['nb_jours_retard', 'entier', false],
    ['total_km', 'calcule', false],
    ['taux_recouvrement', 'calcule', false],
    ['duree_mois', 'entier', false],
    ['kilometrage', 'entier', false],
    ['places', 'entier', false],
    ['montant_verse', 'texte', false],
    ['prix', 'select', false],
    ['montant', 'date', false],
  ])('%s of type %s: %s', (cle, type, attendu) => {
    expect(estChampMontant(cle, type)).toBe(attendu);
  });
});

describe('estChampKilometrage', () => {
  it.each([
    ['kilometrage_actuel', 'Kilométrage actuel', true],
    ['compteur', 'Compteur (km)', true],
    ['km_depart', 'Départ', true],
    ['distance', 'Distance KM', true],
    ['tarif_km', 'Tarif au km (FCFA)', false],
    ['prix_kilometre', 'Prix', false],
    ['cout_km', 'Coût', false],
    ['montant_km', 'Montant', false],
    ['kmh', 'Vitesse', false],
    ['vitesse', 'Vitesse (kmh)', false],
    ['statut', 'Statut', false],
  ])('%s / %s: %s', (cle, libelle, attendu) => {
    expect(estChampKilometrage(cle, libelle)).toBe(attendu);
  });
});

describe('estChampPourcentage', () => {
  it.each([
    ['part_proprietaire_pct', 'Part propriétaire', true],
    ['part', 'Part pct', true],
    ['pourcentage_conducteur', 'Part', true],
    ['taux', 'Taux (%)', true],
    ['taux', 'Taux ()', true],
    ['%remise', 'Remise', true],
    ['taux', 'Pourcentage appliqué', true],
    ['montant_pct', 'Montant (%)', false],
    ['pctx', 'Valeur', false],
    ['taux', 'Taux', false],
    ['remise', 'Remise % appliquée', false],
  ])('%s / %s: %s', (cle, libelle, attendu) => {
    expect(estChampPourcentage(cle, libelle)).toBe(attendu);
  });
});

describe('formaterValeurChamp', () => {
  const montant = { cle: 'montant_verse', libelle: 'Montant versé (FCFA)', type: 'montant' };
  const texte = { cle: 'observations', libelle: 'Observations', type: 'texte' };
  const km = { cle: 'kilometrage_actuel', libelle: 'Kilométrage actuel', type: 'entier' };
  const pct = { cle: 'part_proprietaire_pct', libelle: 'Part propriétaire (%)', type: 'decimal' };
  const pctEntier = { cle: 'taux', libelle: 'Taux (%)', type: 'entier' };
  const pctTexte = { cle: 'taux', libelle: 'Taux (%)', type: 'texte' };
  const entier = { cle: 'places', libelle: 'Places', type: 'entier' };
  const decimal = { cle: 'consommation', libelle: 'Consommation', type: 'decimal' };
  const calcule = { cle: 'part_proprietaire', libelle: 'Part propriétaire', type: 'calcule' };
  const date = { cle: 'date_versement', libelle: 'Date', type: 'date' };

  it.each([
    ['amount, no-break space', montant, `25${NBSP}000`, 'FCFA', '25 000 FCFA'],
    ['amount, narrow no-break space', montant, `1${NNBSP}234${NNBSP}567`, 'CDF', '1 234 567 CDF'],
    ['amount, ordinary space and comma', montant, '1 500,6', 'FCFA', '1 501 FCFA'],
    ['amount, first comma only', montant, '1,5,0', 'FCFA', '0 FCFA'],
    ['amount, number', montant, 32500, 'FCFA', '32 500 FCFA'],
    ['amount, empty', montant, '', 'FCFA', '0 FCFA'],
    ['amount, missing', montant, undefined, 'CDF', '0 CDF'],
    ['amount, text', montant, 'n/a', 'FCFA', '0 FCFA'],
    ['computed amount', calcule, 22750.4, 'FCFA', '22 750 FCFA'],
    ['empty text', texte, '', 'FCFA', '—'],
    ['blank text', texte, `  ${NBSP}`, 'FCFA', '—'],
    ['null', texte, null, 'FCFA', '—'],
    ['text trimmed', texte, '  RAS  ', 'FCFA', 'RAS'],
    ['date text', date, '05/03/2027', 'FCFA', '05/03/2027'],
    ['distance', km, 148200, 'FCFA', '148 200 km'],
    ['distance, typed text', km, `148${NBSP}200,5`, 'FCFA', '148 201 km'],
    ['distance, not a number', km, 'inconnu', 'FCFA', 'inconnu'],
    ['distance, empty', km, '', 'FCFA', '—'],
    ['percentage decimal', pct, 12.5, 'FCFA', '12,5 %'],
    ['percentage two decimals', pct, 33.3333, 'FCFA', '33,33 %'],
    ['percentage whole', pct, 70, 'FCFA', '70 %'],
    ['percentage entier keeps decimals', pctEntier, 12.345, 'FCFA', '12,35 %'],
    ['percentage text type', pctTexte, '12.5', 'FCFA', '12.5'],
    ['entier grouped', entier, 1234567, 'FCFA', '1 234 567'],
    ['entier rounded away from zero', entier, -2.5, 'FCFA', '-3'],
    ['entier, text with no-break spaces', entier, `12${NNBSP}345`, 'FCFA', '12 345'],
    ['decimal', decimal, 1234.567, 'FCFA', '1 234,57'],
    ['decimal half away from zero', decimal, -0.125, 'FCFA', '-0,13'],
    ['decimal tiny negative', decimal, -0.001, 'FCFA', '0'],
    ['decimal with comma', decimal, '7,25', 'FCFA', '7,25'],
    ['decimal not a number', decimal, 'abc', 'FCFA', 'abc'],
  ])('%s', (_nom, champ, valeur, devise, attendu) => {
    expect(formaterValeurChamp(champ, valeur, devise)).toBe(attendu);
  });

  it('writes every digit group with an ordinary space', () => {
    for (const [champ, valeur] of [
      [entier, 123456789],
      [decimal, 9876543.21],
      [pct, 1234.5],
      [km, 1e9],
    ] as const) {
      expect(formaterValeurChamp(champ, valeur)).not.toMatch(/[\u00a0\u202f]/);
    }
  });

  it('defaults to FCFA', () => {
    expect(formaterValeurChamp(montant, 1000)).toBe('1 000 FCFA');
  });
});

describe('formaterIndicateur', () => {
  it.each([
    [{ estMontant: true }, 1234567, 'FCFA', '1 234 567 FCFA'],
    [{ estMontant: true }, 1234567, 'CDF', '1 234 567 CDF'],
    [{ unite: '%' }, 88, 'FCFA', '88 %'],
    [{ unite: 'km' }, 1500, 'FCFA', '1500 km'],
    [{}, 1234567, 'FCFA', '1234567'],
    [{}, 2.5, 'FCFA', '2.5'],
    [{}, Number.NaN, 'FCFA', '0'],
  ])('%o with %s', (indicateur, valeur, devise, attendu) => {
    expect(formaterIndicateur(indicateur, valeur, devise)).toBe(attendu);
  });
});

describe('nombreEnLettres', () => {
  it.each([
    [0, 'zéro'],
    [1, 'un'],
    [16, 'seize'],
    [17, 'dix-sept'],
    [20, 'vingt'],
    [21, 'vingt et un'],
    [22, 'vingt-deux'],
    [30, 'trente'],
    [61, 'soixante et un'],
    [70, 'soixante-dix'],
    [71, 'soixante et onze'],
    [72, 'soixante-douze'],
    [79, 'soixante-dix-neuf'],
    [80, 'quatre-vingts'],
    [81, 'quatre-vingt-un'],
    [89, 'quatre-vingt-neuf'],
    [90, 'quatre-vingt-dix'],
    [91, 'quatre-vingt-onze'],
    [99, 'quatre-vingt-dix-neuf'],
    [100, 'cent'],
    [101, 'cent un'],
    [180, 'cent quatre-vingts'],
    [200, 'deux cents'],
    [201, 'deux cent un'],
    [280, 'deux cent quatre-vingts'],
    [999, 'neuf cent quatre-vingt-dix-neuf'],
    [1000, 'mille'],
    [1001, 'mille un'],
    [1100, 'mille cent'],
    [2000, 'deux mille'],
    [21000, 'vingt et un mille'],
    [32500, 'trente-deux mille cinq cents'],
    [80000, 'quatre-vingt mille'],
    [80080, 'quatre-vingt mille quatre-vingts'],
    [100000, 'cent mille'],
    [200000, 'deux cent mille'],
    [200200, 'deux cent mille deux cents'],
    [1000000, 'un million'],
    [2000000, 'deux millions'],
    [80000000, 'quatre-vingts millions'],
    [200000000, 'deux cents millions'],
    [1000000000, 'un milliard'],
    [2000000000, 'deux milliards'],
    [1001001001, 'un milliard un million mille un'],
    [999999999999, 'neuf cent quatre-vingt-dix-neuf milliards neuf cent quatre-vingt-dix-neuf millions neuf cent quatre-vingt-dix-neuf mille neuf cent quatre-vingt-dix-neuf'],
    [1e12, 'mille milliards'],
    [2e12, 'deux mille milliards'],
    [80e12, 'quatre-vingt mille milliards'],
    [1080e9, 'mille quatre-vingts milliards'],
    [1e15, 'un million milliards'],
    [1e12 + 5, 'mille milliards cinq'],
    [-2, 'moins deux'],
    [-21000, 'moins vingt et un mille'],
    [3.99, 'trois'],
    [-0.5, 'zéro'],
    [Number.NaN, 'zéro'],
  ])('%d', (n, attendu) => {
    expect(nombreEnLettres(n)).toBe(attendu);
  });
});

describe('libelleDevise', () => {
  it.each([
    ['FCFA', true, 'francs CFA'],
    ['FCFA', false, 'franc CFA'],
    ['XAF', true, 'francs CFA'],
    ['XOF', false, 'franc CFA'],
    ['', true, 'francs CFA'],
    [' cdf ', true, 'francs congolais'],
    ['CDF', false, 'franc congolais'],
    ['eur', true, 'euros'],
    ['€', false, 'euro'],
    ['USD', true, 'dollars américains'],
    ['$', false, 'dollar américain'],
  ])('%s plural %s', (devise, pluriel, attendu) => {
    expect(libelleDevise(devise, pluriel)).toBe(attendu);
  });
});

describe('montantEnLettres', () => {
  it.each([
    [32500, 'FCFA', 'Trente-deux mille cinq cents francs CFA'],
    [1, 'FCFA', 'Un franc CFA'],
    [0, 'FCFA', 'Zéro franc CFA'],
    [1.4, 'FCFA', 'Un franc CFA'],
    [1.5, 'FCFA', 'Deux francs CFA'],
    [-2, 'FCFA', 'Moins deux francs CFA'],
    [-1, 'FCFA', 'Moins un franc CFA'],
    [-0.4, 'FCFA', 'Zéro franc CFA'],
    [2, 'CDF', 'Deux francs congolais'],
    [1000000, 'FCFA', 'Un million francs CFA'],
    [2e12, 'CDF', 'Deux mille milliards francs congolais'],
    ['abc', 'FCFA', 'Zéro franc CFA'],
    ['80', 'FCFA', 'Quatre-vingts francs CFA'],
  ])('%s %s', (montant, devise, attendu) => {
    expect(montantEnLettres(montant, devise)).toBe(attendu);
  });

  it('defaults to FCFA', () => {
    expect(montantEnLettres(200)).toBe('Deux cents francs CFA');
  });
});

describe('dates', () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it.each([
    [new Date(2027, 2, 5, 23, 59), '05/03/2027'],
    [new Date(2026, 11, 31, 0, 0), '31/12/2026'],
    [new Date(2030, 0, 1, 12, 0), '01/01/2030'],
  ])('dateDuJour of %s', (maintenant, attendu) => {
    expect(dateDuJour(maintenant)).toBe(attendu);
  });

  it('dateDuJour reads the device clock in local time', () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2027, 2, 5, 0, 30));
    expect(dateDuJour()).toBe('05/03/2027');
  });

  it.each([
    ['2027-03-05', '05/03/2027'],
    ['  2027-03-05T10:20:30.000Z ', '05/03/2027'],
    ['2027-03-05 et la suite', '05/03/2027'],
    ['05/03/2027', '05/03/2027'],
    ['2027-3-5', '2027-3-5'],
    ['x2027-03-05', 'x2027-03-05'],
    ['', ''],
  ])('dateIsoVersAffichage(%j)', (texte, attendu) => {
    expect(dateIsoVersAffichage(texte)).toBe(attendu);
  });
});
