// The change log shipped with the application, newest version first. Its first entry is the
// installed version.

export type CategorieChangement = 'Nouveautés' | 'Améliorations' | 'Corrections';

export const CATEGORIES_CHANGEMENT: readonly CategorieChangement[] = ['Nouveautés', 'Améliorations', 'Corrections'];

export interface Changement {
  categorie: CategorieChangement;
  texte: string;
}

export interface VersionJournal {
  version: string;
  /** JJ/MM/AAAA */
  date: string;
  resume: string;
  changements: readonly Changement[];
}

export const JOURNAL_NOUVEAUTES: readonly VersionJournal[] = [
  {
    version: '2.1.0',
    date: '01/12/2026',
    resume:
      'Nouvelle mise à jour confort et clarté pour TALMEK Flotix : formulaires plus rapides sur téléphone, aperçu A4 partout et mises à jour en un clic.',
    changements: [
      {
        categorie: 'Nouveautés',
        texte:
          'Écran « Mises à jour & Nouveautés » intégré : vérifiez et installez une nouvelle version officielle en un clic, sans perdre vos fichiers.',
      },
      {
        categorie: 'Nouveautés',
        texte:
          "Aperçu sur feuille A4, impression directe et enregistrement en document PDF propre depuis l'Accueil, vos 5 modules, la Formation (sujets, corrigés, certificats, diplôme) et le guide d'aide.",
      },
      {
        categorie: 'Améliorations',
        texte:
          'Icône métier nette sur l\'écran de votre téléphone et de votre ordinateur, formulaires sur deux ou trois colonnes côte à côte et montants écrits clairement avec espaces de milliers.',
      },
      {
        categorie: 'Améliorations',
        texte: 'Tableaux lisibles sur petit écran sans couper les numéros ni les immatriculations, et mode sombre conservé même après verrouillage.',
      },
      {
        categorie: 'Corrections',
        texte: "Le bouton Retour du téléphone ferme proprement l'écran ouvert sans jamais vous faire quitter l'application par surprise.",
      },
    ],
  },
];

export type FiltreNouveautes = 'Tout' | CategorieChangement;

/** The changes of a version that the filter keeps. */
export function changementsFiltres(v: VersionJournal, filtre: FiltreNouveautes): Changement[] {
  return v.changements.filter((c) => filtre === 'Tout' || c.categorie === filtre);
}

/** "1 point", "3 points". */
export function libellePoints(n: number): string {
  return n + ' point' + (n > 1 ? 's' : '');
}

/** Test id of a filter tab: "filtre-maj-" + the name in lower case without accents. */
export function idFiltre(filtre: FiltreNouveautes): string {
  return (
    'filtre-maj-' +
    filtre
      .normalize('NFD')
      .replace(/[\u0300-\u036f]/g, '')
      .toLowerCase()
  );
}
