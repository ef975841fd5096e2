// The collaborator client: what a browser served by another device's team server does. Other
// folders import it through this file.
export {
  ClientCollaborateur,
  creerClientNavigateur,
  CLE_JETON,
  INTERVALLE_SYNCHRO_MS,
  LIMITE_INACTIVITE_S,
  MSG_ARRIERE_PLAN,
  MSG_DECONNEXION,
  MSG_INACTIVITE,
  type DemandeMutation,
  type DependancesClient,
  type EtatCollaborateur,
  type ResultatMutationCollaborateur,
} from './client';
export { CLE_FILE_HORS_LIGNE, type OperationEnAttente } from './file';
export { detecterAppareilMaitre, detectionNecessaire, libelleAppareil, type Detection, type PageDetection } from './reseau';
export { EcranRejoindre, type PropsEcranRejoindre } from './EcranRejoindre';
