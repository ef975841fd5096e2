/// <reference types="node" />
// The module screen in the built application, in real Chromium: for each module, create a record
// through the form, find it without accents, edit it, delete it after confirmation, export the
// list as CSV and import it back; a reader's screen; accessibility and screenshots at 1280 and 360 px.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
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

const PIN = '739164';
const ARTEFACTS = join(RACINE_DEPOT, 'artefacts');
let serveur: Serveur;
let sortie: ReturnType<typeof dossierTemporaire>;

beforeAll(async () => {
  // A build of its own, so that an older shared dist/ is never tested by mistake.
  sortie = dossierTemporaire('talmek-e2e-module-dist-');
  construireApplication(sortie.chemin);
  serveur = await servirDossier(sortie.chemin);
  mkdirSync(ARTEFACTS, { recursive: true });
}, 120_000);
afterAll(async () => {
  await serveur?.fermer();
  sortie?.supprimer();
});

/** Required values typed into the form, per module: field key → text. */
const SAISIES: Record<string, Record<string, string>> = {
  module1: { immatriculation: 'TR-4410-CG', marque_modele: 'Toyota Hiace', conducteur_nom: 'Bénédicte Kéléko' },
  module2: { immatriculation: 'BZ-7730-CG', conducteur_nom: 'Bénédicte Kéléko' },
  module3: {
    numero_contrat: 'CTR-2026-0001',
    immatriculation: 'BZ-7730-CG',
    conducteur_nom: 'Bénédicte Kéléko',
    periode_concernee: 'Semaine 48',
    montant_verse: '32500',
  },
  module4: { immatriculation: 'BZ-7730-CG', prestataire: 'Garage Bénédicte Kéléko', cout_pieces: '15000', cout_main_oeuvre: '5000' },
  module5: {
    lieu: 'Poto-Poto',
    immatriculation: 'BZ-7730-CG',
    conducteur_nom: 'Bénédicte Kéléko',
    beneficiaire: 'Clinique Mère',
    montant_contribution_prevu: '25000',
    montant_verse_contribution: '0',
  },
};
const RECHERCHE = 'benedicte keleko';

const champ = (page: Page, cle: string) => page.getByTestId('formulaire-fiche').locator(`[id$="-${cle}"]`).first();
const message = (page: Page) => page.getByTestId('message-module');
const compte = async (page: Page) => Number((await page.getByTestId('compte-module').textContent())!.split(' ')[0]);

async function ouvrirModule(page: Page, id: string): Promise<void> {
  await page.getByTestId('nav-' + id).click();
  await page.locator(`[data-testid="ecran-module"][data-module="${id}"][data-vue="liste"][data-etat="pret"]`).waitFor();
}

describe('module screen at 1280 px', () => {
  let navigateur: PageApplication;
  let page: Page;

  beforeAll(async () => {
    navigateur = await ouvrirPage(1280, 800);
    page = navigateur.page;
    await installerAvecExemples(page, serveur.url, PIN);
  });
  afterAll(async () => {
    await navigateur?.fermer();
  });

  it.each(Object.keys(SAISIES))('%s: create, find, edit, delete, export and import', async (id) => {
    await ouvrirModule(page, id);
    const depart = await compte(page);

    // Create through the form.
    await page.getByTestId('bouton-ajouter').click();
    await page.getByTestId('formulaire-fiche').waitFor();
    for (const [cle, valeur] of Object.entries(SAISIES[id]!)) await champ(page, cle).fill(valeur);
    if (id === 'module1') {
      expect(await violationsGraves(page)).toEqual([]);
      await page.screenshot({ path: join(ARTEFACTS, 'module-formulaire-1280.png'), fullPage: true });
    }
    await page.getByTestId('formulaire-fiche').getByRole('button', { name: 'Enregistrer' }).click();
    await expect.poll(() => message(page).textContent()).toBe('Enregistrement créé avec succès.');
    expect(await compte(page)).toBe(depart + 1);

    // Find it by an accent-less search, then edit it.
    await page.getByTestId('recherche-module').fill(RECHERCHE);
    await expect.poll(() => page.getByTestId('ligne-fiche').count()).toBe(1);
    await page.getByTestId('bouton-modifier-ligne').click();
    await page.getByTestId('formulaire-fiche').waitFor();
    const [premiere] = Object.keys(SAISIES[id]!);
    await champ(page, premiere!).fill(SAISIES[id]![premiere!] + ' bis');
    await page.getByRole('button', { name: 'Mettre à jour' }).click();
    await expect.poll(() => message(page).textContent()).toBe('Modifications enregistrées.');

    // The sheet, then deletion after the in-app confirmation.
    await page.getByTestId('ligne-fiche').getByRole('button', { name: 'Ouvrir' }).click();
    await page.getByTestId('fiche-detail').waitFor();
    expect(await page.getByTestId('fiche-detail').textContent()).toContain(SAISIES[id]![premiere!] + ' bis');
    if (id === 'module1') {
      expect(await violationsGraves(page)).toEqual([]);
      await page.screenshot({ path: join(ARTEFACTS, 'module-fiche-1280.png'), fullPage: true });
      // The record summary opens a WhatsApp conversation in a new browsing context.
      await navigateur.contexte.route('https://wa.me/**', (r) => r.fulfill({ status: 200, contentType: 'text/plain', body: 'ok' }));
      const [fenetre] = await Promise.all([navigateur.contexte.waitForEvent('page'), page.getByTestId('fiche-detail').getByRole('button', { name: 'WhatsApp' }).click()]);
      const adresse = decodeURIComponent(fenetre.url());
      expect(adresse.startsWith('https://wa.me/')).toBe(true);
      expect(adresse).toContain('*Taxi Plus — Véhicule & conducteur*\n- ');
      await fenetre.close();
      await expect.poll(() => message(page).textContent()).toBe('WhatsApp ouvert avec le récapitulatif de la fiche.');
    }
    // The confirmation takes the focus on its safe answer, and Escape cancels it, giving the focus back.
    const supprimer = page.getByTestId('fiche-detail').getByRole('button', { name: 'Supprimer' });
    await supprimer.focus();
    await page.keyboard.press('Enter');
    const dialogue = page.getByTestId('dialogue-suppression');
    await expect.poll(() => page.evaluate(() => document.activeElement?.textContent)).toBe('Annuler');
    await page.keyboard.press('Escape');
    await expect.poll(() => dialogue.count()).toBe(0);
    await expect.poll(() => supprimer.evaluate((b) => b === document.activeElement)).toBe(true);
    await supprimer.click();
    expect(await dialogue.textContent()).toContain("Voulez-vous supprimer définitivement cette fiche");
    await dialogue.getByRole('button', { name: 'Confirmer la suppression' }).click();
    await expect.poll(() => message(page).textContent()).toBe('1 élément(s) supprimé(s) définitivement.');
    await page.locator('[data-testid="ecran-module"][data-vue="liste"]').waitFor();
    await page.getByTestId('aucun-resultat').getByRole('button', { name: 'Effacer les filtres' }).click();
    expect(await compte(page)).toBe(depart);
    if (id === 'module1') {
      expect(await violationsGraves(page)).toEqual([]);
      await page.screenshot({ path: join(ARTEFACTS, 'module-liste-1280.png'), fullPage: true });
    }

    // Export the displayed list (a download in a plain browser) and import it back.
    const [telechargement] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: 'CSV', exact: true }).click()]);
    expect(telechargement.suggestedFilename()).toMatch(new RegExp(`^${id}-\\d\\d-\\d\\d-\\d{4}\\.csv$`));
    const chemin = join(navigateur.profil, telechargement.suggestedFilename());
    await telechargement.saveAs(chemin);
    const texte = readFileSync(chemin, 'utf8');
    expect(texte.startsWith('\uFEFF')).toBe(true);
    expect(texte.endsWith('\r\n')).toBe(false);
    await expect.poll(() => message(page).textContent()).toMatch(new RegExp(`^${depart} ligne\\(s\\) CSV exportée\\(s\\)\\. Fichier « `));
    await page.getByTestId('fichier-csv').setInputFiles(chemin);
    await expect.poll(() => message(page).textContent()).toMatch(/ligne\(s\) importée\(s\) depuis le fichier CSV\.$/);
    const importees = Number((await message(page).textContent())!.split(' ')[0]);
    // Every record comes back, except those whose text holds a line break (split on import).
    expect(importees).toBeGreaterThanOrEqual(depart);
    expect(await compte(page)).toBe(depart + importees);
  });

  it('imports a Windows-1252 file written by Python; exported formulas are neutralised and read back unchanged', async () => {
    await ouvrirModule(page, 'module1');
    const depart = await compte(page);
    const entetes = ['Immatriculation', 'Marque et modèle', 'Conducteur actuellement affecté', 'Téléphone WhatsApp conducteur'];
    const lignes = [
      entetes,
      ['CS-1252-CG', 'Peugeot Expert', 'Aimée Ngoma-Loubaki', '+242 06 700 00 01'],
      ['CS-FORM-CG', '=HYPERLINK("http://x","clic")', '@SOMME(A1:A9)', '-2+3+cmd|calc'],
    ];
    const chemin = join(navigateur.profil, 'tableur.csv');
    const script = [
      'import csv, json, sys',
      "with open(sys.argv[1], 'w', encoding=sys.argv[3], newline='') as f:",
      "    csv.writer(f, delimiter=';').writerows(json.loads(sys.argv[2]))",
    ].join('\n');
    execFileSync('python3', ['-c', script, chemin, JSON.stringify(lignes), 'cp1252']);
    await page.getByTestId('fichier-csv').setInputFiles(chemin);
    await expect
      .poll(() => message(page).textContent())
      .toBe("2 ligne(s) importée(s) depuis le fichier CSV. Fichier lu en Windows-1252 (format « CSV (point-virgule) » des tableurs) : il n'était pas en UTF-8.");
    expect(await compte(page)).toBe(depart + 2);
    await page.getByTestId('recherche-module').fill('aimee ngoma');
    await expect.poll(() => page.getByTestId('ligne-fiche').count()).toBe(1);
    expect(await page.getByTestId('ligne-fiche').textContent()).toContain('Aimée Ngoma-Loubaki');

    // Export the formula record and read the file with Python's csv module.
    await page.getByTestId('recherche-module').fill('CS-FORM-CG');
    await expect.poll(() => page.getByTestId('ligne-fiche').count()).toBe(1);
    const [telechargement] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: 'CSV', exact: true }).click()]);
    const exporte = join(navigateur.profil, 'formules.csv');
    await telechargement.saveAs(exporte);
    const lecture = [
      'import csv, json, sys',
      "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:",
      "    lignes = list(csv.reader(f, delimiter=';'))",
      'entetes = lignes[0]',
      'print(json.dumps([dict(zip(entetes, l)) for l in lignes[1:]]))',
    ].join('\n');
    const [cellules] = JSON.parse(execFileSync('python3', ['-c', lecture, exporte], { encoding: 'utf8' })) as Record<string, string>[];
    expect(cellules!['Marque et modèle']).toBe('\'=HYPERLINK("http://x","clic")');
    expect(cellules!['Conducteur actuellement affecté']).toBe("'@SOMME(A1:A9)");
    expect(cellules!['Téléphone WhatsApp conducteur']).toBe("'-2+3+cmd|calc");

    // Imported back, the record holds the same texts.
    await page.getByTestId('fichier-csv').setInputFiles(exporte);
    await expect.poll(() => message(page).textContent()).toBe('1 ligne(s) importée(s) depuis le fichier CSV.');
    await expect.poll(() => page.getByTestId('ligne-fiche').count()).toBe(2);
    for (const ligne of await page.getByTestId('ligne-fiche').all()) {
      await ligne.getByRole('button', { name: 'Ouvrir' }).click();
      const fiche = await page.getByTestId('fiche-detail').textContent();
      for (const texte of ['=HYPERLINK("http://x","clic")', '@SOMME(A1:A9)', '-2+3+cmd|calc']) expect(fiche).toContain(texte);
      expect(fiche).not.toContain("'=");
      await page.getByTestId('barre-vue').getByRole('button', { name: 'Fermer' }).click();
    }
    await page.getByTestId('recherche-module').fill('');
  });

  it('a reader sees no creation, import, edit or delete control', async () => {
    // A reader account beside the owner, made current through the page's session marker.
    await page.evaluate(
      () =>
        new Promise<void>((ok, echec) => {
          const demande = indexedDB.open('talmek_com_talmek_flotix');
          demande.onerror = () => echec(demande.error);
          demande.onsuccess = () => {
            const db = demande.result;
            const tx = db.transaction('comptes', 'readwrite');
            const store = tx.objectStore('comptes');
            const tous = store.getAll();
            tous.onsuccess = () => {
              const proprietaire = (tous.result as Record<string, unknown>[])[0]!;
              store.put({ ...proprietaire, id: 'lecteur-e2e', identifiant: 'lecteur', nom_affiche: 'Lecteur', role: 'lecteur' });
            };
            tx.oncomplete = () => {
              db.close();
              sessionStorage.setItem('talmek-session-uid', 'lecteur-e2e');
              ok();
            };
            tx.onerror = () => echec(tx.error);
          };
        }),
    );
    await page.reload();
    await page.getByTestId('ecran-accueil').waitFor();
    await ouvrirModule(page, 'module1');
    expect(await page.getByTestId('compte-module').textContent()).toMatch(/ · Lecture seule$/);
    expect(await page.getByTestId('bouton-ajouter').count()).toBe(0);
    expect(await page.getByRole('button', { name: 'Importer CSV' }).count()).toBe(0);
    expect(await page.getByTestId('bouton-modifier-ligne').count()).toBe(0);
    await page.getByTestId('ligne-fiche').first().getByRole('checkbox').check();
    expect(await page.getByRole('button', { name: /^Supprimer/ }).count()).toBe(0);
    await page.getByTestId('ligne-fiche').first().getByRole('button', { name: 'Ouvrir' }).click();
    await page.getByTestId('fiche-detail').waitFor();
    expect(await page.getByTestId('fiche-detail').getByRole('button', { name: /^(Modifier|Supprimer)$/ }).count()).toBe(0);
  });
});

describe('module screen at 360 px', () => {
  let navigateur: PageApplication;
  let page: Page;

  beforeAll(async () => {
    navigateur = await ouvrirPage(360, 740);
    page = navigateur.page;
    await installerAvecExemples(page, serveur.url, PIN);
  });
  afterAll(async () => {
    await navigateur?.fermer();
  });

  it('narrow list, tools drawer, row actions, sheet and form', async () => {
    await page.getByTestId('barre-inferieure').getByRole('button', { name: 'Versements' }).click();
    await page.locator('[data-testid="ecran-module"][data-module="module3"]').waitFor();
    const entetes = await page.getByTestId('table-etroite').locator('thead th').allTextContents();
    expect(entetes.slice(1, 4)).toEqual(['Réf.', 'Versé', 'Statut']);
    expect(await page.getByTestId('pied-totaux').textContent()).toMatch(/^Total \(\d+\)/);
    expect(await page.evaluate(() => document.documentElement.scrollWidth)).toBeLessThanOrEqual(360);
    expect(await violationsGraves(page)).toEqual([]);
    await page.screenshot({ path: join(ARTEFACTS, 'module-liste-360.png'), fullPage: true });

    await page.getByTestId('bouton-outils').click();
    expect(await page.getByRole('button', { name: 'CSV', exact: true }).isVisible()).toBe(true);
    await page.getByTestId('bouton-outils').click();

    await page.getByTestId('ligne-fiche').first().getByRole('button', { name: 'Actions' }).click();
    await page.getByTestId('actions-ligne').getByRole('button', { name: 'Ouvrir la fiche détaillée' }).click();
    await page.getByTestId('fiche-detail').waitFor();
    expect(await violationsGraves(page)).toEqual([]);
    await page.screenshot({ path: join(ARTEFACTS, 'module-fiche-360.png'), fullPage: true });
    await page.getByTestId('barre-vue').getByRole('button', { name: 'Fermer' }).click();

    await page.getByTestId('bouton-ajouter').click();
    await page.getByTestId('formulaire-fiche').waitFor();
    expect(await violationsGraves(page)).toEqual([]);
    await page.screenshot({ path: join(ARTEFACTS, 'module-formulaire-360.png'), fullPage: true });
    // Back with nothing typed returns to the list.
    await page.getByTestId('barre-vue').getByRole('button', { name: 'Retour' }).click();
    await page.locator('[data-testid="ecran-module"][data-vue="liste"]').waitFor();
  });
});
