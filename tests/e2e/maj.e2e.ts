/// <reference types="node" />
// The software update end to end: the update screen in real Chromium, the real host commands of
// the headless host running curl, and an HTTPS update server on loopback whose certificate is
// made for this run (trusted by curl through CURL_CA_BUNDLE only) and whose manifest is signed
// with an Ed25519 key pair made for this run.
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { createHash, generateKeyPairSync, sign, type KeyObject } from 'node:crypto';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { createServer, type Server } from 'node:https';
import type { AddressInfo } from 'node:net';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { RACINE_DEPOT, construireAvecVite, dossierTemporaire, lancerChromium, violationsGraves } from './outils';

const EXECUTABLE = process.env.TALMEK_SANSFENETRE ?? `${RACINE_DEPOT}/build/host/lan/talmek-sansfenetre`;

const temporaires: { supprimer(): void }[] = [];
let serveur: Server;
let hote: ChildProcess;
let contexte: BrowserContext;
let page: Page;
let cle: KeyObject;
let clePublique = '';
let donnees = '';
let fichierInstalleurs = '';
const requetes: string[] = [];

// What the update server answers; the tests change it between scenarios.
let paquetServi: Buffer = Buffer.alloc(0);
let manifesteServi: Record<string, unknown> = {};

function paquet(graine: number): Buffer {
  const corps = Buffer.alloc(64 * 1024);
  for (let i = 0; i < corps.length; i++) corps[i] = (i * graine) % 251;
  return Buffer.concat([Buffer.from('!<arch>\ndebian-binary   '), corps]);
}

function manifestePour(octets: Buffer, port: number): Record<string, unknown> {
  const empreinte = createHash('sha256').update(octets).digest('hex');
  const m = {
    ok: true,
    latest_version: '2.2.0',
    statut_certification: 'CERTIFIEE_100_POURCENT',
    sha256_binaire: empreinte.toUpperCase(),
    slug: 'flotix',
    version_code: 220,
    platform: 'linux',
    filename: 'flotix_2.2.0_amd64.deb',
    download_url: `https://127.0.0.1:${port}/telechargements/flotix_2.2.0_amd64.deb`,
    size_bytes: octets.length,
  };
  const texte = `${m.slug}|${m.latest_version}|${m.version_code}|${empreinte}`;
  return { ...m, signature_ed25519_v2: sign(null, Buffer.from(texte), cle).toString('base64url') };
}

async function demarrerServeur(dossier: string): Promise<number> {
  const certificat = join(dossier, 'certificat.pem');
  const cleTls = join(dossier, 'cle.pem');
  execFileSync('openssl', [
    'req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes', '-days', '1',
    '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1', '-keyout', cleTls, '-out', certificat,
  ], { stdio: 'ignore' });
  serveur = createServer({ key: readFileSync(cleTls), cert: readFileSync(certificat) }, (req, res) => {
    requetes.push(`${req.method} ${req.url} ${req.headers['user-agent']}`);
    if (req.url?.startsWith('/wp-json/talmek/v2/update/manifest?')) {
      res.writeHead(200, { 'content-type': 'application/json' });
      res.end(JSON.stringify(manifesteServi));
    } else if (req.url === '/telechargements/flotix_2.2.0_amd64.deb') {
      res.writeHead(200, { 'content-type': 'application/vnd.debian.binary-package', 'content-length': paquetServi.length });
      res.end(paquetServi);
    } else {
      res.writeHead(404, { 'content-type': 'text/html' });
      res.end('<html>absent</html>');
    }
  });
  await new Promise<void>((ok) => serveur.listen(0, '127.0.0.1', ok));
  return (serveur.address() as AddressInfo).port;
}

async function demarrerHote(port: number, certificat: string, dossier: string): Promise<{ pont: string; secret: string }> {
  if (!existsSync(EXECUTABLE)) throw new Error(`Hôte sans fenêtre absent : ${EXECUTABLE} (construire avec scripts/build.sh)`);
  fichierInstalleurs = join(dossier, 'installeurs.txt');
  hote = spawn(
    EXECUTABLE,
    ['--dossier-donnees', dossier, '--contenu', `${RACINE_DEPOT}/build/harnais`, '--site-maj', `127.0.0.1:${port}`,
      '--installeur-vers', fichierInstalleurs, '--fin-avec-entree'],
    { stdio: ['pipe', 'pipe', 'inherit'], env: { ...process.env, CURL_CA_BUNDLE: certificat, XDG_DATA_HOME: donnees, HOME: dossier } },
  );
  const premiere = await new Promise<string>((ok, echec) => {
    createInterface({ input: hote.stdout! }).once('line', ok);
    hote.once('exit', (code) => echec(new Error(`l'hôte s'est arrêté (${code})`)));
  });
  return JSON.parse(premiere);
}

beforeAll(async () => {
  construireAvecVite('vite.harnais.config.ts');
  const dossier = dossierTemporaire('talmek-e2e-maj-');
  const profil = dossierTemporaire('talmek-e2e-maj-profil-');
  temporaires.push(dossier, profil);
  donnees = join(dossier.chemin, 'donnees');
  const paire = generateKeyPairSync('ed25519');
  cle = paire.privateKey;
  clePublique = (paire.publicKey.export({ format: 'der', type: 'spki' }) as Buffer).subarray(-32).toString('base64url');
  const port = await demarrerServeur(dossier.chemin);
  paquetServi = paquet(7);
  manifesteServi = manifestePour(paquetServi, port);
  const { pont, secret } = await demarrerHote(port, join(dossier.chemin, 'certificat.pem'), dossier.chemin);
  contexte = await lancerChromium(profil.chemin);
  await contexte.addInitScript((s: string) => {
    window.__TALMEK_HOTE__ = {
      async invoke(commande: string, args: Record<string, unknown> = {}) {
        const r = await fetch(`/__hote/invoquer/${commande}`, {
          method: 'POST',
          headers: { authorization: `Bearer ${s}`, 'content-type': 'application/json' },
          body: JSON.stringify(args),
        });
        const j = await r.json();
        if (!j.ok) throw new Error(j.erreur);
        return j.valeur;
      },
    };
  }, secret);
  page = await contexte.newPage();
  await page.setViewportSize({ width: 1280, height: 900 });
  await page.goto(`${pont}maj.html?port=${port}&cle=${clePublique}`);
  await page.evaluate(() => window.harnaisMajPret);
}, 120_000);

afterAll(async () => {
  await contexte?.close();
  hote?.stdin?.end();
  hote?.kill('SIGTERM');
  await new Promise<void>((ok) => (serveur ? serveur.close(() => ok()) : ok()));
  for (const t of temporaires) t.supprimer();
});

const id = (t: string) => page.getByTestId(t);
const dossierUpdates = () => join(donnees, 'TALMEK', 'updates');

describe('software update with the real host', () => {
  it('check → available → install → success: the verified package is handed to the installer, the data copied first', async () => {
    await id('btn-verifier-mises-a-jour').click();
    await id('carte-maj-disponible').waitFor();
    expect(await id('statut-verification-maj').textContent()).toMatch(/^Nouvelle version 2\.2\.0 disponible et vérifiée\./);
    expect(requetes[0]).toMatch(/^GET \/wp-json\/talmek\/v2\/update\/manifest\?app=flotix&current=2\.1\.0&platform=linux TALMEK-App\/2\.1$/);
    const empreinte = createHash('sha256').update(paquetServi).digest('hex');
    expect(await id('carte-maj-disponible').textContent()).toContain(`Empreinte vérifiée : ${empreinte.slice(0, 16)}… · Taille : 0.1 Mo`);
    expect(await id('ligne-version-installee').textContent()).toMatch(/^Version installée : 2\.1\.0 · Dernière vérification : \d\d\/\d\d\/\d{4}$/);

    await id('btn-installer-maj').click();
    await expect.poll(() => id('statut-verification-maj').textContent(), { timeout: 30_000 }).toMatch(/^Paquet de mise à jour vérifié \(SHA-256 conforme\)/);
    const chemin = join(dossierUpdates(), 'flotix_2.2.0_amd64.deb');
    expect(readFileSync(fichierInstalleurs, 'utf8')).toBe(chemin + '\n');
    expect(createHash('sha256').update(readFileSync(chemin)).digest('hex')).toBe(empreinte);
    expect(requetes.at(-1)).toBe('GET /telechargements/flotix_2.2.0_amd64.deb TALMEK-App/2.1');

    const journal = await page.evaluate(async () => (await window.harnaisMaj.lireJournalRecent(2)).map((e) => [e.action, e.cible, e.details]));
    expect(journal).toEqual([
      ['INSTALLATION_MAJ_VERIFIEE', '2.2.0', empreinte.slice(0, 16)],
      ['SAUVEGARDE_PREVENTIVE_MAJ', '2.1.0', '0 fiche(s) protégées'],
    ]);
    const copie = await page.evaluate(() => window.harnaisMaj.lireMeta('sauvegarde_preventive_avant_maj'));
    expect(copie).toMatchObject({ version_avant_maj: '2.1.0', identifiant_paquet: 'com.talmek.flotix' });
  });

  it('a package that does not match its signed digest is refused, deleted, and "Réessayer" is offered', async () => {
    const signe = paquet(11);
    const port = (serveur.address() as AddressInfo).port;
    manifesteServi = manifestePour(signe, port);
    paquetServi = paquet(13);
    await id('btn-verifier-mises-a-jour').click();
    await expect.poll(() => id('statut-verification-maj').textContent()).toMatch(/^Nouvelle version 2\.2\.0/);
    await id('btn-installer-maj').click();
    await id('erreur-maj').waitFor({ timeout: 30_000 });
    expect(await id('erreur-maj').textContent()).toContain(
      'Échec de la mise à jour Linux : Contrôle SHA-256 refusé : fichier supprimé automatiquement. Vos données sont intactes.',
    );
    expect(readdirSync(dossierUpdates())).toEqual([]);
    // The server now sends the right package: "Réessayer" repeats the installation.
    paquetServi = signe;
    await id('btn-reessayer-maj').click();
    await expect.poll(() => id('statut-verification-maj').textContent(), { timeout: 30_000 }).toMatch(/^Paquet de mise à jour vérifié/);
    expect(readdirSync(dossierUpdates())).toEqual(['flotix_2.2.0_amd64.deb']);
  });

  it('change log filters, and nothing serious for axe at 1280 and 360 px', async () => {
    const bloc = id('version-2.1.0');
    expect(await bloc.getByTestId('compte-points').textContent()).toBe('5 points');
    await id('filtre-maj-ameliorations').click();
    expect(await bloc.getByTestId('compte-points').textContent()).toBe('2 points');
    expect(await bloc.locator('li').count()).toBe(2);
    await id('filtre-maj-tout').click();
    expect(await violationsGraves(page)).toEqual([]);
    await page.setViewportSize({ width: 360, height: 740 });
    expect(await violationsGraves(page)).toEqual([]);
  });
});
