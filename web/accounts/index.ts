// Accounts: hashing, roles and permissions, session marker, set-up and login screens. Other
// folders import accounts through this file.
export { hacherSecret, genererSelHex, ITERATIONS_PAR_DEFAUT } from './crypto';
export { permissionsDe, libelleRole, AUCUNE_PERMISSION, type Role, type Permissions } from './roles';
export { cleIdentifiant, comptesActifsTries, type Compte } from './compte';
export {
  CLE_SESSION,
  RAISON_DEMARRAGE,
  RAISON_MANUELLE,
  RAISON_INACTIVITE,
  RAISON_ARRIERE_PLAN,
  lireMarqueurSession,
  ecrireMarqueurSession,
  effacerMarqueurSession,
  deciderDemarrage,
  type DecisionDemarrage,
} from './session';
export { verifierConnexion, filtrerPin, type ResultatConnexion } from './connexion';
export { surveillerInactivite, INTERVALLE_CONTROLE_MS, type OptionsSurveillance } from './verrouillage';
export { creerProprietaire, lireComptes } from './proprietaire';
export { EcranConnexion, type PropsEcranConnexion } from './EcranConnexion';
export { EcranInstallation, type PropsEcranInstallation } from './EcranInstallation';
