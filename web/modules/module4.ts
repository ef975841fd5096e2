// Maintenance, breakdowns and immobilisations.
import type { DefinitionModule, Fiche } from './modele';
import { arrondi, nombre, texte } from './regles';
import { compter, sommer } from './agregats';
import { referenceAnnuelle } from './valeurs-auto';

/** Cost of an intervention: its stored total, or parts + labour when no total is stored. */
function cout(f: Fiche): number {
  const total = f.cout_total;
  if (total === undefined || total === null || (typeof total === 'string' && total.trim() === '')) {
    return nombre(f.cout_pieces) + nombre(f.cout_main_oeuvre);
  }
  return nombre(total);
}

function chargeProprietaire(f: Fiche): number {
  const responsable = texte(f.responsable_financier);
  if (responsable === 'Propriétaire') return cout(f);
  if (responsable.includes('Partagé')) return arrondi(cout(f) / 2);
  return 0;
}

const EN_COURS = ['En réparation', 'Immobilisé', 'Signalé'];

export const module4: DefinitionModule = {
  id: 'module4',
  nom: 'Entretiens, pannes et immobilisations',
  nomCourt: 'Entretien',
  icone: 'calendrier',
  table: 'entretien_reparations',
  objetCentral: 'Intervention technique',
  champs: [
    {
      cle: 'reference_facture',
      libelle: 'N° facture / bon (unique anti-doublon)',
      type: 'texte',
      obligatoire: true,
      court: true,
      auto: () => referenceAnnuelle('FAC'),
    },
    {
      cle: 'immatriculation',
      libelle: 'Véhicule concerné',
      type: 'reference',
      reference: 'flotte_conducteurs',
      obligatoire: true,
      court: true,
    },
    {
      cle: 'type_intervention',
      libelle: "Nature de l'intervention",
      type: 'select',
      obligatoire: true,
      court: true,
      options: [
        'Vidange et filtres',
        'Panne mécanique',
        'Pneumatiques et freins',
        'Batterie et électricité',
        'Moteur et transmission',
        'Carrosserie',
        'Contrôle technique',
        'Entretien programmé',
      ],
    },
    {
      cle: 'date_signalement',
      libelle: 'Date de signalement / intervention',
      type: 'date',
      obligatoire: true,
      court: true,
    },
    {
      cle: 'urgence',
      libelle: "Niveau d'urgence",
      type: 'select',
      court: true,
      options: ['Normale', 'Haute', 'Immobilisation immédiate'],
    },
    { cle: 'signale_par', libelle: 'Signalé par', type: 'texte', court: true },
    { cle: 'prestataire', libelle: 'Mécanicien ou garage', type: 'texte', obligatoire: true },
    {
      cle: 'cout_pieces',
      libelle: 'Coût des pièces détachées (FCFA)',
      type: 'montant',
      obligatoire: true,
      court: true,
    },
    {
      cle: 'cout_main_oeuvre',
      libelle: "Coût de la main-d'œuvre (FCFA)",
      type: 'montant',
      obligatoire: true,
      court: true,
    },
    {
      cle: 'cout_total',
      libelle: 'Coût total calculé (FCFA)',
      type: 'calcule',
      court: true,
      calcule: (f) => arrondi(nombre(f.cout_pieces) + nombre(f.cout_main_oeuvre)),
    },
    {
      cle: 'responsable_financier',
      libelle: 'Pris en charge par',
      type: 'select',
      obligatoire: true,
      court: true,
      options: ['Propriétaire', 'Conducteur', 'Partagé (50/50)'],
    },
    { cle: 'date_debut_immobilisation', libelle: 'Début immobilisation', type: 'date', court: true },
    { cle: 'date_fin_immobilisation', libelle: 'Date remise en service', type: 'date', court: true },
    {
      cle: 'traitement_echeance',
      libelle: 'Traitement contractuel des échéances',
      type: 'select',
      court: true,
      options: [
        "Maintien de l'échéance",
        'Suspension convenue',
        'Réduction convenue',
        "Report d'échéance",
        'Régularisation ultérieure',
      ],
    },
    {
      cle: 'date_prochain_entretien',
      libelle: 'Rappel calendaire prochain entretien',
      type: 'date',
      court: true,
    },
    { cle: 'operations_pieces', libelle: 'Opérations réalisées, pièces et justification', type: 'textarea' },
    {
      cle: 'statut',
      libelle: 'Statut réparation',
      type: 'statut',
      obligatoire: true,
      court: true,
      options: ['Terminé', 'En réparation', 'Signalé', 'Immobilisé'],
    },
  ],
  colonnes: [
    'reference_facture',
    'immatriculation',
    'type_intervention',
    'cout_total',
    'responsable_financier',
    'statut',
  ],
  triDefaut: { colonne: 'date_signalement', sens: 'desc' },
  indicateurs: [
    { libelle: 'Coût technique total', formule: (fiches) => sommer(fiches, cout), estMontant: true },
    { libelle: 'Charge propriétaire', formule: (fiches) => sommer(fiches, chargeProprietaire), estMontant: true },
    {
      libelle: 'En réparation / Immobilisés',
      formule: (fiches) => compter(fiches, (f) => EN_COURS.includes(texte(f.statut))),
    },
    { libelle: 'Total interventions', formule: (fiches) => fiches.length },
  ],
  documents: [
    { id: 'fiche-entretien', nom: "Fiche d'entretien / Rapport de réparation A4", format: 'A4', signable: true },
    { id: 'bon-intervention', nom: "Bon d'intervention garage A4", format: 'A4', signable: true },
  ],
  parametres: [
    { cle: 'anti_doublon_facture', libelle: 'Bloquer les doublons de numéro de facture', defaut: true },
    { cle: 'rappel_calendaire_sans_km', libelle: 'Rappel calendaire si kilométrage inconnu', defaut: true },
  ],
  exemples: [
    {
      reference_facture: 'FAC-MT-2026-001',
      immatriculation: 'BZ-7730-CG',
      type_intervention: 'Vidange et filtres',
      date_signalement: '24/11/2026',
      urgence: 'Normale',
      signale_par: 'Jean-Claude Mabiala',
      prestataire: 'Atelier Moto Central Poto-Poto',
      cout_pieces: 6500,
      cout_main_oeuvre: 3500,
      responsable_financier: 'Propriétaire',
      date_debut_immobilisation: '24/11/2026',
      date_fin_immobilisation: '24/11/2026',
      traitement_echeance: "Maintien de l'échéance",
      date_prochain_entretien: '24/12/2026',
      operations_pieces:
        "Vidange moteur avec remplacement du filtre à huile, changement de la bougie et réglage de la tension de la chaîne, moto rendue au conducteur le jour même.",
      statut: 'Terminé',
    },
    {
      reference_facture: 'FAC-TX-2026-002',
      immatriculation: 'PN-1904-CG',
      type_intervention: 'Pneumatiques et freins',
      date_signalement: '25/11/2026',
      urgence: 'Haute',
      signale_par: 'Arsène Moukala',
      prestataire: 'Garage Auto Plus Pointe-Noire',
      cout_pieces: 22000,
      cout_main_oeuvre: 8000,
      responsable_financier: 'Propriétaire',
      date_debut_immobilisation: '25/11/2026',
      date_fin_immobilisation: '25/11/2026',
      traitement_echeance: "Maintien de l'échéance",
      date_prochain_entretien: '25/02/2027',
      operations_pieces:
        'Pose de plaquettes de frein avant neuves et purge complète du liquide de frein après signalement de freinage faible par le chauffeur.',
      statut: 'Terminé',
    },
    {
      reference_facture: 'FAC-BS-2026-003',
      immatriculation: 'BZ-4821-CG',
      type_intervention: 'Panne mécanique',
      date_signalement: '26/11/2026',
      urgence: 'Haute',
      signale_par: 'Serge Bouanga',
      prestataire: 'Garage Poids Lourds Talangaï',
      cout_pieces: 35000,
      cout_main_oeuvre: 15000,
      responsable_financier: 'Propriétaire',
      date_debut_immobilisation: '26/11/2026',
      date_fin_immobilisation: '28/11/2026',
      traitement_echeance: "Report d'échéance",
      date_prochain_entretien: '26/01/2027',
      operations_pieces:
        "Remplacement de la courroie d'alternateur et contrôle du circuit de refroidissement ; l'échéance du bus est reportée par accord écrit pendant l'immobilisation.",
      statut: 'En réparation',
    },
  ],
};
