import { describe, expect, it } from 'vitest';
import { MODULES } from '../../modules';
import type { Champ } from '../../modules/modele';
import { agencerChamps, colonnesTelephone, pourcentagesLigne } from './agencement';

// Expected wide-screen rows, "cle profil pourcentage" per field, and phone classes (h half, f full, t third),
// all fields shown.
const LIGNES: Record<string, string[][]> = {
  module1: [
    ['numero_interne modere 20', 'categorie_vehicule genereux 30', 'immatriculation modere 20', 'marque_modele genereux 30'],
    ['numero_chassis modere 20', 'date_acquisition modere 20', 'valeur_acquisition modere 20', 'conducteur_nom etendu 40'],
    ['telephone_conducteur modere 25', 'permis_numero modere 25', 'date_expiration_assurance modere 25', 'date_visite_technique modere 25'],
    ['kilometrage modere 50', 'etat_technique modere 50'],
    ['historique_conducteurs pleine_largeur 100'],
    ['statut modere 100'],
  ],
  module2: [
    ['numero_contrat modere 29', 'type_contrat genereux 43', 'immatriculation modere 28'],
    ['conducteur_nom etendu 40', 'controleur_nom modere 20', 'date_debut modere 20', 'date_fin modere 20'],
    ['mode_calcul genereux 34', 'montant_versement_ref modere 22', 'moyenne_indicative_jour modere 22', 'jour_versement modere 22'],
    ['jours_personnels modere 40', 'periode_prealable_mois compact 20', 'part_proprietaire_pct compact 20', 'part_chauffeur_pct compact 20'],
    ['part_controleur_pct compact 17', 'prix_acquisition modere 33', 'apport_initial modere 33', 'duree_mois compact 17'],
    ['nb_echeances_prevues compact 14', 'total_plan_acquisition modere 29', 'contribution_cat_c modere 29', 'contribution_cat_b modere 28'],
    ['contribution_cat_a modere 40', 'regle_reparations genereux 60'],
    ['clauses_particulieres pleine_largeur 100'],
    ['statut modere 100'],
  ],
  module3: [
    ['reference_versement modere 22', 'compte_affectation genereux 34', 'numero_contrat modere 22', 'immatriculation modere 22'],
    ['conducteur_nom etendu 45', 'periode_concernee genereux 33', 'date_versement modere 22'],
    ['date_enregistrement modere 29', 'recette_declaree modere 29', 'charges_deductibles modere 28', 'part_proprietaire_pct compact 14'],
    ['part_chauffeur_pct compact 17', 'part_controleur_pct compact 17', 'montant_attendu modere 33', 'montant_verse modere 33'],
    ['part_proprietaire_calc modere 25', 'part_chauffeur_calc modere 25', 'part_controleur_calc modere 25', 'reste_a_verser modere 25'],
    ['avance_credit modere 29', 'type_operation genereux 43', 'mode_paiement modere 28'],
    ['motif_ajustement pleine_largeur 100'],
    ['statut modere 100'],
  ],
  module4: [
    ['reference_facture modere 25', 'immatriculation modere 25', 'type_intervention modere 25', 'date_signalement modere 25'],
    ['urgence modere 22', 'signale_par modere 22', 'prestataire genereux 34', 'cout_pieces modere 22'],
    ['cout_main_oeuvre modere 25', 'cout_total modere 25', 'responsable_financier modere 25', 'date_debut_immobilisation modere 25'],
    ['date_fin_immobilisation modere 29', 'traitement_echeance genereux 43', 'date_prochain_entretien modere 28'],
    ['operations_pieces pleine_largeur 100'],
    ['statut modere 100'],
  ],
  module5: [
    ['reference_dossier modere 20', 'type_dossier genereux 30', 'date_evenement modere 20', 'lieu genereux 30'],
    ['immatriculation modere 22', 'conducteur_nom etendu 45', 'nature_piece genereux 33'],
    ['categorie_provisoire genereux 33', 'beneficiaire etendu 45', 'montant_contribution_prevu modere 22'],
    ['montant_verse_contribution modere 50', 'solde_contribution modere 50'],
    ['circonstances pleine_largeur 100'],
    ['statut modere 100'],
  ],
};

const TELEPHONE: Record<string, string> = {
  module1: 'hhffhhffhhhhhhff',
  module2: 'fffff hh fff hh f hh ffffff ttt fff',
  module3: 'ffffff hh ff hh ffffffffffff',
  module4: 'ffhhhhfffhhffffff',
  module5: 'ffhhffffffffff',
};
const CLASSE = { h: 'half', f: 'full', t: 'third' } as const;

describe('agencerChamps on the five modules', () => {
  it.each(MODULES.map((m) => [m.id, m] as const))('%s', (id, m) => {
    const placements = agencerChamps(m.champs);
    const lignes: string[][] = [];
    for (const c of m.champs) {
      const p = placements[c.cle];
      (lignes[p.ligneIndex] ??= []).push(`${c.cle} ${p.profil} ${p.pourcentage}`);
      expect(p.poidsBase).toBe({ pleine_largeur: 100, etendu: 40, genereux: 30, modere: 20, compact: 10 }[p.profil]);
    }
    expect(lignes).toEqual(LIGNES[id]);
  });
});

describe('colonnesTelephone on the five modules', () => {
  it.each(MODULES.map((m) => [m.id, m] as const))('%s', (id, m) => {
    const classes = colonnesTelephone(m.champs, 'FCFA');
    const attendu = TELEPHONE[id].replace(/\s/g, '');
    expect(m.champs.map((c) => classes[c.cle])).toEqual([...attendu].map((l) => CLASSE[l as 'h']));
    expect(agencerChamps(m.champs, 'FCFA')[m.champs[0].cle].telephone).toBe(classes[m.champs[0].cle]);
  });

  it('lays out the shown fields of a new weekly contract', () => {
    const m2 = MODULES[1];
    const visibles = m2.champs.filter((c) => !/pct$|prix_|apport|duree|nb_|total_plan/.test(c.cle));
    const classes = colonnesTelephone(visibles, 'CDF');
    expect(visibles.map((c) => classes[c.cle]).join(' ')).toBe(
      'full full full full full half half full full full half half full third third third full full full',
    );
  });
});

const champ = (cle: string, type: Champ['type'] = 'texte', extra: Partial<Champ> = {}): Champ => ({ cle, libelle: cle, type, ...extra });

describe('rows and lonely fields', () => {
  const lignesDe = (champs: Champ[]) => {
    const p = agencerChamps(champs);
    return champs.map((c) => `${p[c.cle].ligneIndex}:${p[c.cle].pourcentage}`).join(' ');
  };
  it.each([
    ['moves the last field of a full previous row next to a lonely field',
      [champ('conducteur_nom'), champ('beneficiaire'), champ('date_a', 'date'), champ('date_b', 'date')], '0:50 0:50 1:50 1:50'],
    ['merges a lonely field into the previous row up to 115',
      [champ('conducteur_nom'), champ('beneficiaire'), champ('lieu')], '0:37 0:36 0:27'],
    ['keeps a lonely field after a full-width row',
      [champ('notes', 'textarea'), champ('date_a', 'date')], '0:100 1:100'],
    ['starts a new row after four fields',
      [champ('a', 'decimal'), champ('b', 'decimal'), champ('c', 'decimal'), champ('d', 'decimal'), champ('e', 'decimal'), champ('f', 'decimal')],
      '0:25 0:25 0:25 0:25 1:50 1:50'],
    ['leaves a heavy lonely field alone',
      [champ('conducteur_nom'), champ('beneficiaire'), champ('date_a', 'date'), champ('email_contact')], '0:40 0:40 0:20 1:100'],
  ])('%s', (_, champs, attendu) => {
    expect(lignesDe(champs)).toBe(attendu);
  });

  it.each([
    [[20, 30, 20], [29, 43, 28]],
    [[10, 20, 20, 10], [17, 33, 33, 17]],
    [[40, 40, 30], [37, 36, 27]],
    [[50], [100]],
    [[30, 30, 40], [30, 30, 40]],
    [[1, 1, 97], [10, 10, 93]],
    [[1, 1, 1, 60], [10, 10, 10, 91]],
  ])('pourcentagesLigne(%j) = %j', (poids, attendu) => {
    expect(pourcentagesLigne(poids)).toEqual(attendu);
  });

  it.each([
    ['observation_finale', 'texte', 'pleine_largeur'],
    ['age', 'entier', 'compact'],
    ['duree_jours', 'texte', 'compact'],
    ['kilometrage_actuel', 'entier', 'modere'],
    ['poids', 'decimal', 'compact'],
    ['code_client', 'texte', 'modere'],
    ['email', 'texte', 'etendu'],
    ['adresse_postale', 'texte', 'genereux'],
    ['quartier', 'texte', 'modere'],
    ['divers', 'texte', 'genereux'],
  ] as const)('profile of %s (%s) is %s', (cle, type, profil) => {
    expect(agencerChamps([champ(cle, type)])[cle].profil).toBe(profil);
  });

  it('reads the word age in labels with ASCII word boundaries', () => {
    expect(agencerChamps([champ('x', 'texte', { libelle: 'Age du client' })]).x.profil).toBe('compact');
    expect(agencerChamps([champ('x', 'texte', { libelle: 'Âge du client' })]).x.profil).toBe('genereux');
  });
});
