/// <reference types="node" />
// Encrypted backups, synchronisation packages and the conflict dialog in the built application,
// in real Chromium: export and restore (wrong then right pass phrase), files exchanged with an
// independent script, packages between two profiles, conflicts settled both ways, and a save over
// a record changed in another window.
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import {
  construireApplication,
  dossierTemporaire,
  installerAvecExemples,
  ouvrirPage,
  servirDossier,
  violationsGraves,
  RACINE_DEPOT,
  type PageApplication,
  type Serveur,
} from './outils';

const PIN = '582914';
const PHRASE = 'Pointe-Noire 2026';
const SCRIPT = join(RACINE_DEPOT, 'tests/independant/sauvegarde.py');
const ARTEFACTS = join(RACINE_DEPOT, 'artefacts');
let serveur: Serveur;
let sortie: ReturnType<typeof dossierTemporaire>;
let fichiers: ReturnType<typeof dossierTemporaire>;

beforeAll(async () => {
  sortie = dossierTemporaire('talmek-e2e-sauvegarde-dist-');
  construireApplication(sortie.chemin);
  serveur = await servirDossier(sortie.chemin);
  fichiers = dossierTemporaire('talmek-e2e-sauvegarde-fichiers-');
  mkdirSync(ARTEFACTS, { recursive: true });
}, 120_000);
afterAll(async () => {
  await serveur?.fermer();
  sortie?.supprimer();
  fichiers?.supprimer();
});

function python(...args: string[]): string {
  return execFileSync('/usr/bin/python3', [SCRIPT, ...args], { maxBuffer: 1 << 26 }).toString('utf8');
}

async function accueil(page: Page): Promise<void> {
  await page.getByTestId('barre-laterale').getByRole('button', { name: 'Accueil' }).click();
  await page.getByTestId('ecran-accueil').waitFor();
}

/** The record total shown on the dashboard (opened first when another screen is shown). */
async function total(page: Page): Promise<number> {
  if ((await page.getByTestId('ecran-accueil').count()) === 0) await accueil(page);
  return Number(await page.getByTestId('chiffre-total').locator('strong').textContent());
}

/** The settings screen, whose tools carry the backup and package buttons. */
async function outils(page: Page): Promise<void> {
  await page.getByTestId('bouton-parametres').click();
  await page.getByTestId('ecran-parametres').waitFor();
}

/** Runs `action` and keeps the file the page downloads; returns its path. */
async function telecharger(page: Page, action: () => Promise<void>, nom: string): Promise<string> {
  const [d] = await Promise.all([page.waitForEvent('download', { timeout: 90_000 }), action()]);
  const chemin = join(fichiers.chemin, nom + '-' + d.suggestedFilename());
  await d.saveAs(chemin);
  return chemin;
}

/** One stored record, read from the page's base. */
function lireFiche(page: Page, table: string, id: string): Promise<Record<string, unknown> | undefined> {
  return page.evaluate(
    ([t, i]) =>
      new Promise((ok, ko) => {
        const o = indexedDB.open('talmek_com_talmek_flotix');
        o.onsuccess = () => {
          const r = o.result.transaction(t!).objectStore(t!).get(i!);
          r.onsuccess = () => {
            o.result.close();
            ok(r.result as Record<string, unknown> | undefined);
          };
          r.onerror = () => ko(r.error);
        };
        o.onerror = () => ko(o.error);
      }),
    [table, id],
  );
}

/** Records stored in the five module tables, counted in the page's base. */
function fichesStockees(page: Page): Promise<number> {
  return page.evaluate(
    () =>
      new Promise<number>((ok, ko) => {
        const o = indexedDB.open('talmek_com_talmek_flotix');
        o.onsuccess = () => {
          const tables = ['flotte_conducteurs', 'contrats_transport', 'versements_recettes', 'entretien_reparations', 'accidents_contributions'];
          const tx = o.result.transaction(tables);
          let n = 0;
          for (const t of tables) tx.objectStore(t).count().onsuccess = (e) => (n += (e.target as IDBRequest<number>).result);
          tx.oncomplete = () => {
            o.result.close();
            ok(n);
          };
          tx.onerror = () => ko(tx.error);
        };
        o.onerror = () => ko(o.error);
      }),
  );
}

async function installerSansExemples(page: Page, url: string): Promise<void> {
  await page.goto(url);
  await page.getByTestId('ecran-installation').waitFor();
  await page.getByTestId('champ-identifiant').fill('Chef');
  await page.getByTestId('champ-pin').fill(PIN);
  await page.getByTestId('champ-pays').selectOption('CG');
  await page.getByRole('button', { name: 'Configurer ma structure' }).click();
  await page.getByLabel('Nom de votre structure').fill('Taxi Plus Pointe-Noire');
  await page.getByTestId('bouton-creer-proprietaire').click();
  await page.getByTestId('ecran-accueil').waitFor();
}

const champ = (page: Page, cle: string) => page.getByTestId('formulaire-fiche').locator(`[id$="-${cle}"]`).first();

/** Opens the edit form of the only module-1 record matching `recherche`. */
async function ouvrirEdition(page: Page, recherche: string): Promise<void> {
  await page.getByTestId('nav-module1').click();
  await page.locator('[data-testid="ecran-module"][data-module="module1"][data-vue="liste"][data-etat="pret"]').waitFor();
  await page.getByTestId('recherche-module').fill(recherche);
  await expect.poll(() => page.getByTestId('ligne-fiche').count()).toBe(1);
  await page.getByTestId('bouton-modifier-ligne').click();
  await page.getByTestId('formulaire-fiche').waitFor();
}

async function editer(page: Page, recherche: string, cle: string, valeur: string): Promise<void> {
  await ouvrirEdition(page, recherche);
  await champ(page, cle).fill(valeur);
  await page.getByRole('button', { name: 'Mettre à jour' }).click();
  await expect.poll(() => page.getByTestId('message-module').textContent()).toBe('Modifications enregistrées.');
}

describe('encrypted backups', () => {
  let a: PageApplication;
  let page: Page;
  const requetes: string[] = [];

  beforeAll(async () => {
    a = await ouvrirPage(1280, 800);
    page = a.page;
    page.on('request', (r) => requetes.push(new URL(r.url()).pathname));
    await installerAvecExemples(page, serveur.url, PIN);
  }, 120_000);
  afterAll(async () => {
    await a?.fermer();
  });

  let fichierApplication = '';

  it('exports a backup in the worker; the independent script decrypts it', async () => {
    await outils(page);
    await page.getByTestId('btn-exporter-sauvegarde').click();
    await page.getByTestId('modal-sauvegarde').waitFor();
    expect(await page.getByRole('dialog', { name: 'Sauvegarde chiffrée AES-256-GCM' }).getByRole('heading').textContent()).toBe(
      'Exporter une sauvegarde chiffrée',
    );
    expect(await violationsGraves(page)).toEqual([]);
    await page.screenshot({ path: join(ARTEFACTS, 'sauvegarde-export-1280.png') });
    await page.getByTestId('input-phrase-sauvegarde').fill('court');
    await page.getByTestId('confirmer-sauvegarde').click();
    await page.getByText('La phrase secrète doit contenir au moins 6 caractères.').waitFor();
    await page.getByTestId('input-phrase-sauvegarde').fill(PHRASE);
    fichierApplication = await telecharger(page, () => page.getByTestId('confirmer-sauvegarde').click(), 'application');
    await expect
      .poll(() => page.getByTestId('message-donnees').textContent())
      .toMatch(/^Sauvegarde chiffrée AES-256-GCM créée\. Fichier « fxt-sauvegarde-\d{13}\.talmek\.json » téléchargé\./);
    expect(await page.getByTestId('modal-sauvegarde').count()).toBe(0);
    expect(requetes.some((r) => /\/assets\/octets\.worker-[\w-]+\.js$/.test(r))).toBe(true);

    const conteneur = JSON.parse(readFileSync(fichierApplication, 'utf8')) as Record<string, unknown>;
    expect(Object.keys(conteneur)).toEqual(['version', 'algorithme', 'kdf', 'iterations', 'sel', 'iv', 'donnees']);
    expect(conteneur).toMatchObject({ version: 1, algorithme: 'AES-256-GCM', kdf: 'PBKDF2-SHA-256', iterations: 600000 });
    const contenu = JSON.parse(python('dechiffrer', PHRASE, fichierApplication)) as Record<string, unknown[]>;
    expect(Object.keys(contenu)).toEqual([
      'application',
      'exporte_le',
      'structure',
      'flotte_conducteurs',
      'contrats_transport',
      'versements_recettes',
      'entretien_reparations',
      'accidents_contributions',
    ]);
    expect(contenu.application).toBe('com.talmek.flotix');
    expect((contenu.structure as unknown as { nomOrganisme: string }).nomOrganisme).toBe('Taxi Plus');
    expect(['flotte_conducteurs', 'contrats_transport', 'versements_recettes', 'entretien_reparations', 'accidents_contributions'].map((t) => contenu[t]!.length)).toEqual([4, 4, 5, 3, 3]);
  }, 120_000);

  it('after the examples are erased, a wrong pass phrase changes nothing and the right one restores them', async () => {
    await page.evaluate(
      () =>
        new Promise<void>((ok, ko) => {
          const o = indexedDB.open('talmek_com_talmek_flotix');
          o.onsuccess = () => {
            const tables = ['flotte_conducteurs', 'contrats_transport', 'versements_recettes', 'entretien_reparations', 'accidents_contributions'];
            const tx = o.result.transaction(tables, 'readwrite');
            for (const t of tables) tx.objectStore(t).clear();
            tx.oncomplete = () => {
              o.result.close();
              ok();
            };
            tx.onerror = () => ko(tx.error);
          };
        }),
    );
    await page.reload();
    await page.getByTestId('ecran-accueil').waitFor();
    await expect.poll(() => total(page)).toBe(0);

    await outils(page);
    await page.getByTestId('fichier-sauvegarde').setInputFiles(fichierApplication);
    await page.getByTestId('modal-sauvegarde').waitFor();
    expect(await page.getByRole('dialog', { name: 'Sauvegarde chiffrée AES-256-GCM' }).getByRole('heading').textContent()).toBe(
      'Restaurer une sauvegarde chiffrée',
    );
    await page.getByTestId('input-phrase-sauvegarde').fill('pas la bonne phrase');
    await page.getByTestId('confirmer-sauvegarde').click();
    await page.getByTestId('erreur-sauvegarde').getByText('Phrase secrète incorrecte ou fichier de sauvegarde invalide.').waitFor({ timeout: 60_000 });
    // The field, disabled while the phrase was checked, has the focus back to be typed again.
    await expect.poll(() => page.getByTestId('input-phrase-sauvegarde').evaluate((c) => c === document.activeElement)).toBe(true);
    expect(await fichesStockees(page)).toBe(0);
    expect(await lireFiche(page, 'flotte_conducteurs', 'ex-module1-1')).toBeUndefined();

    await page.getByTestId('input-phrase-sauvegarde').fill(PHRASE);
    await page.getByTestId('confirmer-sauvegarde').click();
    await expect.poll(() => page.getByTestId('message-donnees').textContent(), { timeout: 60_000 }).toBe('Sauvegarde restaurée : 5 module(s), 19 fiche(s).Fermer');
    await expect.poll(() => total(page)).toBe(19);
    expect(await lireFiche(page, 'flotte_conducteurs', 'ex-module1-1')).toMatchObject({ immatriculation: 'BZ-7730-CG', version_enregistrement: 1 });
  }, 120_000);

  it('a save over a record changed in another window opens the conflict dialog instead of overwriting', async () => {
    // This window opens the record (version 1); another window of the owner saves it first.
    await ouvrirEdition(page, 'PN-1904');
    const autre = await a.contexte.newPage();
    await autre.setViewportSize({ width: 1280, height: 800 });
    await autre.goto(serveur.url);
    await autre.getByTestId('ecran-connexion').waitFor();
    await autre.getByTestId('login-pin').fill(PIN);
    await autre.getByTestId('bouton-deverrouiller').click();
    await autre.getByTestId('ecran-accueil').waitFor();
    await editer(autre, 'PN-1904', 'marque_modele', 'Toyota Corolla (autre fenêtre)');
    const enregistree = await lireFiche(page, 'flotte_conducteurs', 'ex-module1-3');
    expect(enregistree).toMatchObject({ marque_modele: 'Toyota Corolla (autre fenêtre)', version_enregistrement: 2 });

    await champ(page, 'marque_modele').fill('Toyota Corolla (cette fenêtre)');
    await page.getByRole('button', { name: 'Mettre à jour' }).click();
    const dialogue = page.getByTestId('modal-conflits-sync');
    await dialogue.waitFor();
    expect(await page.getByTestId('message-module').textContent()).toBe('Conflit détecté : choisissez la version dans la fenêtre de résolution.');
    expect(await lireFiche(page, 'flotte_conducteurs', 'ex-module1-3')).toEqual(enregistree);
    expect(await page.getByTestId('badge-conflit').textContent()).toBe("Conflit d'enregistrement (fiche modifiée entre-temps)");
    expect(await dialogue.getByRole('columnheader').allTextContents()).toEqual(['Champ', 'Ma version locale (v1)', 'Version distante / Maître (v2)']);
    expect(await dialogue.locator('tr.ligne-differente th').allTextContents()).toEqual(['Marque et modèle']);
    // The form stays open under the dialog.
    expect(await page.getByTestId('formulaire-fiche').count()).toBe(1);
    await page.getByTestId('conflit-garder-local').click();
    await expect.poll(() => page.getByTestId('message-synchronisation').textContent()).toBe('Conflit résolu sur ex-module1 (version locale conservée).Fermer');
    expect(await lireFiche(page, 'flotte_conducteurs', 'ex-module1-3')).toMatchObject({ marque_modele: 'Toyota Corolla (cette fenêtre)', version_enregistrement: 3 });
    await page.locator('[data-testid="ecran-module"][data-vue="liste"]').waitFor();
    await autre.close();
  }, 120_000);

  it('restores a compact file written by the independent script', async () => {
    const contenu = {
      application: 'com.talmek.flotix',
      exporte_le: '2026-11-21T09:14:03.512Z',
      structure: { nomOrganisme: 'Moto Express Dolisie' },
      flotte_conducteurs: [{ id: 'script-1', immatriculation: 'DL-0001-CG', version_enregistrement: 2, est_exemple: false, est_formation: false }],
      contrats_transport: [],
    };
    const clair = join(fichiers.chemin, 'contenu.json');
    const fichier = join(fichiers.chemin, 'script.talmek.json');
    writeFileSync(clair, JSON.stringify(contenu));
    python('chiffrer', PHRASE, clair, fichier, '--version', '2');
    await outils(page);
    await page.getByTestId('fichier-sauvegarde').setInputFiles(fichier);
    await page.getByTestId('input-phrase-sauvegarde').fill(PHRASE);
    await page.getByTestId('confirmer-sauvegarde').click();
    await expect.poll(() => page.getByTestId('message-donnees').textContent(), { timeout: 60_000 }).toBe('Sauvegarde restaurée : 2 module(s), 1 fiche(s).Fermer');
    await expect.poll(() => total(page)).toBe(1 + 5 + 3 + 3);
    await page.getByRole('heading', { name: 'Tableau de bord — Moto Express Dolisie' }).waitFor();
    expect(await lireFiche(page, 'flotte_conducteurs', 'script-1')).toMatchObject({ immatriculation: 'DL-0001-CG', version_enregistrement: 2 });
  }, 120_000);
});

describe('synchronisation packages between two profiles', () => {
  let a: PageApplication;
  let b: PageApplication;

  beforeAll(async () => {
    a = await ouvrirPage(1280, 800);
    b = await ouvrirPage(1280, 800);
    await installerAvecExemples(a.page, serveur.url, PIN);
    await installerSansExemples(b.page, serveur.url);
  }, 120_000);
  afterAll(async () => {
    await a?.fermer();
    await b?.fermer();
  });

  const importer = async (page: Page, fichier: string) => {
    await outils(page);
    await page.getByTestId('fichier-paquet').setInputFiles(fichier);
    await expect.poll(() => page.getByTestId('message-donnees').textContent(), { timeout: 60_000 }).toMatch(/^Synchronisation : /);
    const texte = (await page.getByTestId('message-donnees').locator('span').textContent())!;
    // With conflicts the dialog covers the page: the message stays until they are settled.
    if ((await page.getByTestId('modal-conflits-sync').count()) === 0) await page.getByTestId('message-donnees').getByRole('button', { name: 'Fermer' }).click();
    return texte;
  };
  const exporter = async (page: Page, nom: string) => {
    await outils(page);
    const chemin = await telecharger(page, () => page.getByTestId('btn-exporter-paquet').click(), nom);
    await expect.poll(() => page.getByTestId('message-donnees').textContent()).toMatch(/^Paquet de synchronisation exporté \(incluant 0 suppression\(s\)\)\. Fichier « sync-fxt-\d{13}\.json » téléchargé\./);
    await page.getByTestId('message-donnees').getByRole('button', { name: 'Fermer' }).click();
    return chemin;
  };

  it('a package imported twice adds everything once', async () => {
    const p0 = await exporter(a.page, 'p0');
    expect(JSON.parse(readFileSync(p0, 'utf8'))).toMatchObject({ version_format: 1, tombstones: [] });
    expect(await importer(b.page, p0)).toBe('Synchronisation : 19 ajouté(s), 0 mis à jour, 0 supprimé(s), 0 conflit(s) à arbitrer.');
    await expect.poll(() => total(b.page)).toBe(19);
    expect(await importer(b.page, p0)).toBe('Synchronisation : 0 ajouté(s), 0 mis à jour, 0 supprimé(s), 0 conflit(s) à arbitrer.');
    expect(await total(b.page)).toBe(19);
  }, 120_000);

  it('records changed on both sides are settled one each way in the dialog, and the result travels back', async () => {
    await editer(a.page, 'BZ-7730', 'marque_modele', 'TVS Apache (A)');
    await editer(a.page, 'BZ-8104', 'marque_modele', 'Bajaj Boxer (A)');
    await editer(b.page, 'BZ-7730', 'marque_modele', 'TVS Apache (B)');
    await editer(b.page, 'BZ-8104', 'marque_modele', 'Bajaj Boxer (B)');
    await accueil(a.page);
    await accueil(b.page);
    const p1 = await exporter(a.page, 'p1');
    expect(await importer(b.page, p1)).toBe('Synchronisation : 0 ajouté(s), 0 mis à jour, 0 supprimé(s), 2 conflit(s) à arbitrer.');

    const dialogue = b.page.getByRole('dialog', { name: 'Résolution de conflit de synchronisation' });
    await dialogue.waitFor();
    expect(await dialogue.getByRole('heading').first().textContent()).toBe('Conflit de synchronisation (2 restants)');
    expect(await b.page.getByTestId('badge-conflit').textContent()).toBe('Conflit paquet local (.json)');
    expect(await dialogue.getByRole('columnheader').allTextContents()).toEqual(['Champ', 'Ma version locale (v2)', 'Version distante / Maître (v2)']);
    const differente = dialogue.locator('tr.ligne-differente');
    expect(await differente.locator('th').allTextContents()).toEqual(['Marque et modèle']);
    expect(await differente.locator('td').allTextContents()).toEqual(['TVS Apache (B)', 'TVS Apache (A)']);
    expect(await differente.locator('td').first().evaluate((td) => getComputedStyle(td).fontWeight)).toBe('700');
    expect(await violationsGraves(b.page)).toEqual([]);
    await b.page.screenshot({ path: join(ARTEFACTS, 'conflits-1280.png') });
    // On a phone-sized window the comparison scrolls inside the dialog; the page does not.
    await b.page.setViewportSize({ width: 360, height: 740 });
    await expect.poll(() => b.page.evaluate(() => document.documentElement.scrollWidth)).toBeLessThanOrEqual(360);
    expect(await violationsGraves(b.page)).toEqual([]);
    await b.page.screenshot({ path: join(ARTEFACTS, 'conflits-360.png') });

    await b.page.getByTestId('conflit-garder-local').click();
    await expect.poll(() => b.page.getByTestId('message-synchronisation').textContent()).toBe('Conflit résolu sur ex-module1 (version locale conservée).');
    await expect.poll(() => dialogue.getByRole('heading').first().textContent()).toBe('Conflit de synchronisation (1 restant)');
    await b.page.getByTestId('conflit-prendre-distant').click();
    await expect.poll(() => b.page.getByTestId('modal-conflits-sync').count()).toBe(0);
    expect(await b.page.getByTestId('message-synchronisation').textContent()).toBe('Conflit résolu sur ex-module1 (version distante appliquée).Fermer');
    expect(await lireFiche(b.page, 'flotte_conducteurs', 'ex-module1-1')).toMatchObject({ marque_modele: 'TVS Apache (B)', version_enregistrement: 3 });
    expect(await lireFiche(b.page, 'flotte_conducteurs', 'ex-module1-2')).toMatchObject({ marque_modele: 'Bajaj Boxer (A)', version_enregistrement: 3 });

    // Back on the first profile, the settled versions win without a conflict.
    const p2 = await exporter(b.page, 'p2');
    expect(await importer(a.page, p2)).toBe('Synchronisation : 0 ajouté(s), 2 mis à jour, 0 supprimé(s), 0 conflit(s) à arbitrer.');
    expect(await lireFiche(a.page, 'flotte_conducteurs', 'ex-module1-1')).toMatchObject({ marque_modele: 'TVS Apache (B)', version_enregistrement: 3 });
    expect(await a.page.getByTestId('modal-conflits-sync').count()).toBe(0);
  }, 180_000);
});
