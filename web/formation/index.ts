// Training: module quizzes, marking and stored results, official titles and the maker's identity.
// Other folders import training through this file.
export { questionsModule, champRepere, documentRepere, type QuestionQuiz } from './questions';
export {
  CODE_PRODUIT,
  MESSAGE_QUIZ_INCOMPLET,
  NB_QUESTIONS,
  POINTS_PAR_QUESTION,
  SEUIL_REUSSITE,
  compterBonnes,
  estReussi,
  etatAffiche,
  evaluer,
  idResultat,
  noteValide,
  referenceCertificat,
  referenceCertificatParDefaut,
  referenceDiplome,
  type EtatAffiche,
  type Evaluation,
  type Reponses,
  type ResultatFormation,
} from './notation';
export { TABLE_FORMATION, compterFichesFormation, enregistrerEvaluation, lireResultats, type ResultatModule } from './resultats';
export {
  INTITULE_CERTIFICAT,
  INTITULE_DIPLOME,
  corpsTitre,
  detailsTitre,
  intituleTitre,
  nomFichierTitre,
  orientationTitre,
  titreCertificat,
  titreDiplome,
  type OrientationTitre,
  type SupportTitre,
  type TitreOfficiel,
} from './titres';
export { EDITEUR, type Editeur } from './editeur';
