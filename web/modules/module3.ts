// Driver payments, split of declared takings, arrears and advances.
import type { DefinitionModule, Fiche } from './modele';
import { arrondi, nombre, texte } from './regles';
import { sommer } from './agregats';
import { referenceAnnuelle } from './valeurs-auto';

/** Net takings: declared takings less admitted charges, never below 0. */
const recetteNette = (f: Fiche): number =>
  Math.max(0, nombre(f.recette_declaree) - nombre(f.charges_deductibles));

/** Share of the net takings at the given percentage; null when there are no net takings or no percentage. */
function partSurRecette(f: Fiche, pct: number): number | null {
  const n = recetteNette(f);
  return n > 0 && pct > 0 ? arrondi((n * pct) / 100) : null;
}

const compteB = (f: Fiche): boolean => texte(f.compte_affectation).includes('Compte B');

export const module3: DefinitionModule = {
  id: 'module3',
  nom: 'Versements, répartitions et arriérés',
  nomCourt: 'Versements',
  icone: 'paiement',
  table: 'versements_recettes',
  objetCentral: 'Versement / Recette',
  champs: [
    {
      cle: 'reference_versement',
      libelle: 'Référence versement',
      type: 'texte',
      obligatoire: true,
      court: true,
      auto: () => referenceAnnuelle('VER'),
    },
    {
      cle: 'compte_affectation',
      libelle: "Compte d'affectation",
      type: 'select',
      obligatoire: true,
      options: ['Compte A — Exploitation ordinaire', 'Compte B — Acquisition progressive'],
    },
    {
      cle: 'numero_contrat',
      libelle: 'Contrat rattaché',
      type: 'reference',
      reference: 'contrats_transport',
      obligatoire: true,
      court: true,
    },
    {
      cle: 'immatriculation',
      libelle: 'Véhicule',
      type: 'reference',
      reference: 'flotte_conducteurs',
      obligatoire: true,
      court: true,
    },
    { cle: 'conducteur_nom', libelle: 'Conducteur', type: 'texte', obligatoire: true, court: true },
    { cle: 'periode_concernee', libelle: 'Période / Échéance couverte', type: 'texte', obligatoire: true },
    { cle: 'date_versement', libelle: 'Date réelle du versement', type: 'date', obligatoire: true, court: true },
    { cle: 'date_enregistrement', libelle: "Date d'enregistrement", type: 'date', obligatoire: true, court: true },
    {
      cle: 'recette_declaree',
      libelle: 'Recette récapitulative déclarée (Taxi/Bus, 0 si forfait)',
      type: 'montant',
      court: true,
      auto: () => 0,
    },
    {
      cle: 'charges_deductibles',
      libelle: 'Charges déductibles admises (si recette nette)',
      type: 'montant',
      court: true,
      auto: () => 0,
    },
    { cle: 'part_proprietaire_pct', libelle: '% Propriétaire (0 si forfait)', type: 'decimal', court: true, auto: () => 0 },
    { cle: 'part_chauffeur_pct', libelle: '% Chauffeur (0 si forfait)', type: 'decimal', court: true, auto: () => 0 },
    { cle: 'part_controleur_pct', libelle: '% Contrôleur (0 si forfait)', type: 'decimal', court: true, auto: () => 0 },
    {
      cle: 'montant_attendu',
      libelle: 'Montant attendu propriétaire (FCFA)',
      type: 'montant',
      obligatoire: true,
      court: true,
      auto: () => 32500,
    },
    { cle: 'montant_verse', libelle: 'Montant réellement versé (FCFA)', type: 'montant', obligatoire: true, court: true },
    {
      cle: 'part_proprietaire_calc',
      libelle: 'Part propriétaire calculée (FCFA)',
      type: 'calcule',
      court: true,
      // In fixed-amount mode the owner's part is the amount due.
      calcule: (f) =>
        partSurRecette(f, nombre(f.part_proprietaire_pct)) ?? Math.max(0, arrondi(nombre(f.montant_attendu))),
    },
    {
      cle: 'part_chauffeur_calc',
      libelle: 'Part chauffeur calculée (FCFA)',
      type: 'calcule',
      court: true,
      calcule: (f) => partSurRecette(f, nombre(f.part_chauffeur_pct)) ?? 0,
    },
    {
      cle: 'part_controleur_calc',
      libelle: 'Part contrôleur calculée (FCFA)',
      type: 'calcule',
      court: true,
      calcule: (f) => partSurRecette(f, nombre(f.part_controleur_pct)) ?? 0,
    },
    {
      cle: 'reste_a_verser',
      libelle: 'Reste à verser / Arriéré (FCFA)',
      type: 'calcule',
      court: true,
      calcule: (f) => Math.max(0, arrondi(nombre(f.montant_attendu) - nombre(f.montant_verse))),
    },
    {
      cle: 'avance_credit',
      libelle: 'Avance / Trop-perçu conducteur (FCFA)',
      type: 'calcule',
      court: true,
      calcule: (f) => Math.max(0, arrondi(nombre(f.montant_verse) - nombre(f.montant_attendu))),
    },
    {
      cle: 'type_operation',
      libelle: 'Nature du mouvement',
      type: 'select',
      obligatoire: true,
      court: true,
      options: [
        'Versement intégral',
        'Versement partiel',
        'Versement anticipé',
        'Versement en retard',
        'Régularisation arriéré',
        'Report accordé',
        'Suspension immobilisation',
        'Correction justifiée',
      ],
    },
    {
      cle: 'mode_paiement',
      libelle: 'Mode de règlement',
      type: 'select',
      obligatoire: true,
      court: true,
      options: ['Espèces', 'MTN Mobile Money', 'Airtel Money', 'Orange Money', 'Wave', 'Virement bancaire'],
    },
    { cle: 'motif_ajustement', libelle: "Justification d'écart, report ou correction", type: 'textarea' },
    {
      cle: 'statut',
      libelle: "Statut de l'échéance",
      type: 'statut',
      obligatoire: true,
      court: true,
      options: ['Soldé', 'Partiel / Arriéré', 'Avance / Crédit', 'En retard', 'Reporté', 'Suspendu', 'Corrigé'],
    },
  ],
  colonnes: [
    'reference_versement',
    'compte_affectation',
    'immatriculation',
    'montant_verse',
    'reste_a_verser',
    'statut',
  ],
  triDefaut: { colonne: 'date_versement', sens: 'desc' },
  indicateurs: [
    {
      // A missing account counts as Compte A.
      libelle: 'Encaissé Exploitation (Compte A)',
      formule: (fiches) => sommer(fiches, (f) => nombre(f.montant_verse), (f) => !compteB(f)),
      estMontant: true,
    },
    {
      libelle: 'Encaissé Acquisition (Compte B)',
      formule: (fiches) => sommer(fiches, (f) => nombre(f.montant_verse), compteB),
      estMontant: true,
    },
    {
      libelle: 'Arriérés à recouvrer',
      formule: (fiches) =>
        sommer(fiches, (f) => Math.max(0, nombre(f.montant_attendu) - nombre(f.montant_verse))),
      estMontant: true,
    },
    {
      libelle: 'Taux de recouvrement',
      formule: (fiches) => {
        const attendu = sommer(fiches, (f) => nombre(f.montant_attendu));
        const verse = sommer(fiches, (f) => nombre(f.montant_verse));
        return attendu > 0 ? Math.min(100, arrondi((verse / attendu) * 100)) : 0;
      },
      unite: '%',
    },
  ],
  documents: [
    { id: 'recu-versement', nom: 'Reçu et attestation de versement A4', format: 'A4', signable: true },
    { id: 'etat-arrieres', nom: "Relevé d'échéances et état des arriérés A4", format: 'A4', signable: true },
  ],
  parametres: [
    { cle: 'separation_comptes_a_b', libelle: 'Séparation stricte Compte A / Compte B', defaut: true },
    {
      cle: 'zero_course_individuelle',
      libelle: 'Recettes récapitulatives uniquement (zéro billetterie)',
      defaut: true,
    },
  ],
  exemples: [
    {
      reference_versement: 'VER-2026-001',
      compte_affectation: 'Compte A — Exploitation ordinaire',
      numero_contrat: 'CTR-MT-2026-01',
      immatriculation: 'BZ-7730-CG',
      conducteur_nom: 'Jean-Claude Mabiala',
      periode_concernee: 'Semaine 46 (Lundi-Vendredi · versement samedi)',
      date_versement: '21/11/2026',
      date_enregistrement: '21/11/2026',
      recette_declaree: 0,
      charges_deductibles: 0,
      part_proprietaire_pct: 0,
      part_chauffeur_pct: 0,
      part_controleur_pct: 0,
      montant_attendu: 32500,
      montant_verse: 32500,
      type_operation: 'Versement intégral',
      mode_paiement: 'Espèces',
      motif_ajustement:
        'Semaine complète du lundi au vendredi soldée le samedi ; les recettes du week-end restent acquises au conducteur.',
      statut: 'Soldé',
    },
    {
      reference_versement: 'VER-2026-002',
      compte_affectation: 'Compte A — Exploitation ordinaire',
      numero_contrat: 'CTR-MT-2026-01',
      immatriculation: 'BZ-7730-CG',
      conducteur_nom: 'Jean-Claude Mabiala',
      periode_concernee: 'Semaine 47 (Lundi-Vendredi · versement samedi)',
      date_versement: '28/11/2026',
      date_enregistrement: '28/11/2026',
      recette_declaree: 0,
      charges_deductibles: 0,
      part_proprietaire_pct: 0,
      part_chauffeur_pct: 0,
      part_controleur_pct: 0,
      montant_attendu: 32500,
      montant_verse: 20000,
      type_operation: 'Versement partiel',
      mode_paiement: 'MTN Mobile Money',
      motif_ajustement:
        "Versement partiel de 20 000 FCFA sur 32 500 FCFA : l'arriéré de 12 500 FCFA est reporté sur la prochaine échéance, qui passe à 45 000 FCFA avec la semaine suivante.",
      statut: 'Partiel / Arriéré',
    },
    {
      reference_versement: 'VER-2026-003',
      compte_affectation: 'Compte A — Exploitation ordinaire',
      numero_contrat: 'CTR-TX-2026-03',
      immatriculation: 'PN-1904-CG',
      conducteur_nom: 'Arsène Moukala',
      periode_concernee: 'Journée du 27/11/2026 (Taxi 70 % / 30 %)',
      date_versement: '27/11/2026',
      date_enregistrement: '27/11/2026',
      recette_declaree: 30000,
      charges_deductibles: 0,
      part_proprietaire_pct: 70,
      part_chauffeur_pct: 30,
      part_controleur_pct: 0,
      montant_attendu: 21000,
      montant_verse: 21000,
      type_operation: 'Versement intégral',
      mode_paiement: 'Airtel Money',
      motif_ajustement:
        'Recette déclarée de 30 000 FCFA répartie en 21 000 FCFA pour le propriétaire (70 %) et 9 000 FCFA pour le chauffeur (30 %).',
      statut: 'Soldé',
    },
    {
      reference_versement: 'VER-2026-004',
      compte_affectation: 'Compte A — Exploitation ordinaire',
      numero_contrat: 'CTR-BS-2026-04',
      immatriculation: 'BZ-4821-CG',
      conducteur_nom: 'Serge Bouanga',
      periode_concernee: 'Journée du 27/11/2026 (Bus 60 % / 25 % / 15 %)',
      date_versement: '27/11/2026',
      date_enregistrement: '27/11/2026',
      recette_declaree: 100000,
      charges_deductibles: 0,
      part_proprietaire_pct: 60,
      part_chauffeur_pct: 25,
      part_controleur_pct: 15,
      montant_attendu: 60000,
      montant_verse: 60000,
      type_operation: 'Versement intégral',
      mode_paiement: 'Espèces',
      motif_ajustement:
        'Recette déclarée de 100 000 FCFA répartie en 60 000 FCFA pour le propriétaire, 25 000 FCFA pour le chauffeur et 15 000 FCFA pour le receveur Rodrigue Nkounkou.',
      statut: 'Soldé',
    },
    {
      reference_versement: 'VER-ACQ-005',
      compte_affectation: 'Compte B — Acquisition progressive',
      numero_contrat: 'CTR-ACQ-2025-02',
      immatriculation: 'BZ-8104-CG',
      conducteur_nom: 'Christian Ngoma',
      periode_concernee: 'Échéances validées 1 à 9 (Acquisition moto Compte B)',
      date_versement: '28/11/2026',
      date_enregistrement: '28/11/2026',
      recette_declaree: 0,
      charges_deductibles: 0,
      part_proprietaire_pct: 0,
      part_chauffeur_pct: 0,
      part_controleur_pct: 0,
      montant_attendu: 450000,
      montant_verse: 450000,
      type_operation: 'Versement intégral',
      mode_paiement: 'MTN Mobile Money',
      motif_ajustement:
        "Compte B tenu à part du Compte A : 450 000 FCFA validés sur 1 200 000 FCFA, soit 37,5 % d'avancement et 750 000 FCFA restant à régler.",
      statut: 'Soldé',
    },
  ],
};
