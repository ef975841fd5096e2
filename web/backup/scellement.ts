// The byte work of a backup file, the same in the page and in its worker: sealing a content
// (key derivation, compression for version 2, AES-256-GCM, container) and opening a file.
import { Cedeur } from '../commun/ceder';
import { chiffrer, compresser, dechiffrer, decompresser, deriverCle, octetsAleatoires, OCTETS_IV, OCTETS_SEL } from './chiffrement';
import { ecrireConteneur, lireConteneur, type VersionConteneur } from './conteneur';

export interface ParametresScellement {
  phrase: string;
  version: VersionConteneur;
  iterations: number;
}

/** The backup file holding `contenu` (new random salt and IV each time). */
export async function scellerContenu(contenu: Uint8Array, p: ParametresScellement, cedeur: Cedeur = new Cedeur()): Promise<Uint8Array> {
  const sel = octetsAleatoires(OCTETS_SEL);
  const iv = octetsAleatoires(OCTETS_IV);
  const cle = await deriverCle(p.phrase, sel, p.iterations);
  const donnees = await chiffrer(cle, iv, p.version === 2 ? await compresser(contenu) : contenu);
  return ecrireConteneur({ version: p.version, iterations: p.iterations, sel, iv, donnees }, cedeur);
}

/** The content of a backup file; rejects on a wrong pass phrase or a file that is not a backup. */
export async function ouvrirFichier(fichier: Uint8Array, phrase: string, cedeur: Cedeur = new Cedeur()): Promise<Uint8Array> {
  const c = await lireConteneur(fichier, cedeur);
  const cle = await deriverCle(phrase, c.sel, c.iterations);
  const dechiffre = await dechiffrer(cle, c.iv, c.donnees);
  return c.compression ? decompresser(dechiffre) : dechiffre;
}
