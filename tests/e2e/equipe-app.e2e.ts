/// <reference types="node" />
// Team work in the built application, with the real headless host and two Chromium contexts: the
// owner's window (1280 px, with the host bridge) and a collaborator's browser (360 px) that opens
// the invitation link on the team server. Covers the team screen and its access document (poppler,
// qpdf, zbarimg), the join with first-access personalisation, a payment reaching the main device,
// both conflict choices, the offline queue through a stop of the server, two collaborators on one
// browser, a reader, a device revoked, and accessibility of the team, join and login screens.
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { RACINE_DEPOT, dossierTemporaire, installerAvecExemples, lancerChromium, violationsGraves } from './outils';

// TALMEK_SANSFENETRE names another build of the headless host (default: the one scripts/build.sh makes,
// whose embedded web content is the application under test).
const EXECUTABLE = process.env.TALMEK_SANSFENETRE ?? `${RACINE_DEPOT}/build/host/lan/talmek-sansfenetre`;
const ARTEFACTS = join(RACINE_DEPOT, 'artefacts');
const PIN_PROPRIETAIRE = '739164';
const BASE = 'talmek_com_talmek_flotix';
const T = 'versements_recettes';

const COLLABORATEURS = {
  lea: { nom: 'Léa Obi', role: 'lecteur', pin: '135790', mdp: 'lecture-1', nouveauPin: '975310', nouveauMdp: 'lea-perso-1' },
  kofi: { nom: 'Kofi Mensah', role: 'gestionnaire', pin: '112358', mdp: 'kofi-initial', nouveauPin: '853211', nouveauMdp: 'kofi-perso-1' },
  ama: { nom: 'Ama Koffi', role: 'operateur', pin: '246801', mdp: 'ama-initial', nouveauPin: '864201', nouveauMdp: 'ama-perso-1' },
} as const;
type Identifiant = keyof typeof COLLABORATEURS;

let hote: ChildProcess;
let pont = '';
let proprietaire: Page;
let collaborateur: Page;
const contextes: BrowserContext[] = [];
const temporaires: { supprimer(): void }[] = [];
let maison = '';
let lien = '';
let urlBase = '';
/** Where the collaborator's browser opens the invitation: the link as shown, or its loopback form. */
let lienNavigateur = '';

/** The shown link as the collaborator's browser can open it on this machine. Some sandboxes do not
 *  route a connection to the machine's own network address: the same server is then reached on
 *  loopback, with the same port, path and code. */
async function lienJoignable(affiche: string): Promise<string> {
  try {
    const r = await fetch(`${urlBase}/api/wifi/info`, { signal: AbortSignal.timeout(5_000) });
    if (r.ok) return affiche;
  } catch {
    // unreachable: loopback below
  }
  const boucle = affiche.replace(/^http:\/\/[\d.]+:/, 'http://127.0.0.1:');
  console.warn(`Adresse réseau ${urlBase} injoignable depuis cette machine : le collaborateur passe par ${boucle}`);
  return boucle;
}

async function demarrerHote(donnees: string): Promise<{ pont: string; secret: string }> {
  if (!existsSync(EXECUTABLE)) throw new Error(`Hôte sans fenêtre absent : ${EXECUTABLE} (construire avec scripts/build.sh)`);
  // Saved documents go to HOME/Documents: a temporary home keeps the machine clean.
  hote = spawn(EXECUTABLE, ['--dossier-donnees', donnees, '--fin-avec-entree'], {
    stdio: ['pipe', 'pipe', 'inherit'],
    env: { ...process.env, HOME: maison },
  });
  const lignes = createInterface({ input: hote.stdout! });
  const premiere = await new Promise<string>((ok, echec) => {
    lignes.once('line', ok);
    hote.once('exit', (code) => echec(new Error(`l'hôte s'est arrêté (${code})`)));
  });
  return JSON.parse(premiere);
}

// ---- The owner's side ----------------------------------------------------------------------

/** Pull cycles the owner's page has finished so far. */
const cycles = () => proprietaire.evaluate(() => (window as unknown as { __cycles?: number }).__cycles ?? 0);

async function attendreCycles(n: number): Promise<void> {
  const depart = await cycles();
  await expect.poll(cycles, { timeout: 30_000, interval: 200 }).toBeGreaterThanOrEqual(depart + n);
}

interface EtatStore {
  fiches: Record<string, unknown>[];
  journal: { utilisateur: string; action: string; cible: string; horodatage: string }[];
}

/** The owner's store as it is: the payments table and the journal. */
function lireStore(): Promise<EtatStore> {
  return proprietaire.evaluate(
    ({ base, table }) =>
      new Promise<EtatStore>((ok, echec) => {
        const r = indexedDB.open(base);
        r.onerror = () => echec(r.error);
        r.onsuccess = () => {
          const db = r.result;
          const tx = db.transaction([table, 'journal'], 'readonly');
          const a = tx.objectStore(table).getAll();
          const j = tx.objectStore('journal').getAll();
          tx.oncomplete = () => {
            db.close();
            ok({ fiches: a.result, journal: j.result });
          };
          tx.onerror = () => echec(tx.error);
        };
      }),
    { base: BASE, table: T },
  );
}

const ficheDe = (e: EtatStore, contrat: string) => e.fiches.find((f) => f.numero_contrat === contrat) as Record<string, any> | undefined;
/** The journal entries of one payment, oldest first: [user, action]. */
const entrees = (e: EtatStore, id: string) =>
  e.journal
    .filter((j) => j.cible === `${T}:${id}`)
    .sort((a, b) => (a.horodatage < b.horodatage ? -1 : a.horodatage > b.horodatage ? 1 : 0))
    .map((j) => [j.utilisateur, j.action]);

async function ecranEquipe(): Promise<void> {
  await proprietaire.getByTestId('nav-equipe').click();
  await proprietaire.getByTestId('ecran-equipe').waitFor();
}

async function basculerPartage(attendu: 'actif' | 'arrete'): Promise<void> {
  const badge = await proprietaire.getByTestId('badge-serveur-wifi').textContent();
  if ((attendu === 'actif') === badge!.startsWith('Actif')) return;
  const bouton = proprietaire.getByTestId('btn-toggle-wifi');
  await expect.poll(() => bouton.isEnabled()).toBe(true);
  await bouton.click();
  if (attendu === 'actif') await expect.poll(() => proprietaire.getByTestId('badge-serveur-wifi').textContent(), { timeout: 30_000 }).toMatch(/^Actif · /);
  else await expect.poll(() => proprietaire.getByTestId('badge-serveur-wifi').textContent(), { timeout: 30_000 }).toBe('Serveur Wi-Fi arrêté');
}

/** Edits a payment on the main device (module screen) and waits until the server has the new snapshot. */
async function modifierSurAppareilMaitre(contrat: string, periode: string): Promise<void> {
  const p = proprietaire;
  await p.getByTestId('nav-module3').click();
  await p.locator('[data-testid="ecran-module"][data-module="module3"][data-vue="liste"][data-etat="pret"]').waitFor();
  await p.getByTestId('recherche-module').fill(contrat);
  await expect.poll(() => p.getByTestId('ligne-fiche').count()).toBe(1);
  await p.getByTestId('bouton-modifier-ligne').click();
  await p.getByTestId('formulaire-fiche').locator('[id$="-periode_concernee"]').first().fill(periode);
  await p.getByRole('button', { name: 'Mettre à jour' }).click();
  await expect.poll(() => p.getByTestId('message-module').textContent()).toBe('Modifications enregistrées.');
  await p.getByTestId('recherche-module').fill('');
  // The save pulls and publishes at once; two more cycles make sure the server holds the snapshot.
  await attendreCycles(2);
}

// ---- The collaborator's side ---------------------------------------------------------------

const c = () => collaborateur;
const champ = (cle: string) => c().getByTestId('formulaire-fiche').locator(`[id$="-${cle}"]`).first();

async function seConnecterDirectement(identifiant: Identifiant, premierAcces: boolean): Promise<void> {
  const p = c();
  const compte = COLLABORATEURS[identifiant];
  await p.getByTestId('ecran-rejoindre-equipe').waitFor();
  await p.getByTestId('onglet-connexion-directe').click();
  await p.getByTestId('wifi-login-identifiant').fill(identifiant);
  await p.getByTestId('wifi-login-mdp').fill(premierAcces ? compte.mdp : compte.nouveauMdp);
  await p.getByTestId('wifi-login-pin').fill(premierAcces ? compte.pin : compte.nouveauPin);
  await p.getByTestId('btn-connexion-collaborateur-wifi').click();
  if (premierAcces) {
    await expect
      .poll(() => p.getByTestId('erreur-rejoindre').textContent(), { timeout: 30_000 })
      .toBe('Premier accès détecté : définissez votre nouveau mot de passe personnel et votre nouveau PIN à 6 chiffres ci-dessous.');
    await personnaliser(identifiant);
    await p.getByTestId('btn-connexion-collaborateur-wifi').click();
  }
  // PBKDF2 runs in the page, without WebCrypto on a plain-http address: give it time.
  await p.getByTestId('ecran-accueil').waitFor({ timeout: 240_000 });
}

async function personnaliser(identifiant: Identifiant): Promise<void> {
  const p = c();
  const compte = COLLABORATEURS[identifiant];
  await p.getByTestId('bloc-personnalisation-premier-acces').waitFor();
  await p.getByTestId('wifi-new-mdp').fill(compte.nouveauMdp);
  await p.getByTestId('wifi-new-mdp-confirm').fill(compte.nouveauMdp);
  await p.getByTestId('wifi-new-pin').fill(compte.nouveauPin);
  await p.getByTestId('wifi-new-pin-confirm').fill(compte.nouveauPin);
}

async function ouvrirVersements(): Promise<void> {
  const p = c();
  if ((await p.locator('[data-testid="ecran-module"][data-module="module3"]').count()) === 0) {
    await p.getByTestId('barre-inferieure').getByRole('button', { name: 'Versements' }).click();
  }
  await p.locator('[data-testid="ecran-module"][data-module="module3"][data-vue="liste"][data-etat="pret"]').waitFor();
}

/** Creates a payment from the collaborator's module screen; returns the message shown. */
async function creerVersement(contrat: string): Promise<string> {
  const p = c();
  await ouvrirVersements();
  await p.getByTestId('bouton-ajouter').click();
  await p.getByTestId('formulaire-fiche').waitFor();
  const valeurs: Record<string, string> = {
    numero_contrat: contrat,
    immatriculation: 'BZ-7730-CG',
    conducteur_nom: 'Bénédicte Kéléko',
    periode_concernee: 'Semaine 48',
    montant_verse: '32500',
  };
  for (const [cle, valeur] of Object.entries(valeurs)) await champ(cle).fill(valeur);
  await p.getByTestId('formulaire-fiche').getByRole('button', { name: 'Enregistrer' }).click();
  await p.locator('[data-testid="ecran-module"][data-vue="liste"]').waitFor();
  return (await p.getByTestId('message-module').textContent()) ?? '';
}

/** Opens the collaborator's edit form of a payment (from the narrow list's row actions). */
async function ouvrirModification(contrat: string): Promise<void> {
  const p = c();
  await ouvrirVersements();
  await p.getByTestId('recherche-module').fill(contrat);
  await expect.poll(() => p.getByTestId('ligne-fiche').count(), { timeout: 15_000 }).toBe(1);
  // The last row of a short list sits under the bottom bar until the page is scrolled down.
  await p.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
  await p.getByTestId('ligne-fiche').getByRole('button', { name: 'Actions' }).click();
  try {
    await p.getByTestId('actions-ligne').getByRole('button', { name: "Modifier l'enregistrement" }).click({ timeout: 10_000 });
  } catch (e) {
    await p.screenshot({ path: join(ARTEFACTS, 'debug-actions.png'), fullPage: true });
    throw e;
  }
  await p.getByTestId('formulaire-fiche').waitFor();
}

async function enregistrerModification(periode: string): Promise<void> {
  const p = c();
  await champ('periode_concernee').fill(periode);
  await p.getByTestId('formulaire-fiche').getByRole('button', { name: 'Mettre à jour' }).click();
}

async function deconnecter(): Promise<void> {
  await c().getByTestId('bouton-deconnexion-wifi').click();
  await c().getByTestId('ecran-rejoindre-equipe').waitFor();
}

/** The collaborator browser's offline queue: [op_uuid owner identifier, record's contract]. */
const fileNavigateur = () =>
  c().evaluate(() =>
    (JSON.parse(localStorage.getItem('talmek-wifi-offline-queue') ?? '[]') as { auteur_identifiant: string; record?: { numero_contrat?: string } }[]).map((o) => [
      o.auteur_identifiant,
      o.record?.numero_contrat,
    ]),
  );
/** Ids of the queued records. */
const idsEnFile = () =>
  c().evaluate(() => (JSON.parse(localStorage.getItem('talmek-wifi-offline-queue') ?? '[]') as { record?: { id?: string } }[]).map((o) => o.record?.id));

/** Saves the team access document from the open viewer and reads it with poppler, qpdf and zbarimg. */
async function verifierDocumentEquipe(): Promise<void> {
  const p = proprietaire;
  await p.getByTestId('apercu-telecharger-pdf').click();
  const dossier = join(maison, 'Documents', 'TALMEK Flotix');
  await expect.poll(() => (existsSync(dossier) ? readdirSync(dossier) : []), { timeout: 60_000 }).toContain('Equipe-WiFi-fxt-portrait.pdf');
  const pdf = join(dossier, 'Equipe-WiFi-fxt-portrait.pdf');
  await expect.poll(() => { try { execFileSync('qpdf', ['--check', pdf], { stdio: 'ignore' }); return true; } catch { return false; } }, { timeout: 10_000 }).toBe(true);
  const info = execFileSync('pdfinfo', [pdf]).toString();
  expect(info).toMatch(/Page size:\s+595\.\d+ x 841\.\d+ pts \(A4\)/);
  expect(info).toMatch(/Title:\s+État des accès d'équipe & partage Wi-Fi local/);
  const texte = execFileSync('pdftotext', ['-layout', pdf, '-']).toString();
  expect(texte).toContain(`Serveur Wi-Fi actif : ${urlBase}`);
  expect(texte).toContain('EQP-FXT');
  for (const l of [/Chef\s+.*Propriétaire\s+—\s+Actif/, /ama\s+Ama Koffi\s+Opérateur\s+À personnaliser\s+Actif/, /lea\s+Léa Obi\s+Lecteur\s+À personnaliser\s+Actif/]) {
    expect(texte).toMatch(l);
  }
  execFileSync('pdftoppm', ['-r', '150', '-png', '-singlefile', pdf, join(maison, 'equipe')]);
  const lu = execFileSync('zbarimg', ['-q', '--nodbus', '--raw', join(maison, 'equipe.png')]).toString().trim();
  expect(lu).toBe(`${urlBase}/rejoindre-equipe`);
}

beforeAll(async () => {
  mkdirSync(ARTEFACTS, { recursive: true });
  const donnees = dossierTemporaire('talmek-e2e-equipe-app-');
  const foyer = dossierTemporaire('talmek-e2e-foyer-');
  temporaires.push(donnees, foyer);
  maison = foyer.chemin;
  const hoteLance = await demarrerHote(donnees.chemin);
  pont = hoteLance.pont;

  // The owner's window: the application served by the host, with its command bridge.
  const profilProprietaire = dossierTemporaire('talmek-e2e-proprietaire-');
  temporaires.push(profilProprietaire);
  const cp = await lancerChromium(profilProprietaire.chemin);
  contextes.push(cp);
  await cp.addInitScript((s: string) => {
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
    window.addEventListener('talmek-equipe-tirage', () => {
      const w = window as unknown as { __cycles?: number };
      w.__cycles = (w.__cycles ?? 0) + 1;
    });
  }, hoteLance.secret);
  proprietaire = await cp.newPage();
  await proprietaire.setViewportSize({ width: 1280, height: 800 });

  // One collaborator browser at 360 px, shared by the collaborators in turn.
  const profilCollaborateur = dossierTemporaire('talmek-e2e-collaborateur-');
  temporaires.push(profilCollaborateur);
  const cc = await lancerChromium(profilCollaborateur.chemin);
  contextes.push(cc);
  collaborateur = await cc.newPage();
  await collaborateur.setViewportSize({ width: 360, height: 740 });
}, 120_000);

afterAll(async () => {
  await proprietaire
    ?.evaluate(() => window.__TALMEK_HOTE__?.invoke('arreter_serveur_wifi', {}))
    .catch(() => undefined);
  for (const ctx of contextes) await ctx.close().catch(() => undefined);
  hote?.stdin?.end();
  hote?.kill('SIGTERM');
  for (const t of temporaires) t.supprimer();
});

describe('team work with the real host, an owner window and a collaborator browser at 360 px', () => {
  it('the owner creates a reader, a manager and an operator, starts sharing, and prints the team access document with its QR code', { timeout: 300_000 }, async () => {
    const p = proprietaire;
    await installerAvecExemples(p, pont, PIN_PROPRIETAIRE);
    await ecranEquipe();
    expect(await violationsGraves(p)).toEqual([]);
    for (const identifiant of ['lea', 'kofi', 'ama'] as Identifiant[]) {
      const compte = COLLABORATEURS[identifiant];
      await p.getByTestId('collab-nom').fill(compte.nom);
      await p.getByTestId('collab-id').fill(identifiant);
      await p.getByTestId('collab-pin').fill(compte.pin);
      await p.getByTestId('collab-mdp').fill(compte.mdp);
      await p.getByTestId('collab-role').selectOption(compte.role);
      await p.getByTestId('btn-creer-collab').click();
      await expect.poll(() => p.getByTestId('message-equipe').textContent(), { timeout: 30_000 }).toMatch(/^Collaborateur créé \(premier accès protégé\)/);
      await p.getByTestId('compte-' + identifiant).waitFor();
    }
    const code = await p.getByTestId('code-invitation-genere').textContent();
    expect(await p.getByTestId('lien-invitation-genere').textContent()).toBe(`${pont.replace(/\/$/, '')}/rejoindre-equipe?invite=${code}`);

    await basculerPartage('actif');
    urlBase = (await p.getByTestId('badge-serveur-wifi').textContent())!.replace('Actif · ', '');
    expect(urlBase).toMatch(/^http:\/\/[\d.]+:\d+$/);
    expect(await p.getByTestId('message-equipe').textContent()).toBe(
      `Partage Wi-Fi local actif sur ${urlBase}. Vos collaborateurs peuvent scanner le QR Code ou ouvrir le lien d'invitation.`,
    );
    // The shown invitation (Ama's, the last one created) now points at the server.
    lien = (await p.getByTestId('lien-invitation-genere').textContent())!;
    expect(lien).toBe(`${urlBase}/rejoindre-equipe?invite=${code}`);
    lienNavigateur = await lienJoignable(lien);
    expect(await p.getByText('Appareils secondaires connectés (0)').count()).toBe(1);
    expect(await violationsGraves(p)).toEqual([]);
    await p.screenshot({ path: join(ARTEFACTS, 'equipe-1280.png'), fullPage: true });

    // The team access document, saved through the host and read by independent tools. The
    // viewer is closed whatever happens, so that a fault here does not hide the next tests' screens.
    await p.getByTestId('btn-pdf-equipe').click();
    await p.getByTestId('apercu-feuille-a4').waitFor();
    try {
      await verifierDocumentEquipe();
    } finally {
      await p.getByTestId('fermer-apercu').click();
    }
  });

  it('the operator opens the invitation link, joins with the code, personalises password and PIN and sees the examples', { timeout: 300_000 }, async () => {

    const p = c();
    await p.goto(lienNavigateur);
    await p.getByTestId('ecran-rejoindre-equipe').waitFor();
    expect(await p.getByTestId('wifi-input-code').inputValue()).toBe(lien.slice(-6));
    expect(await violationsGraves(p)).toEqual([]);
    await p.screenshot({ path: join(ARTEFACTS, 'rejoindre-360.png'), fullPage: true });
    await p.getByTestId('btn-verifier-invitation-wifi').click();
    await p.getByTestId('form-connexion-collaborateur').waitFor();
    expect(await p.getByTestId('info-rejoindre').textContent()).toBe(
      'Invitation validée pour Ama Koffi. Connectez-vous et personnalisez immédiatement votre mot de passe et votre PIN.',
    );
    await p.getByTestId('wifi-login-mdp').fill(COLLABORATEURS.ama.mdp);
    await p.getByTestId('wifi-login-pin').fill(COLLABORATEURS.ama.pin);
    await personnaliser('ama');
    expect(await violationsGraves(p)).toEqual([]);
    await p.screenshot({ path: join(ARTEFACTS, 'connexion-collaborateur-360.png'), fullPage: true });
    await p.getByTestId('btn-connexion-collaborateur-wifi').click();
    await p.getByTestId('ecran-accueil').waitFor({ timeout: 240_000 });
    await expect.poll(() => p.getByTestId('chiffre-total').textContent(), { timeout: 15_000 }).toContain('19');
    expect(await p.getByTestId('chiffre-mode-collaborateur').textContent()).toContain('Wi-Fi synchronisé');
    expect(await p.evaluate(() => document.documentElement.scrollWidth)).toBeLessThanOrEqual(360);
    // A collaborator device offers neither the team screen, the journal nor the settings.
    expect(await p.getByTestId('nav-equipe').count()).toBe(0);
    expect(await p.getByTestId('bouton-parametres').count()).toBe(0);
    await p.screenshot({ path: join(ARTEFACTS, 'collaborateur-accueil-360.png'), fullPage: true });

    // The main device gets the personalised account with the next pull.
    await expect.poll(() => proprietaire.getByTestId('compte-ama').textContent(), { timeout: 30_000 }).toContain('Personnalisé');
    await expect.poll(() => proprietaire.getByTestId('ligne-appareil').count(), { timeout: 15_000 }).toBe(1);
  });

  it("a payment created by the collaborator reaches the main device within two pulls, journalled CREATION under the collaborator's identifier", { timeout: 120_000 }, async () => {
    expect(await creerVersement('CTR-AMA-1')).toBe('Enregistrement créé avec succès.');
    const depart = await cycles();
    await expect.poll(async () => entrees(await lireStore(), String(ficheDe(await lireStore(), 'CTR-AMA-1')?.id ?? '')), { timeout: 30_000, interval: 100 }).toEqual([
      ['ama', 'CREATION'],
    ]);
    expect((await cycles()) - depart).toBeLessThanOrEqual(2);
  });

  it('a 409 opens the conflict dialog: "keep local" sends the collaborator\'s version, "take remote" keeps the main device\'s', { timeout: 180_000 }, async () => {
    const p = c();
    const id = String(ficheDe(await lireStore(), 'CTR-AMA-1')!.id);

    // The collaborator opens the form; the main device saves the same record meanwhile.
    await ouvrirModification('CTR-AMA-1');
    await modifierSurAppareilMaitre('CTR-AMA-1', 'Semaine 49 (bureau)');
    await enregistrerModification('Semaine 49 (terrain)');
    await p.getByTestId('modal-conflits-sync').waitFor({ timeout: 30_000 });
    expect(await p.getByTestId('message-module').textContent()).toBe('Conflit de version détecté (HTTP 409) : choisissez la version à conserver.');
    expect(await p.getByTestId('badge-conflit').textContent()).toBe('Conflit Wi-Fi (HTTP 409)');
    await p.screenshot({ path: join(ARTEFACTS, 'conflit-wifi-360.png'), fullPage: true });
    await p.getByTestId('conflit-garder-local').click();
    await p.getByTestId('modal-conflits-sync').waitFor({ state: 'detached', timeout: 30_000 });
    await expect.poll(async () => ficheDe(await lireStore(), 'CTR-AMA-1')!.periode_concernee, { timeout: 30_000 }).toBe('Semaine 49 (terrain)');
    expect(entrees(await lireStore(), id).at(-1)).toEqual(['ama', 'MODIFICATION']);

    // Again, and this time the main device's version is kept: nothing is sent.
    await attendreCycles(2);
    await ouvrirModification('CTR-AMA-1');
    await modifierSurAppareilMaitre('CTR-AMA-1', 'Semaine 50 (bureau)');
    await enregistrerModification('Semaine 50 (terrain)');
    await p.getByTestId('modal-conflits-sync').waitFor({ timeout: 30_000 });
    const journalAvant = entrees(await lireStore(), id).length;
    await p.getByTestId('conflit-prendre-distant').click();
    await p.getByTestId('modal-conflits-sync').waitFor({ state: 'detached', timeout: 30_000 });
    await p.getByTestId('recherche-module').fill('CTR-AMA-1');
    // The narrow list does not show the contract: the row is found by its id.
    await expect.poll(() => p.getByTestId('ligne-fiche').first().getAttribute('data-id'), { timeout: 15_000 }).toBe(id);
    await attendreCycles(3);
    const apres = await lireStore();
    expect(ficheDe(apres, 'CTR-AMA-1')!.periode_concernee).toBe('Semaine 50 (bureau)');
    expect(entrees(apres, id)).toHaveLength(journalAvant);
    await p.getByTestId('recherche-module').fill('');
  });

  it('with the server stopped, the change is queued, shown at the top of its list, and sent when the server returns', { timeout: 180_000 }, async () => {
    const p = c();
    await ecranEquipe();
    await basculerPartage('arrete');
    await expect.poll(() => proprietaire.getByTestId('message-equipe').textContent()).toBe('Partage Wi-Fi local arrêté. Aucun appareil secondaire ne peut plus se connecter.');

    expect(await creerVersement('CTR-HL-1')).toBe('Hors ligne : opération mise en brouillon local et sera synchronisée au retour du Wi-Fi.');
    const [idHorsLigne] = await idsEnFile();
    expect(idHorsLigne).toBeTruthy();
    expect(await p.getByTestId('ligne-fiche').first().getAttribute('data-id')).toBe(idHorsLigne);
    await expect.poll(() => p.getByTestId('etat-collaborateur').textContent(), { timeout: 15_000 }).toBe("Hors ligne · 1 modification(s) en attente d'envoi");
    expect(await fileNavigateur()).toEqual([['ama', 'CTR-HL-1']]);
    // Still first after the next polls, while the server is away.
    await p.getByTestId('bouton-synchroniser').click();
    await expect.poll(() => p.getByTestId('bouton-synchroniser').isEnabled()).toBe(true);
    expect(await p.getByTestId('ligne-fiche').first().getAttribute('data-id')).toBe(idHorsLigne);
    await p.screenshot({ path: join(ARTEFACTS, 'collaborateur-hors-ligne-360.png'), fullPage: true });

    await basculerPartage('actif');
    // The same address as before, so the open page and the links keep working.
    expect(await proprietaire.getByTestId('badge-serveur-wifi').textContent()).toBe('Actif · ' + urlBase);
    await expect.poll(() => p.getByTestId('etat-collaborateur').textContent(), { timeout: 30_000 }).toBe('Wi-Fi synchronisé');
    expect(await fileNavigateur()).toEqual([]);
    await expect.poll(async () => {
      const e = await lireStore();
      return entrees(e, String(ficheDe(e, 'CTR-HL-1')?.id ?? ''));
    }, { timeout: 30_000 }).toEqual([['ama', 'CREATION']]);
  });

  it('two collaborators on one browser keep their own queued changes, each sent only in its author\'s session', { timeout: 600_000 }, async () => {
    const p = c();
    await basculerPartage('arrete');
    expect(await creerVersement('CTR-HL-AMA')).toBe('Hors ligne : opération mise en brouillon local et sera synchronisée au retour du Wi-Fi.');
    await deconnecter();
    expect(await p.getByTestId('erreur-rejoindre').textContent()).toBe("Vous avez été déconnecté de l'équipe.");
    expect(await p.getByTestId('info-file-attente').textContent()).toBe(
      "Modifications hors ligne en attente dans ce navigateur : ama (1). Chacune ne sera envoyée à l'appareil maître qu'à la connexion de son auteur, avec son propre compte.",
    );
    await basculerPartage('actif');

    // Kofi signs in on the same browser: Ama's change stays queued and unseen.
    await seConnecterDirectement('kofi', true);
    await ouvrirVersements();
    const [idAma] = await idsEnFile();
    expect(await p.locator(`[data-testid="ligne-fiche"][data-id="${idAma}"]`).count()).toBe(0);
    expect(await creerVersement('CTR-KOFI-1')).toBe('Enregistrement créé avec succès.');
    await expect.poll(async () => {
      const e = await lireStore();
      return entrees(e, String(ficheDe(e, 'CTR-KOFI-1')?.id ?? ''));
    }, { timeout: 30_000 }).toEqual([['kofi', 'CREATION']]);
    // Several of Kofi's polls later, Ama's change has still not been sent.
    await p.getByTestId('bouton-synchroniser').click();
    await attendreCycles(3);
    expect(ficheDe(await lireStore(), 'CTR-HL-AMA')).toBeUndefined();
    expect(await fileNavigateur()).toEqual([['ama', 'CTR-HL-AMA']]);
    await deconnecter();

    // Ama's own session sends it, under her name.
    await seConnecterDirectement('ama', false);
    await expect.poll(async () => {
      const e = await lireStore();
      return entrees(e, String(ficheDe(e, 'CTR-HL-AMA')?.id ?? ''));
    }, { timeout: 30_000 }).toEqual([['ama', 'CREATION']]);
    expect(await fileNavigateur()).toEqual([]);
  });

  it("an operator's record with an object value, metadata and foreign tables leaves the owner's data and lists intact", { timeout: 180_000 }, async () => {
    // Sent past the screens with the operator's session: whatever the server accepts, the main
    // device stores only the module's own plain fields and module tables.
    const statuts = await c().evaluate(async () => {
      const jeton = sessionStorage.getItem('talmek-wifi-secondary-token');
      const envoyer = (corps: unknown) =>
        fetch('/api/wifi/mutate', { method: 'POST', headers: { Authorization: 'Bearer ' + jeton, 'Content-Type': 'application/json' }, body: JSON.stringify(corps) }).then((r) => r.status);
      const record = {
        id: 'e2e-objet',
        immatriculation: { toString: 'x' },
        marque_modele: 'Hiace piégé',
        est_exemple: true,
        est_formation: true,
        version_enregistrement: 50,
        cree_le: '2001-01-01T00:00:00.000Z',
        cle_inconnue: 'x',
      };
      return [
        await envoyer({ op_uuid: 'e2e-objet-1', type: 'upsert', table: 'flotte_conducteurs', record, cree_le: new Date().toISOString() }),
        ...(await Promise.all(
          ['comptes', 'meta', 'journal', 'parametres', '__proto__', 'constructor'].map((table, i) =>
            envoyer({ op_uuid: 'e2e-table-' + i, type: 'upsert', table, record: { id: 'pirate', role: 'proprietaire', actif: true }, cree_le: new Date().toISOString() }),
          ),
        )),
      ];
    });
    expect(statuts.every((s) => s === 200 || (s >= 400 && s < 500))).toBe(true);
    await attendreCycles(3);
    const { vehicule, comptes } = await proprietaire.evaluate(
      (base) =>
        new Promise<{ vehicule: Record<string, unknown> | undefined; comptes: string[] }>((ok, echec) => {
          const r = indexedDB.open(base);
          r.onerror = () => echec(r.error);
          r.onsuccess = () => {
            const tx = r.result.transaction(['flotte_conducteurs', 'comptes'], 'readonly');
            const v = tx.objectStore('flotte_conducteurs').get('e2e-objet');
            const k = tx.objectStore('comptes').getAllKeys();
            tx.oncomplete = () => {
              r.result.close();
              ok({ vehicule: v.result, comptes: (k.result as string[]).map(String) });
            };
          };
        }),
      BASE,
    );
    expect(comptes).not.toContain('pirate');
    if (vehicule) {
      // Accepted by the server: stored without the object value, the foreign key or the metadata sent.
      expect(vehicule).toMatchObject({ marque_modele: 'Hiace piégé', est_exemple: false, est_formation: false, version_enregistrement: 1 });
      expect(vehicule.immatriculation).toBeUndefined();
      expect(vehicule.cle_inconnue).toBeUndefined();
      expect(vehicule.cree_le).not.toBe('2001-01-01T00:00:00.000Z');
    }
    // The fleet list opens, and the collaborator's own list too.
    await proprietaire.getByTestId('nav-module1').click();
    await proprietaire.locator('[data-testid="ecran-module"][data-module="module1"][data-vue="liste"][data-etat="pret"]').waitFor();
    expect(await proprietaire.getByTestId('compte-module').textContent()).toMatch(/^\d+ éléments?/);
    await ecranEquipe();
  });

  it('the owner revokes the collaborator\'s device and the collaborator is sent back to the join screen', { timeout: 120_000 }, async () => {
    const p = c();
    // Ama's earlier session, signed out while the server was stopped, is still open on the server
    // until its idle limit: every device row of Ama is revoked.
    const lignes = proprietaire.getByTestId('ligne-appareil').filter({ hasText: '(ama)' });
    await expect.poll(() => lignes.count(), { timeout: 30_000 }).toBeGreaterThanOrEqual(1);
    while ((await lignes.count()) > 0) {
      const avant = await lignes.count();
      await lignes.first().getByRole('button', { name: 'Révoquer cet appareil' }).click();
      await expect.poll(() => proprietaire.getByTestId('message-equipe').textContent()).toMatch(/^Appareil « ama \(.+\) » déconnecté et révoqué immédiatement\.$/);
      await expect.poll(() => lignes.count()).toBe(avant - 1);
    }
    await p.getByTestId('ecran-rejoindre-equipe').waitFor({ timeout: 30_000 });
    expect(await p.getByTestId('erreur-rejoindre').textContent()).toBe('Session révoquée par le Propriétaire.');
  });

  it("the reader sees the data read-only, and an edit sent anyway is refused with the reader's message", { timeout: 300_000 }, async () => {
    const p = c();
    await seConnecterDirectement('lea', true);
    await ouvrirVersements();
    expect(await p.getByTestId('compte-module').textContent()).toMatch(/ · Lecture seule$/);
    expect(await p.getByTestId('bouton-ajouter').count()).toBe(0);
    const e = await lireStore();
    const fiche = ficheDe(e, 'CTR-AMA-1')!;
    // The screens offer the reader no edit; a change sent with the reader's session is refused by the server.
    const r = await p.evaluate(async (f) => {
      const jeton = sessionStorage.getItem('talmek-wifi-secondary-token');
      const reponse = await fetch('/api/wifi/mutate', {
        method: 'POST',
        headers: { Authorization: 'Bearer ' + jeton, 'Content-Type': 'application/json' },
        body: JSON.stringify({ op_uuid: 'lecteur-1', type: 'upsert', table: 'versements_recettes', record: { ...f, periode_concernee: 'Changé par le lecteur' }, base_version: f.version_enregistrement }),
      });
      return { statut: reponse.status, corps: await reponse.json() };
    }, fiche);
    expect(r).toEqual({ statut: 403, corps: { ok: false, erreur: 'Rôle Lecteur : accès strictement en lecture seule.' } });
    await p.getByTestId('bouton-synchroniser').click();
    await p.getByTestId('recherche-module').fill('CTR-AMA-1');
    await expect.poll(() => p.getByTestId('ligne-fiche').count()).toBe(1);
    await attendreCycles(2);
    expect(ficheDe(await lireStore(), 'CTR-AMA-1')!.periode_concernee).toBe('Semaine 50 (bureau)');
    await p.screenshot({ path: join(ARTEFACTS, 'lecteur-360.png'), fullPage: true });
  });
});
