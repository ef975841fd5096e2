// Screen registry: one entry per screen key.

export type CleEcran =
  | 'accueil'
  | 'module'
  | 'parametres'
  | 'mises_a_jour'
  | 'equipe'
  | 'journal'
  | 'formation'
  | 'aide'
  | 'apropos'
  | 'versements_jour'
  | 'releve_conducteur'
  | 'rentabilite';

export interface EntreeRegistre {
  ecran: CleEcran;
  role: 'racine' | 'module_principal' | 'secondaire';
  titreDefaut: string;
  estSecondaire: boolean;
  afficherBarreContextuelle: boolean;
  afficherBarreInferieure: boolean;
  afficherBoutonAccueil: boolean;
  protectionSaisie: boolean;
  pointsEntree: string[];
  destinationsSortie: string[];
  comportementRetour: string;
  comportementFermer: string;
  barresRequises: string[];
}

const RETOUR_SECONDAIRE = "Dépile l'historique réel";
const FERMER_SECONDAIRE = "Revient à l'écran précédent";
const BARRES_SECONDAIRES = ['superieure', 'contextuelle'];

function secondaire(
  ecran: CleEcran,
  titreDefaut: string,
  pointsEntree: string[],
  sortiesEnPlus: string[] = [],
  comportementRetour = RETOUR_SECONDAIRE,
): EntreeRegistre {
  return {
    ecran,
    role: 'secondaire',
    titreDefaut,
    estSecondaire: true,
    afficherBarreContextuelle: true,
    afficherBarreInferieure: false,
    afficherBoutonAccueil: true,
    protectionSaisie: false,
    pointsEntree: ['menu_modules', 'menu_plus', ...pointsEntree],
    destinationsSortie: ['precedent', 'accueil', ...sortiesEnPlus],
    comportementRetour,
    comportementFermer: FERMER_SECONDAIRE,
    barresRequises: BARRES_SECONDAIRES,
  };
}

export const REGISTRE_ECRANS: Readonly<Record<CleEcran, EntreeRegistre>> = {
  accueil: {
    ecran: 'accueil',
    role: 'racine',
    titreDefaut: 'Tableau de bord',
    estSecondaire: false,
    afficherBarreContextuelle: false,
    afficherBarreInferieure: true,
    afficherBoutonAccueil: false,
    protectionSaisie: false,
    pointsEntree: ['demarrage', 'menu_modules', 'menu_plus', 'bouton_accueil'],
    destinationsSortie: ['module', 'parametres', 'mises_a_jour', 'equipe', 'journal', 'formation', 'aide', 'apropos'],
    comportementRetour: "Reste sur l'écran d'accueil sans éjection sur l'écran d'accueil du téléphone",
    comportementFermer: 'N/A (racine)',
    barresRequises: ['superieure', 'inferieure'],
  },
  module: {
    ecran: 'module',
    role: 'module_principal',
    titreDefaut: 'Module métier',
    estSecondaire: false,
    afficherBarreContextuelle: false,
    afficherBarreInferieure: true,
    afficherBoutonAccueil: true,
    protectionSaisie: true,
    pointsEntree: ['barre_inferieure', 'menu_modules', 'menu_plus', 'accueil'],
    destinationsSortie: ['formulaire', 'fiche', 'apercu_pdf', 'accueil', 'precedent'],
    comportementRetour:
      "Dépile l'historique réel ou ferme la sous-vue (formulaire/fiche/PDF) avec conservation du contexte",
    comportementFermer: 'Ferme la sous-vue active sans perte silencieuse',
    barresRequises: ['superieure', 'inferieure'],
  },
  parametres: secondaire(
    'parametres',
    'Paramètres',
    ['barre_superieure'],
    ['mises_a_jour'],
    "Dépile l'historique réel sans perte de contexte",
  ),
  mises_a_jour: secondaire('mises_a_jour', 'Mises à jour & Nouveautés', ['parametres', 'apropos', 'accueil']),
  equipe: secondaire('equipe', 'Équipe & Wi-Fi local', []),
  journal: secondaire('journal', "Journal d'audit SHA-256", []),
  formation: secondaire('formation', 'Formation hors ligne', ['module'], ['apercu_pdf']),
  aide: secondaire('aide', 'Aide interactive', ['accueil'], ['mises_a_jour']),
  apropos: secondaire('apropos', 'À propos', [], ['mises_a_jour']),
  versements_jour: secondaire('versements_jour', 'Versements du jour', ['accueil']),
  releve_conducteur: secondaire('releve_conducteur', 'Relevé conducteur', ['accueil', 'module'], ['apercu_pdf']),
  rentabilite: secondaire('rentabilite', 'Rentabilité par véhicule', ['accueil'], ['apercu_pdf', 'module']),
};

export const CLES_ECRANS = Object.keys(REGISTRE_ECRANS) as CleEcran[];
