// The five questions of a module's evaluation, generated from its definition.
import type { DefinitionModule } from '../modules/modele';

export interface QuestionQuiz {
  id: 'q1' | 'q2' | 'q3' | 'q4' | 'q5';
  enonce: string;
  /** Three options, shown in this order. */
  options: [string, string, string];
  bonneIndex: 0 | 1 | 2;
  explication: string;
}

/** Label of the field a learner must recognise: the first mandatory one, else the first one. */
export function champRepere(module: DefinitionModule): string {
  const champ = module.champs.find((c) => c.obligatoire) ?? module.champs[0];
  return champ?.libelle || 'Référence';
}

/** Name of the module's official document: the first of its catalogue. */
export function documentRepere(module: DefinitionModule): string {
  return module.documents[0]?.nom || `Document ${module.nom} A4`;
}

export function questionsModule(module: DefinitionModule): QuestionQuiz[] {
  const n = module.nom;
  const o = module.objetCentral;
  const c = champRepere(module);
  const d = documentRepere(module);
  return [
    {
      id: 'q1',
      enonce: `Quel objet métier principal gère le module « ${n} » ?`,
      options: [o, 'Un compte cloud distant', "Un réglage d'imprimante système"],
      bonneIndex: 0,
      explication: `Le module « ${n} » est dédié à la gestion complète de « ${o} » sur votre appareil.`,
    },
    {
      id: 'q2',
      enonce: `Lequel de ces champs appartient au formulaire du module « ${n} » ?`,
      options: ['Clé API distante', c, 'Mot de passe serveur'],
      bonneIndex: 1,
      explication: `Le champ « ${c} » fait partie des informations métier saisies dans ce module.`,
    },
    {
      id: 'q3',
      enonce: 'Quel document officiel ce module permet-il d\'éditer ?',
      options: ['Aucun document', d, 'Une page web externe'],
      bonneIndex: 1,
      explication: `Chaque fiche ou liste permet d'éditer, d'imprimer et d'enregistrer en PDF A4 « ${d} ».`,
    },
    {
      id: 'q4',
      enonce: 'Où sont enregistrées vos données saisies en mode formation ?',
      options: [
        "Dans un espace d'entraînement isolé qui ne modifie jamais les données réelles",
        "Elles remplacent définitivement les données réelles de l'entreprise",
        'Sur un serveur externe sur Internet',
      ],
      bonneIndex: 0,
      explication: "Le mode formation isole strictement vos essais afin de ne jamais mélanger l'entraînement et vos vraies opérations.",
    },
    {
      id: 'q5',
      enonce: "Comment utiliser l'application sur le terrain en cas de coupure de courant ou de saisie papier ?",
      options: [
        'Attendre une connexion Internet obligatoire',
        "Imprimer une Fiche vierge depuis la liste puis reporter sans doublon dans l'application",
        'Supprimer la base locale avant chaque saisie',
      ],
      bonneIndex: 1,
      explication: 'La Fiche vierge papier permet de noter les opérations sur le terrain puis de les reporter proprement sans doublon.',
    },
  ];
}
