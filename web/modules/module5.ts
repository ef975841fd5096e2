// Accident files, solidarity contributions and administrative charges.
import type { DefinitionModule } from './modele';
import { arrondi, nombre, texte } from './regles';
import { compter, sommer } from './agregats';
import { referenceAnnuelle } from './valeurs-auto';

export const module5: DefinitionModule = {
  id: 'module5',
  nom: 'Accidents, contributions et charges',
  nomCourt: 'Accidents',
  icone: 'alerte',
  table: 'accidents_contributions',
  objetCentral: 'Dossier accident / charge',
  champs: [
    {
      cle: 'reference_dossier',
      libelle: 'Référence dossier',
      type: 'texte',
      obligatoire: true,
      court: true,
      auto: () => referenceAnnuelle('ACC'),
    },
    {
      cle: 'type_dossier',
      libelle: 'Catégorie / Nature du dossier',
      type: 'select',
      obligatoire: true,
      options: [
        'Accident — Catégorie C (Léger · 10 000 à 20 000 FCFA)',
        'Accident — Catégorie B (Grave · 50 000 à 100 000 FCFA)',
        'Accident — Catégorie A (Mortel · 250 000 à 500 000 FCFA)',
        'Charge administrative / Assurance / Visite technique',
      ],
    },
    {
      cle: 'date_evenement',
      libelle: "Date de l'événement / charge",
      type: 'date',
      obligatoire: true,
      court: true,
    },
    { cle: 'lieu', libelle: 'Lieu', type: 'texte', obligatoire: true, court: true },
    {
      cle: 'immatriculation',
      libelle: 'Véhicule concerné',
      type: 'reference',
      reference: 'flotte_conducteurs',
      obligatoire: true,
      court: true,
    },
    { cle: 'conducteur_nom', libelle: 'Conducteur concerné', type: 'texte', obligatoire: true, court: true },
    {
      cle: 'nature_piece',
      libelle: 'Nature du justificatif (aucune faute auto-attribuée)',
      type: 'select',
      obligatoire: true,
      options: [
        'Déclaration conducteur (non officielle)',
        'Constat officiel (Police / Gendarmerie)',
        'Décision assurance',
        'Décision judiciaire',
        'Facture / Quittance administrative',
      ],
    },
    {
      cle: 'categorie_provisoire',
      libelle: 'Catégorie retenue',
      type: 'select',
      court: true,
      options: [
        'Catégorie C — Léger',
        'Catégorie B — Grave',
        'Catégorie A — Mortel',
        'Non applicable (Charge administrative)',
      ],
    },
    { cle: 'beneficiaire', libelle: 'Bénéficiaire ou organisme', type: 'texte', obligatoire: true },
    {
      cle: 'montant_contribution_prevu',
      libelle: 'Montant contractuel convenu / charge (FCFA)',
      type: 'montant',
      obligatoire: true,
      court: true,
    },
    {
      cle: 'montant_verse_contribution',
      libelle: 'Montant déjà versé (FCFA)',
      type: 'montant',
      obligatoire: true,
      court: true,
    },
    {
      cle: 'solde_contribution',
      libelle: 'Solde restant à régler (FCFA)',
      type: 'calcule',
      court: true,
      calcule: (f) =>
        Math.max(0, arrondi(nombre(f.montant_contribution_prevu) - nombre(f.montant_verse_contribution))),
    },
    {
      cle: 'circonstances',
      libelle: 'Circonstances déclarées, tiers, blessures et pièces jointes',
      type: 'textarea',
    },
    {
      cle: 'statut',
      libelle: 'Statut du dossier',
      type: 'statut',
      obligatoire: true,
      court: true,
      options: ['Ouvert — Déclaration', 'En instruction', 'Contribution partielle', 'Contribution versée', 'Clos'],
    },
  ],
  colonnes: [
    'reference_dossier',
    'type_dossier',
    'immatriculation',
    'nature_piece',
    'montant_contribution_prevu',
    'statut',
  ],
  triDefaut: { colonne: 'date_evenement', sens: 'desc' },
  indicateurs: [
    {
      libelle: 'Contributions & charges prévues',
      formule: (fiches) => sommer(fiches, (f) => nombre(f.montant_contribution_prevu)),
      estMontant: true,
    },
    {
      libelle: 'Montants déjà versés',
      formule: (fiches) => sommer(fiches, (f) => nombre(f.montant_verse_contribution)),
      estMontant: true,
    },
    {
      libelle: 'Solde restant à verser',
      formule: (fiches) =>
        sommer(fiches, (f) =>
          Math.max(0, nombre(f.montant_contribution_prevu) - nombre(f.montant_verse_contribution)),
        ),
      estMontant: true,
    },
    {
      libelle: 'Dossiers accidents',
      formule: (fiches) => compter(fiches, (f) => texte(f.type_dossier).startsWith('Accident')),
    },
  ],
  documents: [
    {
      id: 'declaration-accident',
      nom: "Déclaration d'accident et fiche contribution A4",
      format: 'A4',
      signable: true,
    },
    {
      id: 'attestation-contribution',
      nom: 'Attestation de contribution versée A4',
      format: 'A4',
      signable: true,
    },
  ],
  parametres: [
    { cle: 'cat_c_defaut', libelle: 'Contribution Catégorie C Léger (FCFA)', defaut: 15000 },
    { cle: 'cat_b_defaut', libelle: 'Contribution Catégorie B Grave (FCFA)', defaut: 75000 },
    { cle: 'cat_a_defaut', libelle: 'Contribution Catégorie A Mortel (FCFA)', defaut: 350000 },
  ],
  exemples: [
    {
      reference_dossier: 'ACC-2026-001',
      type_dossier: 'Accident — Catégorie B (Grave · 50 000 à 100 000 FCFA)',
      date_evenement: '18/11/2026',
      lieu: 'Avenue de la Paix, Brazzaville',
      immatriculation: 'BZ-7730-CG',
      conducteur_nom: 'Jean-Claude Mabiala',
      nature_piece: 'Constat officiel (Police / Gendarmerie)',
      categorie_provisoire: 'Catégorie B — Grave',
      beneficiaire: 'Jean-Claude Mabiala (soins hospitaliers)',
      montant_contribution_prevu: 75000,
      montant_verse_contribution: 75000,
      circonstances:
        "Collision avec un autre véhicule au carrefour, constatée par un procès-verbal officiel de la police ; la contribution solidaire contractuelle de 75 000 FCFA a été versée en dehors de l'assurance obligatoire, sans aucune attribution automatique de faute.",
      statut: 'Contribution versée',
    },
    {
      reference_dossier: 'ACC-2026-002',
      type_dossier: 'Accident — Catégorie C (Léger · 10 000 à 20 000 FCFA)',
      date_evenement: '26/11/2026',
      lieu: 'Rond-point Moungali, Brazzaville',
      immatriculation: 'BZ-8104-CG',
      conducteur_nom: 'Christian Ngoma',
      nature_piece: 'Déclaration conducteur (non officielle)',
      categorie_provisoire: 'Catégorie C — Léger',
      beneficiaire: 'Christian Ngoma',
      montant_contribution_prevu: 15000,
      montant_verse_contribution: 0,
      circonstances:
        "Léger dérapage sur chaussée mouillée sans aucun tiers blessé ; la contribution convenue de 15 000 FCFA sera versée sur présentation du reçu de soins.",
      statut: 'Ouvert — Déclaration',
    },
    {
      reference_dossier: 'ADM-2026-003',
      type_dossier: 'Charge administrative / Assurance / Visite technique',
      date_evenement: '15/11/2026',
      lieu: 'Pointe-Noire',
      immatriculation: 'PN-1904-CG',
      conducteur_nom: 'Arsène Moukala',
      nature_piece: 'Facture / Quittance administrative',
      categorie_provisoire: 'Non applicable (Charge administrative)',
      beneficiaire: "Compagnie d'assurances Kouilou Assur",
      montant_contribution_prevu: 35000,
      montant_verse_contribution: 35000,
      circonstances:
        "Renouvellement de la quittance de l'assurance responsabilité civile obligatoire du taxi.",
      statut: 'Clos',
    },
  ],
};
