// Software update: manifest rules, the check, the installation and the change log.
export {
  RAISON_EMPREINTE,
  RAISON_NON_CERTIFIEE,
  RAISON_SIGNATURE_REFUSEE,
  RAISON_SIGNATURE_TRONQUEE,
  STATUT_CERTIFIE,
  decoderBase64Url,
  empreinteManifeste,
  slugApplication,
  texteSigne,
  verifierManifeste,
  type Manifeste,
  type ResultatManifeste,
} from './manifeste';
export {
  DELAI_MANIFESTE_MS,
  MESSAGE_HORS_LIGNE,
  MESSAGE_REFUS_SECURITE,
  adresseVerification,
  systemeMaj,
  verifierMiseAJour,
  type OptionsMaj,
  type ResultatVerificationMaj,
  type SystemeMaj,
} from './verification';
export {
  CLE_SAUVEGARDE_PREVENTIVE,
  extensionInstalleur,
  installerMiseAJour,
  nomFichierInstalleur,
  sauvegardePreventive,
  type CopiePreventive,
  type ProgressionMaj,
  type ResultatInstallation,
} from './installation';
export {
  CATEGORIES_CHANGEMENT,
  JOURNAL_NOUVEAUTES,
  changementsFiltres,
  idFiltre,
  libellePoints,
  type CategorieChangement,
  type FiltreNouveautes,
  type VersionJournal,
} from './nouveautes';
