import { describe, expect, it } from 'vitest';
import type { Fiche } from '../modules/modele';
import { duJusqua, echeancesEntre, echeancierContrat, frequenceContrat } from './echeancier';
import { jourDeTexte, texteDeJour } from './jours';
import { progressionAcquisition, soldeContrat, soldesConducteurs, soldesContrats } from './soldes';
import { releveConducteur } from './releve';
import type { DonneesPilotage } from './donnees';

const j = (t: string) => {
  const d = jourDeTexte(t);
  if (d === null) throw new Error('date ' + t);
  return d;
};

const HEBDO = 'Forfait hebdomadaire (Lundi-Vendredi, versement samedi)';
const JOURNALIER = 'Forfait journalier';

function contrat(champs: Fiche): Fiche {
  return {
    id: 'c-' + String(champs.numero_contrat ?? '1'),
    numero_contrat: 'CTR-1',
    type_contrat: 'Exploitation ordinaire Taxi-moto (Compte A)',
    conducteur_nom: 'Arsène Mabiala',
    immatriculation: 'BZ-1000-CG',
    date_debut: '02/11/2026',
    date_fin: '',
    mode_calcul: HEBDO,
    montant_versement_ref: 32_500,
    jour_versement: 'Samedi',
    jours_personnels: 'Samedi et Dimanche',
    statut: 'Actif',
    ...champs,
  };
}

let n = 0;
function versement(date: string, montant: number, champs: Fiche = {}): Fiche {
  n++;
  return {
    id: 'v' + n,
    reference_versement: 'VER-' + n,
    numero_contrat: 'CTR-1',
    conducteur_nom: 'Arsène Mabiala',
    immatriculation: 'BZ-1000-CG',
    compte_affectation: 'Compte A — Exploitation ordinaire',
    date_versement: date,
    montant_attendu: 32_500,
    montant_verse: montant,
    ...champs,
  };
}

describe('schedule of a contract', () => {
  it.each([
    // [case, contract fields, as of, expected due]
    ['weekly, paid on Saturday: due on each Saturday after the start', {}, '27/11/2026', 3 * 32_500],
    ['weekly on the payment day itself', {}, '28/11/2026', 4 * 32_500],
    ['weekly, before the first Saturday', {}, '06/11/2026', 0],
    ['weekly without a weekday: every seventh day from the start', { jour_versement: 'Fin de journée' }, '15/11/2026', 2 * 32_500],
    ['daily with Saturday and Sunday off, two weeks', { mode_calcul: JOURNALIER, montant_versement_ref: 6_500 }, '15/11/2026', 10 * 6_500],
    ['daily, rotating rest: every day', { mode_calcul: JOURNALIER, montant_versement_ref: 6_500, jours_personnels: 'Repos tournant convenu' }, '15/11/2026', 14 * 6_500],
    ['percentage paid at the end of the day: daily', { mode_calcul: 'Pourcentage sur recette brute récapitulative', jour_versement: 'Fin de journée', jours_personnels: 'Dimanche', montant_versement_ref: 21_000 }, '08/11/2026', 6 * 21_000],
    ['percentage paid at the end of the month: monthly', { mode_calcul: 'Pourcentage sur recette nette (après charges déductibles)', jour_versement: 'Fin de mois', date_debut: '15/09/2026', montant_versement_ref: 100_000 }, '30/11/2026', 3 * 100_000],
    ['planned end reached: nothing more falls due', { date_fin: '20/11/2026' }, '30/12/2026', 2 * 32_500],
    ['ended early: stopped the day the contract was cancelled', { statut: 'Résilié', date_fin: '31/12/2027', modifie_le: '2026-11-16T09:00:00.000Z' }, '30/12/2026', 2 * 32_500],
    ['not yet signed: nothing due', { statut: 'Prêt à signer' }, '30/12/2026', 0],
    ['start date missing: nothing due', { date_debut: '' }, '30/12/2026', 0],
    ['start date not a calendar date: nothing due', { date_debut: '31/02/2026' }, '30/12/2026', 0],
    ['acquisition: at most the planned instalments', { type_contrat: 'Acquisition progressive Moto (Compte B)', montant_versement_ref: 50_000, nb_echeances_prevues: 3, prix_acquisition: 1_200_000, apport_initial: 0 }, '30/12/2026', 3 * 50_000],
    ['acquisition: never more than the price less the down payment', { type_contrat: 'Acquisition progressive Moto (Compte B)', montant_versement_ref: 50_000, nb_echeances_prevues: 24, prix_acquisition: 180_000, apport_initial: 50_000 }, '30/12/2026', 130_000],
  ] as [string, Fiche, string, number][])('%s', (_cas, champs, jour, attendu) => {
    const e = echeancierContrat(contrat(champs));
    expect(duJusqua(e, j(jour))).toBe(attendu);
    // The listed instalments add up to the same amount.
    const liste = echeancesEntre(e, j('01/01/2026'), j(jour));
    expect(liste.reduce((s, x) => s + x.montant, 0)).toBe(attendu);
  });

  it('lists weekly instalments on Saturdays with their ranks, from any first day', () => {
    const e = echeancierContrat(contrat({}));
    expect(echeancesEntre(e, j('10/11/2026'), j('30/11/2026')).map((x) => [texteDeJour(x.jour), x.rang])).toEqual([
      ['14/11/2026', 2],
      ['21/11/2026', 3],
      ['28/11/2026', 4],
    ]);
    expect(frequenceContrat(contrat({ mode_calcul: 'Pourcentage sur recette brute récapitulative', jour_versement: 'Lundi' }))).toBe('hebdomadaire');
  });
});

describe('running balance of a contract', () => {
  const c = contrat({});
  it.each([
    // [case, payments, as of, due, paid A, paid B, balance]
    ['week 2 short by 12 500: arrears', [versement('07/11/2026', 32_500), versement('14/11/2026', 20_000)], '14/11/2026', 65_000, 52_500, 0, 12_500],
    ['week 3 makes up the shortfall: the arrears clear', [versement('07/11/2026', 32_500), versement('14/11/2026', 20_000), versement('21/11/2026', 45_000)], '21/11/2026', 97_500, 97_500, 0, 0],
    ['a payment beyond what is due: an advance', [versement('07/11/2026', 40_000)], '07/11/2026', 32_500, 40_000, 0, -7_500],
    ['the advance is used by the next instalment', [versement('07/11/2026', 40_000)], '14/11/2026', 65_000, 40_000, 0, 25_000],
    ['a payment dated after the day is not counted yet', [versement('21/11/2026', 32_500)], '14/11/2026', 65_000, 0, 0, 65_000],
    ['a Compte B payment does not clear Compte A arrears', [versement('07/11/2026', 32_500, { compte_affectation: 'Compte B — Acquisition progressive' })], '07/11/2026', 32_500, 0, 32_500, 32_500],
  ] as [string, Fiche[], string, number, number, number, number][])('%s', (_cas, versements, jour, du, verseA, verseB, solde) => {
    const s = soldeContrat(c, versements, j(jour));
    expect([s.du, s.verseA, s.verseB, s.solde]).toEqual([du, verseA, verseB, solde]);
  });

  it('with the accounts merged, a Compte B payment counts against a Compte A contract', () => {
    const s = soldeContrat(c, [versement('07/11/2026', 32_500, { compte_affectation: 'Compte B — Acquisition progressive' })], j('07/11/2026'), { comptesConfondus: true });
    expect(s.solde).toBe(0);
  });
});

describe('balances per driver and lease-to-own progress', () => {
  const ordinaire = contrat({ numero_contrat: 'CTR-A' });
  const acquisition = contrat({
    numero_contrat: 'CTR-B',
    type_contrat: 'Acquisition progressive Moto (Compte B)',
    montant_versement_ref: 50_000,
    prix_acquisition: 1_200_000,
    apport_initial: 100_000,
    nb_echeances_prevues: 22,
  });
  const autre = contrat({ numero_contrat: 'CTR-C', conducteur_nom: 'Grâce Itoua' });
  const d: DonneesPilotage = {
    vehicules: [],
    contrats: [ordinaire, acquisition, autre],
    versements: [
      versement('07/11/2026', 32_500, { numero_contrat: 'CTR-A' }),
      versement('14/11/2026', 50_000, { numero_contrat: 'CTR-A' }),
      versement('07/11/2026', 50_000, { numero_contrat: 'ctr-b ', compte_affectation: 'Compte B — Acquisition progressive' }),
      versement('14/11/2026', 50_000, { numero_contrat: 'CTR-B', compte_affectation: 'Compte B — Acquisition progressive' }),
      versement('21/11/2026', 25_000, { numero_contrat: 'CTR-B', compte_affectation: 'Compte B — Acquisition progressive' }),
      versement('07/11/2026', 10_000, { numero_contrat: 'CTR-C', conducteur_nom: 'Grâce Itoua' }),
    ],
    interventions: [],
    accidents: [],
  };

  it('keeps Compte A and Compte B apart: an advance on A does not clear arrears on B', () => {
    const soldes = soldesContrats(d, j('21/11/2026'));
    expect(soldes.map((s) => [s.compte, s.du, s.solde])).toEqual([
      ['A', 97_500, 15_000],
      ['B', 150_000, 25_000],
      ['A', 97_500, 87_500],
    ]);
    const parConducteur = soldesConducteurs(soldesContrats(d, j('14/11/2026')));
    expect(parConducteur.map((c) => [c.nom, c.duA, c.verseA, c.duB, c.verseB, c.arrieres, c.avances])).toEqual([
      ['Grâce Itoua', 65_000, 10_000, 0, 0, 55_000, 0],
      ['Arsène Mabiala', 65_000, 82_500, 100_000, 100_000, 0, 17_500],
    ]);
  });

  it('measures lease-to-own progress against the price, down payment included', () => {
    const s = soldeContrat(acquisition, d.versements.filter((v) => String(v.numero_contrat).trim().toUpperCase() === 'CTR-B'), j('21/11/2026'));
    const p = progressionAcquisition(s, j('21/11/2026'))!;
    expect(p).toMatchObject({ prix: 1_200_000, apport: 100_000, verse: 225_000, reste: 975_000, pourcentage: 18.7, echeancesPayees: 2, echeancesPrevues: 22, solde: false });
    // 125 000 paid in the three weeks begun since the start: 975 000 more takes 164 days at that pace.
    expect(texteDeJour(p.finPrevue!)).toBe(texteDeJour(j('21/11/2026') + 164));
    // One weekly payment on the first day is a week's pace, not a day's: 1 070 000 left at
    // 30 000 a week is 250 days more (36 weeks begun).
    const debut = progressionAcquisition(soldeContrat(acquisition, [versement('02/11/2026', 30_000, { numero_contrat: 'CTR-B', compte_affectation: 'Compte B — Acquisition progressive' })], j('02/11/2026')), j('02/11/2026'))!;
    expect(texteDeJour(debut.finPrevue!)).toBe(texteDeJour(j('02/11/2026') + 250));
    expect(progressionAcquisition(soldeContrat(ordinaire, [], j('21/11/2026')), j('21/11/2026'))).toBeNull();
    const paye = progressionAcquisition(soldeContrat(acquisition, [versement('20/11/2026', 1_100_000, { compte_affectation: 'Compte B — Acquisition progressive' })], j('30/11/2026')), j('30/11/2026'))!;
    expect([paye.solde, paye.reste, paye.pourcentage, texteDeJour(paye.finPrevue!)]).toEqual([true, 0, 100, '20/11/2026']);
  });

  it('statement: brought forward, instalments and payments in order, running balance, carried forward', () => {
    const r = releveConducteur(d, '  arsène mabiala ', j('10/11/2026'), j('21/11/2026'));
    expect(r.nom).toBe('Arsène Mabiala');
    const [a, b] = r.contrats;
    expect([a!.ouverture, a!.du, a!.verseA, a!.cloture]).toEqual([0, 65_000, 50_000, 15_000]);
    expect(a!.mouvements.map((m) => [texteDeJour(m.jour!), m.du, m.verseA, m.solde])).toEqual([
      ['14/11/2026', 32_500, 0, 32_500],
      ['14/11/2026', 0, 50_000, -17_500],
      ['21/11/2026', 32_500, 0, 15_000],
    ]);
    expect([b!.ouverture, b!.du, b!.verseB, b!.cloture]).toEqual([0, 100_000, 75_000, 25_000]);
    expect(b!.progression?.verse).toBe(225_000);
    // Opening plus movements equals closing, for every contract and in total.
    for (const x of r.contrats) expect(x.mouvements.at(-1)?.solde ?? x.ouverture).toBe(x.cloture);
    expect(r.totaux).toEqual({ ouverture: 0, du: 165_000, verseA: 50_000, verseB: 75_000, cloture: 40_000 });
  });

  it('statement lists apart the payments that name no known contract', () => {
    const avecOrphelin = { ...d, versements: [...d.versements, versement('12/11/2026', 7_000, { numero_contrat: 'CTR-INCONNU' })] };
    const r = releveConducteur(avecOrphelin, 'Arsène Mabiala', j('10/11/2026'), j('21/11/2026'));
    expect(r.sansContrat.map((v) => v.montant_verse)).toEqual([7_000]);
    expect(r.totaux.verseA).toBe(57_000);
  });
});
