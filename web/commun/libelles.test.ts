import { afterEach, describe, expect, it } from 'vitest';
import { MODULES } from '../modules';
import { LIBELLES_COURTS_ATTENDUS } from '../modules/libelles-courts.fixtures';
import type { Champ } from '../modules/modele';
import { definirIndicatifTelephone, largeurEm, libelleEnDevise, nettoyerFinLibelle, optimiserLibelle, optimiserLibelles } from './libelles';

const champ = (c: Partial<Champ> & Pick<Champ, 'cle'>): Champ => ({ libelle: '', type: 'texte', ...c });

describe('optimiserLibelle on the five modules', () => {
  const cas = MODULES.flatMap((m) =>
    m.champs.flatMap((c) => (['FCFA', 'CDF'] as const).map((devise) => ({ m: m.id, c, devise }))),
  );

  it('covers every field of every module', () => {
    expect(MODULES).toHaveLength(5);
    for (const m of MODULES) expect(Object.keys(LIBELLES_COURTS_ATTENDUS[m.id]).sort()).toEqual(m.champs.map((c) => c.cle).sort());
  });

  it.each(cas)('$m.$c.cle in $devise', ({ m, c, devise }) => {
    expect(optimiserLibelle(c, devise).label).toBe(LIBELLES_COURTS_ATTENDUS[m][c.cle][devise]);
  });

  it.each(['FCFA', 'CDF'] as const)('keeps the short labels unique within each module, so the form shows them as they are (%s)', (devise) => {
    for (const m of MODULES) {
      const infos = optimiserLibelles(m.champs, devise);
      const labels = m.champs.map((c) => infos[c.cle].label);
      expect(new Set(labels.map((l) => l.toLowerCase())).size, m.id).toBe(labels.length);
      expect(labels, m.id).toEqual(m.champs.map((c) => LIBELLES_COURTS_ATTENDUS[m.id][c.cle][devise]));
    }
  });
});

describe('generic rules', () => {
  it.each([
    ['Numéro de la pièce', 'N° pièce'],
    ["Numéro d'ordre", 'N° ordre'],
    ['Numero du bon', 'N° bon'],
    ["Date d'expiration du permis", 'Fin permis'],
    ["Date d'expiration de l'assurance", 'Fin assurance'],
    ['Date de mise en circulation', 'Date circulation'],
    ['Date prévue de livraison', 'Date livraison'],
    ['Montant total facturé', 'Total facturé'],
    ['Montant restant à payer', 'Reste à payer'],
    ['Quantité totale livrée', 'Qté livrée'],
    ['Nombre total de places', 'Nb places'],
    ['Nombre de sièges', 'Nb sièges'],
    ['Référence du bon', 'Réf. bon'],
    ['Montant prévu (si applicable)', 'Montant prévu'],
    ['Poids (ex. 12)', 'Poids'],
    ['Site (détails supplémentaires)', 'Site'],
    ['Dossier concerne', 'Dossier'],
    ['Témoins constatés plus tard', 'Témoins plus tard'],
    ['Pièce enregistrée', 'Pièce'],
    ['Pièce enregistré', 'Pièce enregistré'],
    ['Moyenne indicative/jour ouvre', 'Moyenne / jour ouvré'],
    ['solde à régler et', 'Solde à régler'],
    ['Observations, remarques et suites données', 'Observations'],
    ['Nom du garant et de son représentant légal', 'Nom du garant'],
    ['Lieu :', 'Lieu'],
    ['(abc)', '(abc)'],
  ])('%s → %s', (libelle, attendu) => {
    expect(optimiserLibelle(champ({ cle: 'x', libelle })).label).toBe(attendu);
  });

  it('falls back to the key when there is no label', () => {
    expect(optimiserLibelle(champ({ cle: 'zone' })).label).toBe('Zone');
  });

  it.each([
    ['Montant (XOF)', 'CDF', 'Montant (CDF)'],
    ['Valeur (F CFA)', 'FCFA', 'Valeur (FCFA)'],
    ['Prix (USD, indicatif)', 'FCFA', 'Prix (FCFA)'],
  ])('amount %s in %s → %s', (libelle, devise, attendu) => {
    expect(optimiserLibelle(champ({ cle: 'prix', libelle, type: 'montant' }), devise).label).toBe(attendu);
  });

  it.each([
    ['Signalé par', 'Signalé'],
    ['Titre / ', 'Titre'],
    ['Vue & ', 'Vue'],
    ['Suite...', 'Suite'],
    ['Choix - ; ', 'Choix'],
    ["Prise de l'", 'Prise de'],
  ])('trims the end of %j', (t, attendu) => {
    expect(nettoyerFinLibelle(t)).toBe(attendu);
  });
});

describe('placeholder, hint and tooltip', () => {
  const m2 = MODULES[1];
  const c = (cle: string) => MODULES.flatMap((m) => m.champs).find((x) => x.cle === cle)!;
  it.each([
    ['montant_versement_ref', 'Ex. 25 000', 'FCFA, modifiable'],
    ['kilometrage', 'Ex. 148 200', 'Km, 0 si inconnu'],
    ['duree_mois', 'Ex. 1', 'Mois'],
    ['part_proprietaire_pct', 'Ex. 10,5', '%'],
    ['clauses_particulieres', 'Précisions ou notes (facultatif)', 'Non rétroactifs'],
    ['type_contrat', 'Saisir type de contrat', 'Choisir une option'],
    ['valeur_acquisition', 'Ex. 25 000', 'Chiffres uniquement (espaces auto)'],
    ['total_plan_acquisition', 'Ex. 25 000', 'Apport + Échéances'],
    ['moyenne_indicative_jour', 'Saisir moyenne indicative / jour ouvré', 'Non une dette journalière'],
    ['immatriculation', 'Saisir immatriculation', 'Renseigner : immatriculation'],
    ['historique_conducteurs', 'Précisions ou notes (facultatif)', 'Notes facultatives'],
  ])('%s', (cle, placeholder, hint) => {
    const info = optimiserLibelle(c(cle), 'FCFA');
    expect(info.placeholder).toBe(placeholder);
    expect(info.hint).toBe(hint);
    expect(info.tooltip).toBe(c(cle).libelle + ' — ' + hint);
    expect(info.labelComplet).toBe(c(cle).libelle);
  });

  it('gives telephone boxes an example number and computed boxes their hint', () => {
    expect(optimiserLibelle(c('telephone_conducteur')).placeholder).toBe('Ex. +242 06 612 34 56');
    expect(optimiserLibelle(champ({ cle: 'marge', libelle: 'Marge', type: 'calcule' })).hint).toBe('Chiffres uniquement (espaces auto)');
    expect(optimiserLibelle(champ({ cle: 'ratio', libelle: 'Ratio', type: 'calcule' })).hint).toBe('Calcul automatique en temps réel');
    expect(m2.champs.length).toBe(27);
  });
});

describe('example telephone number', () => {
  afterEach(() => definirIndicatifTelephone('+242'));

  it.each([
    ['+237', 'Ex. +237 06 612 34 56'],
    [' +221 ', 'Ex. +221 06 612 34 56'],
    ['', 'Ex. +242 06 612 34 56'],
    ['237', 'Ex. +242 06 612 34 56'],
    ['+12345', 'Ex. +242 06 612 34 56'],
  ])('dialling prefix "%s" → %s', (indicatif, attendu) => {
    definirIndicatifTelephone(indicatif);
    expect(optimiserLibelle(champ({ cle: 'telephone', libelle: 'Téléphone' })).placeholder).toBe(attendu);
  });
});

describe('width and phone compatibility', () => {
  it.each([
    ['N° interne *', 5.65],
    ['MWm', 2.56],
    ['Éa', 1.2],
    ["l'i", 0.93],
    ['frtj-/', 2.46],
  ])('largeurEm(%j) = %s', (t, l) => {
    expect(largeurEm(t)).toBe(l);
  });

  const c = (cle: string) => MODULES.flatMap((m) => m.champs).find((x) => x.cle === cle)!;
  it.each([
    // key, half, third
    ['numero_interne', true, false],
    ['categorie_vehicule', true, false],
    ['marque_modele', false, false],
    ['conducteur_nom', false, false],
    ['date_debut', true, false],
    ['kilometrage', true, false],
    ['mode_calcul', false, false],
    ['type_contrat', false, false],
    ['jour_versement', true, false],
    ['jours_personnels', true, false],
    ['prestataire', false, false],
    ['immatriculation', true, false],
    ['historique_conducteurs', false, false],
    ['contribution_cat_c', true, true],
    ['part_proprietaire_pct', true, false],
    ['cout_total', true, false],
    ['urgence', true, false],
    ['lieu', true, false],
    ['statut', false, false],
  ])('%s: half %s, third %s', (cle, demi, tiers) => {
    const info = optimiserLibelle(c(cle), 'FCFA');
    expect([info.compatibleDemiColonne, info.compatibleTiersColonne]).toEqual([demi, tiers]);
  });

  it('refuses the half row for long drop-down options and excluded keys', () => {
    const court = champ({ cle: 'niveau', libelle: 'Niveau', type: 'select', options: ['A', 'B'] });
    expect(optimiserLibelle(court).compatibleDemiColonne).toBe(true);
    expect(optimiserLibelle({ ...court, options: ['x'.repeat(25)] }).compatibleDemiColonne).toBe(false);
    expect(optimiserLibelle({ ...court, cle: 'pays_origine' }).compatibleDemiColonne).toBe(false);
    expect(optimiserLibelle(champ({ cle: 'ville', libelle: 'Ville' })).compatibleDemiColonne).toBe(true);
    expect(optimiserLibelle(champ({ cle: 'marque', libelle: 'Marque' })).compatibleDemiColonne).toBe(false);
    expect(optimiserLibelle(champ({ cle: 'marque', libelle: 'Marque', court: true })).compatibleDemiColonne).toBe(true);
  });
});

describe('optimiserLibelles duplicates', () => {
  it('gives every field of a duplicated short label its trimmed full label', () => {
    const champs = [
      champ({ cle: 'numero_contrat', libelle: 'Contrat rattaché' }),
      champ({ cle: 'x', libelle: 'N° contrat' }),
      champ({ cle: 'montant_a', libelle: 'Montant total de', type: 'montant' }),
      champ({ cle: 'montant_b', libelle: 'Total (FCFA)', type: 'montant' }),
      champ({ cle: 'seul', libelle: 'Seul' }),
    ];
    const infos = optimiserLibelles(champs, 'CDF');
    expect(infos.numero_contrat.label).toBe('Contrat rattaché');
    expect(infos.x.label).toBe('N° contrat');
    expect(infos.montant_a.label).toBe('Montant total (CDF)');
    expect(infos.montant_b.label).toBe('Total (CDF)');
    expect(infos.seul.label).toBe('Seul');
  });
});

describe('libelleEnDevise', () => {
  it.each([
    ['Montant réellement versé (FCFA)', 'CDF', 'Montant réellement versé (CDF)'],
    ['Versement de référence (FCFA, modifiable)', 'CDF', 'Versement de référence (CDF, modifiable)'],
    ['Coût ( F CFA )', 'CDF', 'Coût ( CDF )'],
    ['Montant (CDF)', 'FCFA', 'Montant (FCFA)'],
    ['Durée (mois)', 'CDF', 'Durée (mois)'],
    ['Montant réellement versé (FCFA)', 'FCFA', 'Montant réellement versé (FCFA)'],
  ])('%j in %s reads %j', (libelle, devise, attendu) => {
    expect(libelleEnDevise(libelle, devise)).toBe(attendu);
  });
});
