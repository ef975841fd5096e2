// Installing a verified update: preventive copy of the data in the store, then the download with
// its SHA-256 check (by the desktop host, which also starts the installer, or by the page).
import { sha256 } from '@noble/hashes/sha2.js';
import { bytesToHex } from '@noble/hashes/utils.js';
import { CONFIGURATION_MAJ } from '../commun/configuration';
import { messageErreur } from '../commun/erreurs';
import { enregistrerFichier } from '../bridge/fichiers';
import { octetsEnBase64, pontHote } from '../bridge/pont';
import { MODULES } from '../modules';
import { IDENTITE_APPLICATION } from '../modules/identite';
import { ajouterJournal, ecrireMeta, lireParametre, lireTable } from '../store';
import { empreinteManifeste, slugApplication, verifierManifeste, type Manifeste } from './manifeste';
import { systemeMaj, type OptionsMaj } from './verification';

export const CLE_SAUVEGARDE_PREVENTIVE = 'sauvegarde_preventive_avant_maj';

export interface CopiePreventive {
  cree_le_utc: string;
  version_avant_maj: string;
  identifiant_paquet: string;
  total_fiches: number;
  structure: unknown;
  comptes_nb: number;
  tables: Record<string, unknown[]>;
}

export interface ResultatSauvegardePreventive {
  ok: boolean;
  totalFiches: number;
  horodatageIso: string;
  message?: string;
}

/**
 * Copies every module table (training records included), the stored identity and the number of
 * accounts into `meta` under CLE_SAUVEGARDE_PREVENTIVE (replacing the previous copy), with the
 * journal entry SAUVEGARDE_PREVENTIVE_MAJ in the same transaction.
 */
export async function sauvegardePreventive(utilisateur: string, version: string = IDENTITE_APPLICATION.version): Promise<ResultatSauvegardePreventive> {
  const horodatageIso = new Date().toISOString();
  try {
    const tables: Record<string, unknown[]> = {};
    let total = 0;
    for (const m of MODULES) {
      const fiches = await lireTable(m.table);
      tables[m.table] = fiches;
      total += fiches.length;
    }
    const structure = (await lireParametre('structure')) ?? null;
    const comptes = await lireTable('comptes');
    const copie: CopiePreventive = {
      cree_le_utc: horodatageIso,
      version_avant_maj: version,
      identifiant_paquet: IDENTITE_APPLICATION.identifiantPaquet,
      total_fiches: total,
      structure,
      comptes_nb: comptes.length,
      tables,
    };
    await ecrireMeta(CLE_SAUVEGARDE_PREVENTIVE, copie, {
      utilisateur,
      action: 'SAUVEGARDE_PREVENTIVE_MAJ',
      cible: version,
      details: total + ' fiche(s) protégées',
    });
    return { ok: true, totalFiches: total, horodatageIso };
  } catch (e) {
    return { ok: false, totalFiches: 0, horodatageIso, message: messageErreur(e) };
  }
}

/** Progress of an installation: percentage, received and total MB when known, step text. */
export type ProgressionMaj = (pourcentage: number, recuMo: number | null, totalMo: number | null, etape: string) => void;

export interface ResultatInstallation {
  ok: boolean;
  cheminLocal: string;
  message: string;
}

export const MESSAGE_MANIFESTE_INVALIDE = 'Signature du manifeste invalide.';
export const ETAPE_TELECHARGEMENT = 'Téléchargement sécurisé de la mise à jour…';
export const MESSAGE_DONNEES_ENDOMMAGEES =
  'Contrôle de sécurité refusé : le fichier reçu a été endommagé sur le réseau et a été supprimé. Vos données sont intactes.';
export const MESSAGE_TRANSFERT_COUPE = 'Le téléchargement a été coupé avant la fin. Vos données sont intactes : appuyez sur Réessayer.';

/** The installer's extension for the manifest's platform. */
export function extensionInstalleur(m: Manifeste): 'exe' | 'deb' | 'apk' {
  return m.platform === 'windows' ? 'exe' : m.platform === 'linux' ? 'deb' : 'apk';
}

/** The installer's file name: the manifest's, or TALMEK_<slug>_v<version>.<extension>. */
export function nomFichierInstalleur(m: Manifeste): string {
  const nom = typeof m.filename === 'string' ? m.filename.trim() : '';
  if (nom) return nom;
  const slug = typeof m.slug === 'string' && m.slug ? m.slug : slugApplication();
  return 'TALMEK_' + slug + '_v' + String(m.latest_version ?? '') + '.' + extensionInstalleur(m);
}

const MIME_INSTALLEUR = { exe: 'application/octet-stream', deb: 'application/vnd.debian.binary-package', apk: 'application/vnd.android.package-archive' };

const enMo = (octets: number) => Math.round((octets / (1024 * 1024)) * 100) / 100;

async function journaliser(utilisateur: string, action: string, cible: string, details: string): Promise<void> {
  try {
    await ajouterJournal(utilisateur, action, cible, details);
  } catch {
    // the installation itself has succeeded; the journal entry is lost with the store's failure
  }
}

/** Downloads in the page (no desktop host), checking the digest before anything is saved. */
async function parLaPage(
  m: Manifeste,
  empreinte: string,
  nomFichier: string,
  utilisateur: string,
  progression: ProgressionMaj,
  requete: typeof fetch,
): Promise<ResultatInstallation> {
  const version = String(m.latest_version ?? '');
  const echec = (message: string): ResultatInstallation => ({ ok: false, cheminLocal: '', message });
  let reponse: Response;
  try {
    reponse = await requete(String(m.download_url ?? ''), { method: 'GET', cache: 'no-store' });
  } catch {
    return echec(MESSAGE_TRANSFERT_COUPE);
  }
  if (!reponse.ok || !reponse.body) {
    return echec('Le téléchargement a été interrompu (code ' + reponse.status + '). Appuyez sur Réessayer.');
  }
  const longueur = Number(reponse.headers.get('Content-Length'));
  const taille = Number(m.size_bytes);
  const total = Number.isFinite(longueur) && longueur > 0 ? longueur : Number.isFinite(taille) && taille > 0 ? taille : 0;
  const morceaux: Uint8Array[] = [];
  let recu = 0;
  try {
    const lecteur = reponse.body.getReader();
    for (;;) {
      const { done, value } = await lecteur.read();
      if (done) break;
      morceaux.push(value);
      recu += value.length;
      const pourcentage = total > 0 ? Math.min(96, Math.round((recu * 100) / total)) : 60;
      progression(
        pourcentage,
        enMo(recu),
        total > 0 ? enMo(total) : null,
        'Téléchargement : ' + enMo(recu).toFixed(2) + ' Mo' + (total > 0 ? ' / ' + enMo(total).toFixed(2) + ' Mo' : ''),
      );
    }
  } catch {
    return echec(MESSAGE_TRANSFERT_COUPE);
  }
  progression(98, enMo(recu), total > 0 ? enMo(total) : null, "Contrôle d'intégrité SHA-256 et signature…");
  const octets = new Uint8Array(recu);
  let position = 0;
  for (const morceau of morceaux) {
    octets.set(morceau, position);
    position += morceau.length;
  }
  const calcule = bytesToHex(sha256(octets));
  if (calcule !== empreinte) return echec(MESSAGE_DONNEES_ENDOMMAGEES);
  const r = await enregistrerFichier(nomFichier, MIME_INSTALLEUR[extensionInstalleur(m)], octetsEnBase64(octets), true);
  if (!r.ok) return echec(r.message);
  progression(100, enMo(recu), total > 0 ? enMo(total) : null, 'Mise à jour vérifiée prête.');
  await journaliser(utilisateur, 'TELECHARGEMENT_MAJ_VERIFIEE', version, calcule.slice(0, 16));
  return {
    ok: true,
    cheminLocal: r.chemin,
    message:
      'Fichier de mise à jour v' +
      version +
      " vérifié (SHA-256 conforme) et enregistré. Ouvrez-le pour terminer l'installation sans perdre vos données.",
  };
}

/**
 * Installs a verified update: checks the manifest again, keeps the preventive copy, then hands
 * the download to the desktop host (which checks and starts the installer) or, without a host,
 * downloads and checks it in the page and saves it for the user to open.
 */
export async function installerMiseAJour(
  m: Manifeste,
  utilisateur: string,
  progression: ProgressionMaj = () => {},
  options: OptionsMaj = {},
): Promise<ResultatInstallation> {
  const configuration = options.configuration ?? CONFIGURATION_MAJ;
  const pont = options.pont === undefined ? pontHote() : options.pont;
  const controle = verifierManifeste(m, configuration.clesPubliques);
  if (!controle.valide) return { ok: false, cheminLocal: '', message: controle.raison || MESSAGE_MANIFESTE_INVALIDE };

  progression(2, null, null, 'Sauvegarde locale préventive de vos données avant la mise à jour…');
  const copie = await sauvegardePreventive(utilisateur, options.version ?? IDENTITE_APPLICATION.version);
  if (!copie.ok) {
    return {
      ok: false,
      cheminLocal: '',
      message: "Sauvegarde préventive impossible : " + (copie.message ?? '') + ". La mise à jour n'a pas été lancée ; vos données sont intactes.",
    };
  }

  const empreinte = empreinteManifeste(m);
  const nomFichier = nomFichierInstalleur(m);
  const version = String(m.latest_version ?? '');

  if (pont) {
    progression(5, null, null, ETAPE_TELECHARGEMENT);
    progression(20, null, null, 'Téléchargement en cours (20 %)…');
    try {
      const brut = await pont.invoke('telecharger_et_lancer_maj_exe', {
        url: String(m.download_url ?? ''),
        nomFichier,
        sha256Attendu: empreinte,
      });
      progression(100, null, null, 'Téléchargement en cours (100 %)…');
      const r = JSON.parse(String(brut)) as { ok?: unknown; path?: unknown; message?: unknown };
      const resultat = { ok: r.ok === true, cheminLocal: typeof r.path === 'string' ? r.path : '', message: typeof r.message === 'string' ? r.message : '' };
      if (resultat.ok) await journaliser(utilisateur, 'INSTALLATION_MAJ_VERIFIEE', version, empreinte.slice(0, 16));
      return resultat;
    } catch (e) {
      const systeme = systemeMaj(pont) === 'linux' ? 'Linux' : 'Windows';
      return { ok: false, cheminLocal: '', message: 'Échec de la mise à jour ' + systeme + ' : ' + messageErreur(e) };
    }
  }
  const requete = options.requete ?? (typeof fetch === 'function' ? fetch.bind(globalThis) : undefined);
  if (!requete) return { ok: false, cheminLocal: '', message: MESSAGE_TRANSFERT_COUPE };
  return parLaPage(m, empreinte, nomFichier, utilisateur, progression, requete);
}
