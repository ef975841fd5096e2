import { beforeEach, describe, expect, it, vi } from 'vitest';
import { comparerVersions } from '../commun/versions';
import { MODULES } from '../modules';
import { CLE_DERNIERE_VERIFICATION } from '../settings/rappels';
import { ecrireParametre, lireJournalRecent, lireMeta, ecrireEnregistrements } from '../store';
import { magasinEssai } from '../store/magasin.fixtures';
import { installerMiseAJour, nomFichierInstalleur, sauvegardePreventive, CLE_SAUVEGARDE_PREVENTIVE } from './installation';
import {
  RAISON_EMPREINTE,
  RAISON_NON_CERTIFIEE,
  RAISON_SIGNATURE_REFUSEE,
  RAISON_SIGNATURE_TRONQUEE,
  decoderBase64Url,
  slugApplication,
  verifierManifeste,
  type Manifeste,
} from './manifeste';
import { EMPREINTE_ESSAI, INSTALLEUR_ESSAI, clesEssai, configurationEssai, manifesteEssai, pontEssai } from './maj.fixtures';
import { MESSAGE_HORS_LIGNE, adresseVerification, verifierMiseAJour } from './verification';
import { JOURNAL_NOUVEAUTES, changementsFiltres, idFiltre, libellePoints } from './nouveautes';

const { secrete, publique } = clesEssai();
const autre = clesEssai();
const cles = [publique];

describe('application slug and versions', () => {
  it.each([
    ['com.talmek.flotix', 'flotix'],
    ['COM.TALMEK.Flotix.Pro', 'flotix-pro'],
    ['com.other.app', 'com-other-app'],
    ['talmek  flotix__2', 'talmek-flotix-2'],
  ])('slug of %s is %s', (id, slug) => expect(slugApplication(id)).toBe(slug));

  it.each([
    ['2.1.0', '2.1.0', 0],
    ['2.1.1', '2.1.0', 1],
    ['v2.2', '2.1.9', 1],
    ['V3', '2.9.9', 1],
    ['2.1', '2.1.0', 0],
    ['2.10.0', '2.9.0', 1],
    ['2.1.0', '2.1.0.9', 0],
    ['2.x.5', '2.0.4', 1],
    ['', '0.0.0', 0],
    ['1.9.9', '2.0.0', -1],
  ])('comparerVersions(%s, %s) = %i', (a, b, r) => expect(comparerVersions(a, b)).toBe(r));
});

describe('manifest rules', () => {
  const bon = manifesteEssai(secrete);
  it.each<[string, Manifeste, string | null]>([
    ['a signed, certified manifest', bon, null],
    ['an upper-case digest (signed in lower case)', { ...bon, sha256_binaire: '  ' + EMPREINTE_ESSAI.toUpperCase() + ' ' }, null],
    ['a signature with its "=" padding', { ...bon, signature_ed25519_v2: bon.signature_ed25519_v2 + '==' }, null],
    ['a version code sent as text', manifesteEssai(secrete, { version_code: '220' }), null],
    ['no version code, signed as 0', manifesteEssai(secrete, { version_code: undefined }, { version_code: 0 }), null],
    ['not certified', { ...bon, statut_certification: 'EN_COURS' }, RAISON_NON_CERTIFIEE],
    ['a digest of 63 digits', { ...bon, sha256_binaire: EMPREINTE_ESSAI.slice(1) }, RAISON_EMPREINTE],
    ['a digest with a non-hex digit', { ...bon, sha256_binaire: 'g' + EMPREINTE_ESSAI.slice(1) }, RAISON_EMPREINTE],
    ['no digest', { ...bon, sha256_binaire: undefined }, RAISON_EMPREINTE],
    ['a signature of 63 bytes', { ...bon, signature_ed25519_v2: String(bon.signature_ed25519_v2).slice(0, 84) }, RAISON_SIGNATURE_TRONQUEE],
    ['a signature that is not base64url', { ...bon, signature_ed25519_v2: '*'.repeat(86) }, RAISON_SIGNATURE_TRONQUEE],
    ['no signature', { ...bon, signature_ed25519_v2: undefined }, RAISON_SIGNATURE_TRONQUEE],
    ['another slug than the signed one', { ...bon, slug: 'flotix-pro' }, RAISON_SIGNATURE_REFUSEE],
    ['another version code than the signed one', { ...bon, version_code: 221 }, RAISON_SIGNATURE_REFUSEE],
    ['another version than the signed one', { ...bon, latest_version: '2.3.0' }, RAISON_SIGNATURE_REFUSEE],
    ['another digest than the signed one', { ...bon, sha256_binaire: 'a'.repeat(64) }, RAISON_SIGNATURE_REFUSEE],
    ['a signature by a key the application does not carry', manifesteEssai(autre.secrete), RAISON_SIGNATURE_REFUSEE],
  ])('%s', (_cas, m, raison) => {
    expect(verifierManifeste(m, cles)).toEqual(raison === null ? { valide: true } : { valide: false, raison });
  });

  it('accepts a signature by either key, skips keys that are not 32 bytes or not points', () => {
    const m = manifesteEssai(autre.secrete);
    expect(verifierManifeste(m, ['court', 'A'.repeat(43), publique, autre.publique])).toEqual({ valide: true });
    expect(verifierManifeste(m, [])).toEqual({ valide: false, raison: RAISON_SIGNATURE_REFUSEE });
  });

  it('decodes base64url with or without padding and refuses impossible lengths', () => {
    expect(decoderBase64Url('-_8')).toEqual(new Uint8Array([0xfb, 0xff]));
    expect(decoderBase64Url('-_8=')).toEqual(new Uint8Array([0xfb, 0xff]));
    expect(decoderBase64Url('abcde')).toBeNull();
    expect(decoderBase64Url('ab=c')).toBeNull();
  });
});

describe('update check', () => {
  beforeEach(() => localStorage.clear());
  const config = configurationEssai(publique);
  const reponse = (status: number, corps: unknown) =>
    new Response(typeof corps === 'string' ? corps : JSON.stringify(corps), { status });

  it('builds the query with "?" or "&" and percent-encoding', () => {
    expect(adresseVerification('https://h/m', '2.1.0', 'windows', 'flotix')).toBe('https://h/m?app=flotix&current=2.1.0&platform=windows');
    expect(adresseVerification('https://h/i?r=/m', '2.1 b', 'android', 'a&b')).toBe('https://h/i?r=/m&app=a%26b&current=2.1%20b&platform=android');
  });

  it('desktop: takes the host answer, records the check time, offers a verified newer version', async () => {
    const m = manifesteEssai(secrete);
    const pont = pontEssai(() => JSON.stringify({ status: 200, body: JSON.stringify(m), error: '' }));
    const requete = vi.fn();
    const r = await verifierMiseAJour({ configuration: config, version: '2.1.0', pont, systeme: 'windows', requete, maintenant: () => 1_800_000_000_000 });
    expect(r).toMatchObject({ ok: true, miseAJourDisponible: true, versionActuelle: '2.1.0', derniereVersion: '2.2.0', manifeste: m });
    expect(r.message).toMatch(/^Nouvelle version 2\.2\.0 disponible et vérifiée\. /);
    expect(pont.appels).toEqual([
      ['verifier_manifeste_maj_http', { url: 'https://www.talmek.com/wp-json/talmek/v2/update/manifest?app=flotix&current=2.1.0&platform=windows' }],
    ]);
    expect(requete).not.toHaveBeenCalled();
    expect(localStorage.getItem(CLE_DERNIERE_VERIFICATION)).toBe('1800000000000');
  });

  it('falls back to the page request when the host gets no answer, then to the second address', async () => {
    const pont = pontEssai(() => JSON.stringify({ status: 0, body: '', error: 'curl.exe: introuvable' }));
    const urls: string[] = [];
    const requete = vi.fn(async (url: string | URL | Request, init?: RequestInit) => {
      urls.push(String(url));
      expect(init).toMatchObject({ method: 'GET', headers: { Accept: 'application/json' } });
      return urls.length === 1 ? reponse(503, 'indisponible') : reponse(200, { ok: true, latest_version: '2.1.0' });
    }) as unknown as typeof fetch;
    const r = await verifierMiseAJour({ configuration: config, version: '2.1.0', pont, systeme: 'windows', requete });
    expect(urls.map((u) => u.split('?')[0])).toEqual(['https://www.talmek.com/wp-json/talmek/v2/update/manifest', 'https://www.talmek.com/index.php']);
    expect(urls[1]).toContain('?rest_route=/talmek/v2/update/manifest&app=flotix&current=2.1.0');
    expect(r).toMatchObject({ ok: true, miseAJourDisponible: false, message: 'Votre application est à jour (version 2.1.0). Vos données restent 100 % hors ligne.' });
  });

  it.each<[string, unknown, Partial<ReturnType<typeof Object>>]>([
    ['not ok with its message', { ok: false, message: 'Service en maintenance.' }, { ok: true, miseAJourDisponible: false, message: 'Service en maintenance.' }],
    ['no version', { ok: true }, { ok: true, miseAJourDisponible: false, message: 'Vous utilisez déjà la dernière version certifiée (2.1.0).' }],
    ['an older version', { ok: true, latest_version: '2.0.9' }, { ok: true, miseAJourDisponible: false }],
    ['a newer version, not certified', { ...manifesteEssai(secrete), statut_certification: 'X' }, { ok: false, message: RAISON_NON_CERTIFIEE }],
    ['a newer version signed for another slug', { ...manifesteEssai(secrete), slug: 'autre' }, { ok: false, message: RAISON_SIGNATURE_REFUSEE }],
  ])('manifest with %s', async (_cas, corps, attendu) => {
    const requete = (async () => reponse(200, corps)) as unknown as typeof fetch;
    expect(await verifierMiseAJour({ configuration: config, version: '2.1.0', pont: null, systeme: 'android', requete })).toMatchObject(attendu);
    expect(localStorage.getItem(CLE_DERNIERE_VERIFICATION)).not.toBeNull();
  });

  it.each([
    ['network errors', async () => Promise.reject(new TypeError('Failed to fetch'))],
    ['empty bodies', async () => reponse(200, '  ')],
    ['bodies that are not JSON', async () => reponse(200, '<html>erreur</html>')],
    ['JSON that is not an object', async () => reponse(200, '[1]')],
  ])('both addresses failing with %s: offline message, no check recorded', async (_cas, f) => {
    const requete = vi.fn(f) as unknown as typeof fetch;
    const r = await verifierMiseAJour({ configuration: config, version: '2.1.0', pont: null, systeme: 'android', requete });
    expect(r).toMatchObject({ ok: false, miseAJourDisponible: false, message: MESSAGE_HORS_LIGNE });
    expect(requete).toHaveBeenCalledTimes(2);
    expect(localStorage.getItem(CLE_DERNIERE_VERIFICATION)).toBeNull();
  });
});

describe('installation', () => {
  beforeEach(async () => {
    await magasinEssai({ modules: MODULES });
  });
  const config = configurationEssai(publique);

  it('names the installer from the manifest or from slug, version and platform', () => {
    expect(nomFichierInstalleur({ filename: ' setup.exe ' })).toBe('setup.exe');
    expect(nomFichierInstalleur({ slug: 'flotix', latest_version: '2.2.0', platform: 'windows' })).toBe('TALMEK_flotix_v2.2.0.exe');
    expect(nomFichierInstalleur({ slug: 'flotix', latest_version: '2.2.0', platform: 'linux' })).toBe('TALMEK_flotix_v2.2.0.deb');
    expect(nomFichierInstalleur({ latest_version: '2.2.0', platform: 'android' })).toBe('TALMEK_flotix_v2.2.0.apk');
  });

  it('keeps a preventive copy of every table, training records included, replacing the previous one', async () => {
    await ecrireEnregistrements(MODULES[0]!.table, [{ id: 'v1', est_formation: false }, { id: 'v2', est_formation: true }]);
    await ecrireEnregistrements(MODULES[2]!.table, [{ id: 'p1' }]);
    await ecrireEnregistrements('comptes', [{ id: 'u1' }, { id: 'u2' }]);
    await ecrireParametre('structure', { nomOrganisme: 'Taxi Plus' });
    await sauvegardePreventive('chef', '2.0.9');
    const r = await sauvegardePreventive('chef', '2.1.0');
    expect(r).toMatchObject({ ok: true, totalFiches: 3 });
    const copie = (await lireMeta(CLE_SAUVEGARDE_PREVENTIVE)) as Record<string, unknown>;
    expect(copie).toMatchObject({ version_avant_maj: '2.1.0', identifiant_paquet: 'com.talmek.flotix', total_fiches: 3, comptes_nb: 2, structure: { nomOrganisme: 'Taxi Plus' } });
    expect(copie.cree_le_utc).toBe(r.horodatageIso);
    expect((copie.tables as Record<string, unknown[]>)[MODULES[0]!.table]).toHaveLength(2);
    expect(Object.keys(copie.tables as object)).toEqual(MODULES.map((m) => m.table));
    const [entree] = await lireJournalRecent(1);
    expect(entree).toMatchObject({ utilisateur: 'chef', action: 'SAUVEGARDE_PREVENTIVE_MAJ', cible: '2.1.0', details: '3 fiche(s) protégées' });
  });

  it('desktop: copy, then the host downloads with the expected digest; success is journaled', async () => {
    const m = manifesteEssai(secrete, { sha256_binaire: EMPREINTE_ESSAI.toUpperCase(), filename: 'flotix-setup' }, { sha256_binaire: EMPREINTE_ESSAI });
    const pont = pontEssai(() => JSON.stringify({ ok: true, path: 'C:\\u\\TALMEK\\updates\\flotix-setup.exe', sha256: EMPREINTE_ESSAI, message: 'Installeur lancé.' }));
    const etapes: number[] = [];
    const r = await installerMiseAJour(m, 'chef', (p) => etapes.push(p), { configuration: config, pont });
    expect(r).toEqual({ ok: true, cheminLocal: 'C:\\u\\TALMEK\\updates\\flotix-setup.exe', message: 'Installeur lancé.' });
    expect(etapes).toEqual([2, 5, 20, 100]);
    expect(pont.appels).toEqual([
      ['telecharger_et_lancer_maj_exe', { url: m.download_url, nomFichier: 'flotix-setup', sha256Attendu: EMPREINTE_ESSAI }],
    ]);
    const [installation, copie] = await lireJournalRecent(2);
    expect(installation).toMatchObject({ action: 'INSTALLATION_MAJ_VERIFIEE', cible: '2.2.0', details: EMPREINTE_ESSAI.slice(0, 16) });
    expect(copie).toMatchObject({ action: 'SAUVEGARDE_PREVENTIVE_MAJ' });
  });

  it('desktop: a host refusal becomes the failure message and nothing is journaled as installed', async () => {
    const pont = pontEssai(() => Promise.reject(new Error('Contrôle SHA-256 refusé : fichier supprimé automatiquement. Vos données sont intactes.')));
    const r = await installerMiseAJour(manifesteEssai(secrete), 'chef', undefined, { configuration: config, pont });
    expect(r.ok).toBe(false);
    expect(r.message).toMatch(/^Échec de la mise à jour (Windows|Linux) : Contrôle SHA-256 refusé/);
    expect((await lireJournalRecent(5)).map((e) => e.action)).toEqual(['SAUVEGARDE_PREVENTIVE_MAJ']);
  });

  it('refuses a manifest that no longer verifies, before any copy or download', async () => {
    const pont = pontEssai(() => '{}');
    const r = await installerMiseAJour({ ...manifesteEssai(secrete), latest_version: '9.9.9' }, 'chef', undefined, { configuration: config, pont });
    expect(r).toEqual({ ok: false, cheminLocal: '', message: RAISON_SIGNATURE_REFUSEE });
    expect(pont.appels).toEqual([]);
    expect(await lireMeta(CLE_SAUVEGARDE_PREVENTIVE)).toBeUndefined();
  });

  const corpsEnMorceaux = (octets: Uint8Array, entetes: Record<string, string> = {}) =>
    new Response(
      new ReadableStream({
        start(c) {
          for (let i = 0; i < octets.length; i += 512) c.enqueue(octets.slice(i, i + 512));
          c.close();
        },
      }),
      { status: 200, headers: entetes },
    );

  it('browser: downloads in chunks with progress, checks the digest, saves the file', async () => {
    const etapes: [number, string][] = [];
    const requete = (async () => corpsEnMorceaux(INSTALLEUR_ESSAI, { 'Content-Length': String(INSTALLEUR_ESSAI.length) })) as unknown as typeof fetch;
    const telecharges: string[] = [];
    const creer = document.createElement.bind(document);
    const espion = vi.spyOn(document, 'createElement').mockImplementation((t: string) => {
      const el = creer(t);
      if (t === 'a') (el as HTMLAnchorElement).click = () => telecharges.push((el as HTMLAnchorElement).download);
      return el;
    });
    try {
      const r = await installerMiseAJour(manifesteEssai(secrete), 'chef', (p, _r, _t, e) => etapes.push([p, e]), { configuration: config, pont: null, requete });
      expect(r.ok).toBe(true);
      expect(r.message).toBe("Fichier de mise à jour v2.2.0 vérifié (SHA-256 conforme) et enregistré. Ouvrez-le pour terminer l'installation sans perdre vos données.");
    } finally {
      espion.mockRestore();
    }
    expect(telecharges).toEqual(['TALMEK_flotix_v2.2.0.exe']);
    expect(etapes.map((e) => e[0])).toEqual([2, 25, 50, 75, 96, 98, 100]);
    expect(etapes[4]![1]).toBe('Téléchargement : 0.00 Mo / 0.00 Mo');
    expect((await lireJournalRecent(1))[0]).toMatchObject({ action: 'TELECHARGEMENT_MAJ_VERIFIEE', details: EMPREINTE_ESSAI.slice(0, 16) });
  });

  it('browser: a damaged download is refused and nothing is saved; an error status is reported', async () => {
    const abime = INSTALLEUR_ESSAI.slice();
    abime[100] = abime[100]! ^ 1;
    const progression = vi.fn();
    const liens = vi.spyOn(document, 'createElement');
    const r = await installerMiseAJour(manifesteEssai(secrete, { size_bytes: undefined }), 'chef', progression, {
      configuration: config,
      pont: null,
      requete: (async () => corpsEnMorceaux(abime)) as unknown as typeof fetch,
    });
    expect(liens.mock.calls.filter((c) => c[0] === 'a')).toEqual([]);
    liens.mockRestore();
    expect(r.message).toBe(
      'Contrôle de sécurité refusé : le fichier reçu a été endommagé sur le réseau et a été supprimé. Vos données sont intactes.',
    );
    // Without a known total the progress stays at 60 % while receiving.
    expect(progression.mock.calls.map((c) => c[0])).toEqual([2, 60, 60, 60, 60, 98]);
    const r404 = await installerMiseAJour(manifesteEssai(secrete), 'chef', undefined, {
      configuration: config,
      pont: null,
      requete: (async () => new Response('absent', { status: 404 })) as unknown as typeof fetch,
    });
    expect(r404.message).toBe('Le téléchargement a été interrompu (code 404). Appuyez sur Réessayer.');
  });
});

describe('change log', () => {
  it('ships 2.1.0 first with its five changes, filtered by category', () => {
    const [v] = JOURNAL_NOUVEAUTES;
    expect(v).toMatchObject({ version: '2.1.0', date: '01/12/2026' });
    expect(changementsFiltres(v!, 'Tout')).toHaveLength(5);
    expect(changementsFiltres(v!, 'Nouveautés')).toHaveLength(2);
    expect(changementsFiltres(v!, 'Améliorations')).toHaveLength(2);
    expect(changementsFiltres(v!, 'Corrections')).toHaveLength(1);
    expect(['Tout', 'Nouveautés', 'Améliorations', 'Corrections'].map((f) => idFiltre(f as 'Tout'))).toEqual([
      'filtre-maj-tout',
      'filtre-maj-nouveautes',
      'filtre-maj-ameliorations',
      'filtre-maj-corrections',
    ]);
    expect([libellePoints(1), libellePoints(2)]).toEqual(['1 point', '2 points']);
  });
});
