// The maker's values for this build, in one place: its web site, its support contact, the
// publisher card of the About screen, the update service and the public keys that sign its
// updates. Nothing else in the web layer names the maker's site, number or keys.
//
// The host holds the same site host for its own checks (host/politique.h, kSiteEditeur); the two
// must stay equal.

/** Host name of the maker's web site (served over https, with and without "www."). */
export const SITE_EDITEUR = 'talmek.com';

/** The maker's public web address, shown on the About screen. */
export const ADRESSE_PORTAIL = 'https://www.' + SITE_EDITEUR + '/';

/** The publisher's name as printed on the publisher card ("POUR TALMEK"). */
export const NOM_EDITEUR = 'TALMEK';

/** Support WhatsApp number, digits only with the country prefix (placeholder of this build). */
export const NUMERO_SUPPORT_WHATSAPP = '22500000000';

/** The support number as people read it. */
export const NUMERO_SUPPORT_AFFICHE = '+' + NUMERO_SUPPORT_WHATSAPP;

/** Publisher card: slogan, manager's title and name. */
export const SLOGAN_EDITEUR = 'Votre flotte en ordre, vos comptes en clair, même sans Internet.';
export const TITRE_MANAGER = 'Le Manager';
export const NOM_MANAGER = 'Direction générale TALMEK';

/** The maker's images, as addresses of the embedded web content. */
export const IMAGES_EDITEUR = {
  /** Publisher's logo (About screen, help header). */
  logo: './medias/logos/logo-flotix-hdr.svg',
  /** Application icon. */
  icone: './favicon.svg',
  /** Manager's signature (publisher card). */
  signatureManager: './medias/editeur/signature-manager.svg',
  /** Publisher's circular stamp (publisher card). */
  cachet: './medias/editeur/cachet-editeur.svg',
} as const;

/** The update manifest, in the order the check tries them (same service, two equivalent paths). */
export const ADRESSES_MANIFESTE_MAJ: readonly string[] = [
  'https://www.' + SITE_EDITEUR + '/wp-json/talmek/v2/update/manifest',
  'https://www.' + SITE_EDITEUR + '/index.php?rest_route=/talmek/v2/update/manifest',
];

/**
 * Ed25519 public keys (32 bytes, base64url without padding) that may sign an update manifest;
 * a manifest is accepted when its signature verifies with either. Only public keys belong here.
 */
export const CLES_PUBLIQUES_MAJ: readonly string[] = [
  'PRb4Jt5mfM4DEjYbKpI3vanKh7zo-xml6pA8ecJFQRQ',
  'd6yJ9q--7vIesqUlWzC72O4MLIox-Y_IDnC5LGZF4GU',
];

/** Everything the update check needs from the configuration (tests pass their own). */
export interface ConfigurationMaj {
  adressesManifeste: readonly string[];
  clesPubliques: readonly string[];
}

export const CONFIGURATION_MAJ: ConfigurationMaj = {
  adressesManifeste: ADRESSES_MANIFESTE_MAJ,
  clesPubliques: CLES_PUBLIQUES_MAJ,
};
