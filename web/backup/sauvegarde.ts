// Encrypted backup of the business data and its restore.
//
// Export: content (identity and every module table) → key from the pass phrase (PBKDF2-SHA-256,
// 600,000 iterations, random salt) → AES-256-GCM (random IV) → container file. Restore: the file
// is read, decrypted and parsed completely before anything is written, then every table, the
// identity and the journal entry are written in one transaction.
import { republierEnEntier } from '../bridge/equipe';
import { enregistrerFichierOctets, type ResultatEnregistrement } from '../bridge/fichiers';
import { IDENTITE_APPLICATION } from '../modules/identite';
import { structureCourante } from '../settings/structure';
import { nomsTablesModules, parcourirTablesModules, restaurerTablesModules, type BilanRestauration } from '../store';
import { Cedeur } from '../commun/ceder';
import { RedacteurContenu, lireContenu, type ContenuSauvegarde } from './contenu';
import { ITERATIONS_PAR_DEFAUT, type VersionConteneur } from './conteneur';
import { base64, ouvrir, sceller } from './travail';

export const LONGUEUR_MIN_PHRASE = 6;
export const MESSAGE_PHRASE_COURTE = 'La phrase secrète doit contenir au moins 6 caractères.';
export const MESSAGE_RESTAURATION_INVALIDE = 'Phrase secrète incorrecte ou fichier de sauvegarde invalide.';
export const MESSAGE_ECHEC_SAUVEGARDE = 'Échec de la sauvegarde.';
export const PREFIXE_SUCCES_EXPORT = 'Sauvegarde chiffrée AES-256-GCM créée. ';
export const TYPE_SAUVEGARDE = 'application/json';

/**
 * Largest content (bytes before encryption) still written as version 1, about 4,000 records.
 * A version 1 file is about eight times its content, and the desktop host receives it as Base64
 * (a third more) in one message that the page serialises in one go: at 4 MiB of content that is
 * a 43 MB message; at 7.6 MiB (87 MB) it held the page for seconds, and at 50 MiB (50,000 records)
 * the Base64 text no longer fits in a JavaScript string. Larger contents are written as the
 * compact version 2, which every reader of this application also reads.
 */
export const SEUIL_VERSION_1 = 4 * 1024 * 1024;

/** The container version written for a content of this many bytes. */
export function versionPour(tailleContenu: number): VersionConteneur {
  return tailleContenu <= SEUIL_VERSION_1 ? 1 : 2;
}

/** Counted as typed: characters, spaces included. */
export function phraseAcceptable(phrase: string): boolean {
  return [...phrase].length >= LONGUEUR_MIN_PHRASE;
}

/** "fxt-sauvegarde-" + export instant in milliseconds + ".talmek.json". */
export function nomFichierSauvegarde(ms: number): string {
  return `fxt-sauvegarde-${ms}.talmek.json`;
}

/** What a long operation is doing, with its overall progress from 0 to 1. */
export type SuiviSauvegarde = (etape: string, fraction: number) => void;

export interface OptionsExport {
  /** Defaults to 600,000 (measurements only use another count). */
  iterations?: number;
  /** 'auto' writes version 1 up to SEUIL_VERSION_1 bytes of content, version 2 beyond. */
  version?: VersionConteneur | 'auto';
  suivi?: SuiviSauvegarde;
  /** The identity to put in the file; defaults to the one shown. */
  structure?: unknown;
  maintenant?: number;
}

export interface FichierSauvegarde {
  nomFichier: string;
  octets: Uint8Array;
  version: VersionConteneur;
  /** Bytes of content before compression and encryption. */
  tailleContenu: number;
  fiches: number;
}

function etapes(suivi: SuiviSauvegarde | undefined) {
  return (etape: string, debut: number, fin: number) =>
    (f: number) =>
      suivi?.(etape, debut + (fin - debut) * Math.min(1, Math.max(0, f)));
}

/** Builds the encrypted file in memory (steps 2 to 5 of an export, without saving it). */
export async function construireSauvegarde(phrase: string, options: OptionsExport = {}): Promise<FichierSauvegarde> {
  if (!phraseAcceptable(phrase)) throw new Error(MESSAGE_PHRASE_COURTE);
  const etape = etapes(options.suivi);
  const ms = options.maintenant ?? Date.now();

  // Records are written into the content as they are read, and dropped.
  const lecture = etape('Lecture des données…', 0, 0.5);
  lecture(0);
  const redacteur = new RedacteurContenu(IDENTITE_APPLICATION.identifiantPaquet, new Date(ms).toISOString(), options.structure ?? structureCourante());
  let fiches = 0;
  let total = 0;
  let tableOuverte = false;
  await parcourirTablesModules({
    table: (nom, n) => {
      if (tableOuverte) redacteur.finTable();
      redacteur.table(nom);
      tableOuverte = true;
      total = n;
    },
    lot: (_nom, lot) => {
      for (const f of lot) redacteur.fiche(f);
      fiches += lot.length;
      lecture(total ? fiches / total : 1);
    },
  });
  if (tableOuverte) redacteur.finTable();
  const contenu = redacteur.fin();
  const tailleContenu = contenu.length;
  const version: VersionConteneur =
    options.version === 1 || options.version === 2 ? options.version : versionPour(tailleContenu);
  etape('Chiffrement…', 0.5, 0.95)(0);
  const iterations = options.iterations ?? ITERATIONS_PAR_DEFAUT;
  const octets = await sceller(contenu, { phrase, version, iterations }, true);
  return { nomFichier: nomFichierSauvegarde(ms), octets, version, tailleContenu, fiches };
}

export interface ResultatExport {
  ok: boolean;
  message: string;
  /** False when the dialog must stay open (the file could not be built). */
  fermer: boolean;
  chemin?: string;
}

/**
 * The whole export: builds the file and saves it through the host (not opened afterwards) or
 * the browser's download. Never throws.
 */
export async function exporterSauvegarde(
  phrase: string,
  options: OptionsExport & { enregistrer?: typeof enregistrerFichierOctets } = {},
): Promise<ResultatExport> {
  if (!phraseAcceptable(phrase)) return { ok: false, message: MESSAGE_PHRASE_COURTE, fermer: false };
  let fichier: FichierSauvegarde;
  try {
    fichier = await construireSauvegarde(phrase, options);
  } catch (e) {
    const texte = e instanceof Error ? e.message : typeof e === 'string' ? e : '';
    return { ok: false, message: texte || MESSAGE_ECHEC_SAUVEGARDE, fermer: false };
  }
  options.suivi?.('Enregistrement du fichier…', 0.95);
  const enregistrer = options.enregistrer ?? enregistrerFichierOctets;
  const r: ResultatEnregistrement = await enregistrer(fichier.nomFichier, TYPE_SAUVEGARDE, fichier.octets, false, base64);
  options.suivi?.('Terminé', 1);
  if (!r.ok) return { ok: false, message: r.message, fermer: true };
  return { ok: true, message: PREFIXE_SUCCES_EXPORT + r.message, fermer: true, chemin: r.chemin };
}

export interface OptionsRestauration {
  suivi?: SuiviSauvegarde;
}

/** The file's bytes, whatever form it was handed in, and whether they belong to this operation alone. */
async function octetsDe(fichier: string | Uint8Array | Blob): Promise<{ octets: Uint8Array; propre: boolean }> {
  if (typeof fichier === 'string') return { octets: new TextEncoder().encode(fichier), propre: true };
  if (fichier instanceof Uint8Array) return { octets: fichier, propre: false };
  return { octets: new Uint8Array(await fichier.arrayBuffer()), propre: true };
}

/**
 * Reads, decrypts and parses a backup file without writing anything. Rejects on a wrong pass
 * phrase, a damaged or truncated file or a file that is not a backup.
 */
export async function ouvrirSauvegarde(
  fichier: string | Uint8Array | Blob,
  phrase: string,
  options: OptionsRestauration = {},
): Promise<ContenuSauvegarde> {
  const etape = etapes(options.suivi);
  etape('Lecture du fichier…', 0, 0.1)(0);
  const octets = await octetsDe(fichier);
  etape('Déchiffrement…', 0.1, 0.4)(0);
  const clair = await ouvrir(octets.octets, phrase, octets.propre);
  etape('Analyse du contenu…', 0.4, 0.55)(0);
  return lireContenu(clair, await nomsTablesModules(), new Cedeur());
}

export interface ResultatRestauration extends BilanRestauration {
  /** The restored identity, when the backup held one. */
  structure?: object;
}

/**
 * The whole restore: `ouvrirSauvegarde`, then every module table the backup holds, its
 * identity and the journal entry RESTAURATION_SAUVEGARDE in one transaction. Any failure
 * rejects with MESSAGE_RESTAURATION_INVALIDE and leaves the stored data as it was.
 */
export async function restaurerSauvegarde(
  fichier: string | Uint8Array | Blob,
  phrase: string,
  utilisateur: string,
  options: OptionsRestauration = {},
): Promise<ResultatRestauration> {
  if (!phraseAcceptable(phrase)) throw new Error(MESSAGE_PHRASE_COURTE);
  try {
    const contenu = await ouvrirSauvegarde(fichier, phrase, options);
    const ecriture = etapes(options.suivi)('Restauration des fiches…', 0.55, 1);
    ecriture(0);
    const bilan = await restaurerTablesModules({ tables: contenu.tables, structure: contenu.structure }, utilisateur, (f, t) =>
      ecriture(t ? f / t : 1),
    );
    // The team server's copy is rebuilt from the restored data as a whole.
    republierEnEntier();
    ecriture(1);
    return contenu.structure ? { ...bilan, structure: contenu.structure } : bilan;
  } catch (e) {
    throw new Error(MESSAGE_RESTAURATION_INVALIDE, { cause: e });
  }
}
