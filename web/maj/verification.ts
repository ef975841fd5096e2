// The update check: asks the maker's update service (through the host's curl on the desktop, or
// the page's own request) for the manifest and tells whether a newer, verified version exists.
import { CONFIGURATION_MAJ, type ConfigurationMaj } from '../commun/configuration';
import { comparerVersions } from '../commun/versions';
import { plateforme as plateformeCourante, pontHote, type PontHote } from '../bridge/pont';
import { IDENTITE_APPLICATION } from '../modules/identite';
import { noterVerificationMaj } from '../settings/rappels';
import { slugApplication, verifierManifeste, type Manifeste } from './manifeste';

/** Time limit of the manifest request. */
export const DELAI_MANIFESTE_MS = 12_000;

export const MESSAGE_HORS_LIGNE =
  'Connexion Internet indisponible pour le moment. Vous pouvez continuer à travailler normalement sans Internet et réessayer plus tard.';
export const MESSAGE_REFUS_SECURITE = 'Mise à jour refusée par le contrôle de sécurité.';

/** What the installer is for this device: a Windows program, a Debian package, an Android package. */
export type SystemeMaj = 'windows' | 'linux' | 'android';

/**
 * The device's system: the desktop host on Linux downloads a Debian package, elsewhere the
 * desktop host is Windows; without a desktop host (phone packaging, browser) Android.
 */
export function systemeMaj(pont: PontHote | null = pontHote(), agent: string = globalThis.navigator?.userAgent ?? ''): SystemeMaj {
  if (!pont || plateformeCourante() === 'android') return 'android';
  return /Linux/.test(agent) && !/Android/.test(agent) ? 'linux' : 'windows';
}

/** The manifest address with its query: app, current version, platform. */
export function adresseVerification(base: string, version: string, systeme: SystemeMaj, slug: string = slugApplication()): string {
  const separateur = base.includes('?') ? '&' : '?';
  return (
    base +
    separateur +
    'app=' +
    encodeURIComponent(slug) +
    '&current=' +
    encodeURIComponent(version) +
    '&platform=' +
    encodeURIComponent(systeme)
  );
}

export interface ResultatVerificationMaj {
  ok: boolean;
  miseAJourDisponible: boolean;
  versionActuelle: string;
  derniereVersion: string;
  manifeste?: Manifeste;
  message: string;
}

export interface OptionsMaj {
  configuration?: ConfigurationMaj;
  /** Installed version (the application's own by default). */
  version?: string;
  /** Desktop bridge (detected by default; null for none). */
  pont?: PontHote | null;
  systeme?: SystemeMaj;
  /** The page's own request function (the global fetch by default). */
  requete?: typeof fetch;
  maintenant?: () => number;
}

interface Reponse {
  status: number;
  body: string;
}

/** The host's curl request; status 0 when the host is absent or could not reach the server. */
async function parLeHote(pont: PontHote | null, url: string): Promise<Reponse> {
  if (!pont) return { status: 0, body: '' };
  try {
    const brut = await pont.invoke('verifier_manifeste_maj_http', { url });
    const r = JSON.parse(String(brut)) as { status?: unknown; body?: unknown };
    const status = typeof r.status === 'number' && Number.isInteger(r.status) ? r.status : 0;
    return { status, body: typeof r.body === 'string' ? r.body : '' };
  } catch {
    return { status: 0, body: '' };
  }
}

/** The page's own GET, aborted after 12 seconds. */
async function parLaPage(requete: typeof fetch | undefined, url: string): Promise<Reponse> {
  if (!requete) return { status: 0, body: '' };
  const arret = new AbortController();
  const minuterie = setTimeout(() => arret.abort(), DELAI_MANIFESTE_MS);
  try {
    const r = await requete(url, { method: 'GET', headers: { Accept: 'application/json' }, signal: arret.signal, cache: 'no-store' });
    return { status: r.status, body: await r.text() };
  } catch {
    return { status: 0, body: '' };
  } finally {
    clearTimeout(minuterie);
  }
}

/** Asks the two manifest addresses in turn; the first readable answer decides. */
export async function verifierMiseAJour(options: OptionsMaj = {}): Promise<ResultatVerificationMaj> {
  const configuration = options.configuration ?? CONFIGURATION_MAJ;
  const version = options.version ?? IDENTITE_APPLICATION.version;
  const pont = options.pont === undefined ? pontHote() : options.pont;
  const systeme = options.systeme ?? systemeMaj(pont);
  const requete = options.requete ?? (typeof fetch === 'function' ? fetch.bind(globalThis) : undefined);
  const maintenant = options.maintenant ?? Date.now;
  const base = { versionActuelle: version };

  for (const adresse of configuration.adressesManifeste) {
    const url = adresseVerification(adresse, version, systeme);
    let reponse = await parLeHote(pont, url);
    if (reponse.status <= 0) reponse = await parLaPage(requete, url);
    if (reponse.status < 200 || reponse.status > 299 || reponse.body.trim() === '') continue;
    let manifeste: Manifeste;
    try {
      const lu: unknown = JSON.parse(reponse.body);
      if (!lu || typeof lu !== 'object' || Array.isArray(lu)) continue;
      manifeste = lu as Manifeste;
    } catch {
      continue;
    }
    noterVerificationMaj(maintenant());

    const derniere = typeof manifeste.latest_version === 'string' ? manifeste.latest_version.trim() : '';
    if (manifeste.ok !== true || !derniere) {
      const message =
        typeof manifeste.message === 'string' && manifeste.message.trim()
          ? manifeste.message.trim()
          : 'Vous utilisez déjà la dernière version certifiée (' + version + ').';
      return { ...base, ok: true, miseAJourDisponible: false, derniereVersion: derniere || version, manifeste, message };
    }
    if (comparerVersions(derniere, version) <= 0) {
      return {
        ...base,
        ok: true,
        miseAJourDisponible: false,
        derniereVersion: derniere,
        manifeste,
        message: 'Votre application est à jour (version ' + version + '). Vos données restent 100 % hors ligne.',
      };
    }
    const controle = verifierManifeste(manifeste, configuration.clesPubliques);
    if (!controle.valide) {
      return { ...base, ok: false, miseAJourDisponible: false, derniereVersion: derniere, manifeste, message: controle.raison || MESSAGE_REFUS_SECURITE };
    }
    return {
      ...base,
      ok: true,
      miseAJourDisponible: true,
      derniereVersion: derniere,
      manifeste,
      message:
        'Nouvelle version ' + derniere + ' disponible et vérifiée. Vos fiches, documents et réglages seront intégralement conservés.',
    };
  }
  return { ...base, ok: false, miseAJourDisponible: false, derniereVersion: version, message: MESSAGE_HORS_LIGNE };
}
