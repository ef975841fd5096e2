// Fleet, drivers and compliance.
import type { DefinitionModule } from './modele';
import { nombre, texte } from './regles';
import { compter, sommer } from './agregats';
import { referenceHorodatee } from './valeurs-auto';

export const module1: DefinitionModule = {
  id: 'module1',
  nom: 'Flotte, conducteurs et conformité',
  nomCourt: 'Flotte',
  icone: 'camion',
  table: 'flotte_conducteurs',
  objetCentral: 'Véhicule & conducteur',
  champs: [
    {
      cle: 'numero_interne',
      libelle: 'Numéro interne',
      type: 'texte',
      obligatoire: true,
      court: true,
      auto: () => referenceHorodatee('VEH'),
    },
    {
      cle: 'categorie_vehicule',
      libelle: 'Catégorie de véhicule',
      type: 'select',
      obligatoire: true,
      court: true,
      options: ['Taxi-moto', 'Taxi', 'Bus', 'Minibus', 'Utilitaire'],
    },
    { cle: 'immatriculation', libelle: 'Immatriculation', type: 'texte', obligatoire: true, court: true },
    { cle: 'marque_modele', libelle: 'Marque et modèle', type: 'texte', obligatoire: true },
    { cle: 'numero_chassis', libelle: 'Numéro de châssis', type: 'texte', court: true },
    { cle: 'date_acquisition', libelle: "Date d'acquisition", type: 'date', court: true },
    { cle: 'valeur_acquisition', libelle: "Valeur d'acquisition (FCFA)", type: 'montant', court: true },
    { cle: 'conducteur_nom', libelle: 'Conducteur actuellement affecté', type: 'texte', obligatoire: true },
    { cle: 'telephone_conducteur', libelle: 'Téléphone WhatsApp conducteur', type: 'texte', court: true },
    { cle: 'permis_numero', libelle: 'N° permis / autorisation', type: 'texte', court: true },
    { cle: 'date_expiration_assurance', libelle: 'Échéance assurance obligatoire', type: 'date', court: true },
    { cle: 'date_visite_technique', libelle: 'Échéance visite technique', type: 'date', court: true },
    {
      cle: 'kilometrage',
      libelle: 'Kilométrage connu (km, 0 si inconnu)',
      type: 'entier',
      court: true,
      auto: () => 0,
    },
    {
      cle: 'etat_technique',
      libelle: 'État technique',
      type: 'select',
      court: true,
      options: ['Bon état', 'Entretien à prévoir', 'Panne signalée', 'Immobilisé'],
    },
    { cle: 'historique_conducteurs', libelle: 'Historique des conducteurs et affectations', type: 'textarea' },
    {
      cle: 'statut',
      libelle: "Statut d'exploitation",
      type: 'statut',
      obligatoire: true,
      court: true,
      options: [
        'En service (Conforme)',
        'Non conforme — Bloqué',
        'Immobilisé / Panne',
        'En acquisition progressive',
        'Prix intégralement réglé',
        'Transfert de propriété finalisé',
        'Archivé',
      ],
    },
  ],
  colonnes: [
    'immatriculation',
    'categorie_vehicule',
    'conducteur_nom',
    'date_expiration_assurance',
    'etat_technique',
    'statut',
  ],
  triDefaut: { colonne: 'immatriculation', sens: 'asc' },
  indicateurs: [
    { libelle: 'Véhicules en flotte', formule: (fiches) => fiches.length },
    {
      libelle: 'En service / Acquisition',
      formule: (fiches) =>
        compter(fiches, (f) => {
          const s = texte(f.statut);
          return s === 'En service (Conforme)' || s === 'En acquisition progressive';
        }),
    },
    {
      libelle: 'Bloqués / Immobilisés',
      formule: (fiches) =>
        compter(fiches, (f) => {
          const s = texte(f.statut);
          return s.includes('Bloqué') || s.includes('Immobilisé');
        }),
    },
    {
      libelle: 'Valeur totale du parc',
      formule: (fiches) => sommer(fiches, (f) => nombre(f.valeur_acquisition)),
      estMontant: true,
    },
  ],
  documents: [
    { id: 'fiche-vehicule', nom: 'Dossier véhicule et conformité A4', format: 'A4', signable: true },
    { id: 'pv-remise', nom: 'Procès-verbal de remise de véhicule A4', format: 'A4', signable: true },
  ],
  parametres: [
    { cle: 'blocage_auto_non_conforme', libelle: 'Signaler les véhicules non conformes', defaut: true },
    { cle: 'alerte_assurance_jours', libelle: 'Rappel échéance assurance (jours)', defaut: 30 },
  ],
  exemples: [
    {
      numero_interne: 'MT-001',
      categorie_vehicule: 'Taxi-moto',
      immatriculation: 'BZ-7730-CG',
      marque_modele: 'TVS Apache 125',
      numero_chassis: 'MD634KE41T2A18735',
      date_acquisition: '10/01/2026',
      valeur_acquisition: 850000,
      conducteur_nom: 'Jean-Claude Mabiala',
      telephone_conducteur: '+242 06 512 34 78',
      permis_numero: 'CG-BZV-2019-04512',
      date_expiration_assurance: '15/06/2027',
      date_visite_technique: '15/06/2027',
      kilometrage: 18400,
      etat_technique: 'Bon état',
      historique_conducteurs:
        'Confiée à Jean-Claude Mabiala depuis le 01/02/2026 au forfait hebdomadaire de 32 500 FCFA couvrant les jours ouvrés du lundi au vendredi, versé chaque samedi.',
      statut: 'En service (Conforme)',
    },
    {
      numero_interne: 'MT-002',
      categorie_vehicule: 'Taxi-moto',
      immatriculation: 'BZ-8104-CG',
      marque_modele: 'Bajaj Boxer BM 150',
      numero_chassis: 'MD2A18AZ5SWC40627',
      date_acquisition: '05/06/2025',
      valeur_acquisition: 920000,
      conducteur_nom: 'Christian Ngoma',
      telephone_conducteur: '+242 06 634 21 09',
      permis_numero: 'CG-BZV-2017-11873',
      date_expiration_assurance: '30/05/2027',
      date_visite_technique: '30/05/2027',
      kilometrage: 31200,
      etat_technique: 'Bon état',
      historique_conducteurs:
        "Exploitée par Christian Ngoma en exploitation ordinaire pendant cinq mois, de juin à octobre 2025, puis passée à sa demande en acquisition progressive le 01/11/2025.",
      statut: 'En acquisition progressive',
    },
    {
      numero_interne: 'TX-001',
      categorie_vehicule: 'Taxi',
      immatriculation: 'PN-1904-CG',
      marque_modele: 'Toyota Corolla Berline',
      numero_chassis: 'JTDBR32E520061948',
      date_acquisition: '12/03/2025',
      valeur_acquisition: 4200000,
      conducteur_nom: 'Arsène Moukala',
      telephone_conducteur: '+242 06 845 17 62',
      permis_numero: 'CG-PNR-2014-07731',
      date_expiration_assurance: '20/04/2027',
      date_visite_technique: '20/04/2027',
      kilometrage: 96450,
      etat_technique: 'Bon état',
      historique_conducteurs:
        'Conduit par Arsène Moukala depuis le 15/01/2026, avec un partage des recettes déclarées de 70 % pour le propriétaire et 30 % pour le chauffeur.',
      statut: 'En service (Conforme)',
    },
    {
      numero_interne: 'BS-001',
      categorie_vehicule: 'Bus',
      immatriculation: 'BZ-4821-CG',
      marque_modele: 'Toyota Coaster 30 places',
      numero_chassis: 'JTGFB518201072354',
      date_acquisition: '20/08/2024',
      valeur_acquisition: 16500000,
      conducteur_nom: 'Serge Bouanga',
      telephone_conducteur: '+242 06 957 40 26',
      permis_numero: 'CG-BZV-2009-02296',
      date_expiration_assurance: '15/08/2027',
      date_visite_technique: '15/08/2027',
      kilometrage: 148200,
      etat_technique: 'Entretien à prévoir',
      historique_conducteurs:
        'Conduit par Serge Bouanga (25 %) avec Rodrigue Nkounkou comme receveur (15 %) depuis le 01/01/2026, le propriétaire conservant 60 % des recettes déclarées.',
      statut: 'En service (Conforme)',
    },
  ],
};
