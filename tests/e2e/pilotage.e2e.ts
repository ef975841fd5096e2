/// <reference types="node" />
// Money screens in the built application with the examples and a fixed clock (Monday
// 30/11/2026): dashboard figures and alerts opening their records, a contract's lease-to-own
// progress, a vehicle's linked records, the payment and contract form proposals, the driver
// statement and profitability documents read back with poppler, "Versements du jour" saving five
// payments with their journal entries, and axe-core at 1280 and 360 px, light and dark.
import { execFileSync } from 'node:child_process';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Download, Page } from 'playwright-core';
import {
  construireApplication,
  dossierTemporaire,
  installerAvecExemples,
  ouvrirPage,
  servirDossier,
  violationsGraves,
  type PageApplication,
  type Serveur,
} from './outils';

const PIN = '582914';
let serveur: Serveur;
let sortie: ReturnType<typeof dossierTemporaire>;
let navigateur: PageApplication;
let page: Page;

beforeAll(async () => {
  sortie = dossierTemporaire('talmek-e2e-pilotage-dist-');
  construireApplication(sortie.chemin);
  serveur = await servirDossier(sortie.chemin);
  navigateur = await ouvrirPage(1280, 900);
  page = navigateur.page;
  await page.clock.setFixedTime(new Date(2026, 10, 30, 10, 0, 0));
  await installerAvecExemples(page, serveur.url, PIN);
}, 180_000);

afterAll(async () => {
  await navigateur?.fermer();
  await serveur?.fermer();
  sortie?.supprimer();
});

const id = (t: string) => page.getByTestId(t);
const espaces = (t: string | null) => (t ?? '').replace(/[\u00a0\u202f]/g, ' ').replace(/\s+/g, ' ').trim();
const accueil = async () => {
  await page.getByRole('button', { name: 'Accueil', exact: true }).first().click();
  await id('carte-alertes').and(page.locator('[data-etat="pret"]')).waitFor();
};

/** The text of a downloaded PDF as poppler reads it. */
async function textePdf(d: Download): Promise<string> {
  const chemin = await d.path();
  execFileSync('qpdf', ['--check', chemin], { stdio: 'ignore' });
  return espaces(execFileSync('pdftotext', ['-layout', chemin, '-'], { encoding: 'utf8' }));
}

async function remplirDate(champ: string, texte: string) {
  const el = page.locator('#' + champ);
  await el.fill('');
  await el.pressSequentially(texte.replace(/\//g, ''));
}

describe('money on the dashboard and in the records', () => {
  it('shows the month takings with Compte A and B apart, arrears and the twelve-week chart', async () => {
    await id('carte-finances').and(page.locator('[data-etat="pret"]')).waitFor();
    // Monday 30/11: nothing yet this week; November holds the five example payments.
    expect(espaces(await id('chiffre-semaine').textContent())).toContain('0 FCFA');
    expect(espaces(await id('chiffre-mois').textContent())).toBe('Encaissé ce mois583 500 FCFAA : 133 500 FCFA · B : 450 000 FCFA');
    expect(espaces(await id('chiffre-arrieres').textContent())).toContain('4 contrat(s) en retard');
    expect(await id('graphique-semaines').locator('rect.graphique-a').count()).toBe(2);
    expect(await id('graphique-semaines').locator('rect.graphique-b').count()).toBe(1);
  });

  it('lists the alerts and opens the ended contract from its alert, with its lease-to-own progress', async () => {
    const alertes = id('alerte');
    expect(await alertes.count()).toBe(5);
    const contrat = page.locator('[data-testid="alerte"][data-categorie="contrat"]');
    expect(espaces(await contrat.textContent())).toBe('ContratCTR-ACQ-2025-02Contrat terminé le 31/10/2026 (depuis 30 jours) mais toujours « Actif »');
    expect(await page.locator('[data-testid="alerte"][data-categorie="arrieres"]').count()).toBe(4);
    await contrat.click();
    await id('fiche-detail').waitFor();
    expect(await page.locator('.fiche-detail h2').first().textContent()).toBe('Fiche Contrat transport — CTR-ACQ-2025-02');
    await id('progression-acquisition').waitFor();
    expect(espaces(await id('texte-acquisition').textContent())).toMatch(
      /^450 000 FCFA versés sur 1 200 000 FCFA \(37,5 %\) · reste 750 000 FCFA · 9 échéance\(s\) payée\(s\) sur 24 · fin prévue au rythme actuel : \d{2}\/\d{2}\/\d{4}$/,
    );
    expect(await page.getByRole('progressbar').getAttribute('aria-valuenow')).toBe('37.5');
    // Dues stopped on 31/10/2026, capped at the 24 planned instalments of 50 000.
    expect(espaces(await id('solde-du').textContent())).toBe('Dû depuis le début1 200 000 FCFA');
    expect(espaces(await id('solde-net').textContent())).toBe('Arriérés750 000 FCFA');
  });

  it("lists a vehicle's contracts, payments and interventions, each opening its record", async () => {
    await id('nav-module1').click();
    await page.locator('[data-testid="ligne-fiche"]', { hasText: 'BZ-7730-CG' }).getByRole('button', { name: 'Ouvrir' }).click();
    await id('vehicule-versements').waitFor();
    const versements = id('vehicule-versements').getByTestId('lien-module3');
    expect(await versements.count()).toBe(2);
    // Newest first.
    expect(espaces(await versements.first().textContent())).toMatch(/^28\/11\/2026 VER-2026-002/);
    expect(await id('vehicule-contrats').getByTestId('lien-module2').count()).toBe(1);
    expect(await id('vehicule-interventions').getByTestId('lien-module4').count()).toBe(1);
    expect(espaces(await id('vehicule-verse-a').textContent())).toBe('Versé Compte A52 500 FCFA');
    await versements.first().click();
    await page.locator('[data-testid="ecran-module"][data-module="module3"] [data-testid="fiche-detail"]').waitFor();
    expect(await page.locator('.fiche-detail h2').first().textContent()).toBe('Fiche Versement / Recette — VER-2026-002');
  });

  it('fills a payment from its contract, proposes its status and points out a contradiction; a contract takes its driver from its vehicle', async () => {
    // The payment's sheet is open in its module: back to its list.
    await id('barre-vue').getByRole('button', { name: 'Fermer' }).click();
    await id('bouton-ajouter').click();
    await id('champ-numero_contrat').locator('input').fill('CTR-TX-2026-03');
    expect(await id('champ-immatriculation').locator('input').inputValue()).toBe('PN-1904-CG');
    expect(await id('champ-montant_attendu').locator('input').inputValue()).toMatch(/^21\s?000$/);
    await id('champ-montant_verse').locator('input').fill('15000');
    expect(await id('champ-statut').locator('select').inputValue()).toBe('Partiel / Arriéré');
    expect(await id('champ-type_operation').locator('select').inputValue()).toBe('Versement partiel');
    expect(await id('avertissements-formulaire').count()).toBe(0);
    await id('champ-statut').locator('select').selectOption('Soldé');
    expect(espaces(await id('avertissements-formulaire').textContent())).toBe(
      "Statut « Soldé » alors qu'il reste 6 000 FCFA à verser : choisissez « Partiel / Arriéré » ou corrigez les montants.",
    );
    // The user's own status stays when the amount changes again.
    await id('champ-montant_verse').locator('input').fill('16000');
    expect(await id('champ-statut').locator('select').inputValue()).toBe('Soldé');
    await page.getByRole('button', { name: 'Annuler' }).last().click();
    await page.getByRole('button', { name: 'Abandonner' }).click();

    await id('nav-module2').click();
    await id('bouton-ajouter').click();
    await id('champ-immatriculation').locator('input').fill('PN-1904-CG');
    expect(await id('champ-conducteur_nom').locator('input').inputValue()).toBe('Arsène Moukala');
    await page.getByRole('button', { name: 'Annuler' }).last().click();
    await page.getByRole('button', { name: 'Abandonner' }).click();
  });
});

describe('documents', () => {
  it('driver statement: screen and A4 document with its totals', async () => {
    await accueil();
    await id('bouton-releve').click();
    await id('ecran-releve').and(page.locator('[data-etat="pret"]')).waitFor();
    await id('choix-conducteur').selectOption('Jean-Claude Mabiala');
    await remplirDate('releve-du', '01/11/2026');
    await remplirDate('releve-au', '29/11/2026');
    // 39 Saturdays due from 07/02 to 31/10; four more in November; 52 500 paid.
    await expect.poll(async () => espaces(await id('releve-cloture').textContent()), { timeout: 20_000 }).toBe('1 345 000 FCFA d’arriérés');
    expect(espaces(await id('totaux-releve').textContent())).toBe(
      "Solde d'ouverture1 267 500 FCFA d’arriérésDû sur la période130 000 FCFAVersé Compte A52 500 FCFAVersé Compte B0 FCFASolde de clôture1 345 000 FCFA d’arriérés",
    );
    await id('bouton-releve-pdf').click();
    await id('visualiseur-a4-interne').waitFor();
    const [d] = await Promise.all([page.waitForEvent('download', { timeout: 60_000 }), id('apercu-telecharger-pdf').click()]);
    expect(d.suggestedFilename()).toBe('Releve-Jean-Claude-Mabiala-fxt-landscape.pdf');
    const texte = await textePdf(d);
    expect(texte).toContain('RELEVÉ DE COMPTE CONDUCTEUR — JEAN-CLAUDE MABIALA');
    expect(texte).toContain('Période du 01/11/2026 au 29/11/2026');
    expect(texte).toMatch(/TOTAL 1 contrat\(s\) 130 000 FCFA 52 500 FCFA 0 FCFA 1 345 000 FCFA/);
    await page.keyboard.press('Escape');
  });

  it('profitability per vehicle: screen and A4 document with its totals', async () => {
    await accueil();
    await id('bouton-rentabilite').click();
    await id('ecran-rentabilite').and(page.locator('[data-etat="pret"]')).waitFor();
    await remplirDate('rentabilite-du', '01/11/2026');
    await remplirDate('rentabilite-au', '29/11/2026');
    await expect.poll(async () => espaces(await id('totaux-rentabilite').textContent()), { timeout: 20_000 }).toBe(
      'TOTAL (4)133 500 FCFA450 000 FCFA90 000 FCFA125 000 FCFA-81 500 FCFA',
    );
    await id('bouton-rentabilite-pdf').click();
    await id('visualiseur-a4-interne').waitFor();
    const [d] = await Promise.all([page.waitForEvent('download', { timeout: 60_000 }), id('apercu-telecharger-pdf').click()]);
    expect(d.suggestedFilename()).toBe('Rentabilite-fxt-landscape.pdf');
    const texte = await textePdf(d);
    expect(texte).toContain('RENTABILITÉ PAR VÉHICULE');
    expect(texte).toMatch(/TOTAL \(4\) 133 500 FCFA 450 000 FCFA 90 000 FCFA 125 000 FCFA -81 500 FCFA/);
    expect(texte).toMatch(/BZ-4821-CG Bus 60 000 FCFA 0 FCFA 50 000 FCFA 0 FCFA 10 000 FCFA/);
    await page.keyboard.press('Escape');
  });
});

describe('Versements du jour', () => {
  it('refuses an empty entry and a row that is not an amount, then saves five payments through the store with one journal entry each', async () => {
    await accueil();
    await id('bouton-versements-jour').click();
    await id('ecran-versements-jour').and(page.locator('[data-etat="pret"]')).waitFor();
    const lignes = id('versements-jour-ligne');
    expect(await lignes.count()).toBe(4);
    expect(await lignes.evaluateAll((l) => l.map((x) => x.getAttribute('data-contrat')))).toEqual([
      'CTR-ACQ-2025-02',
      'CTR-BS-2026-04',
      'CTR-MT-2026-01',
      'CTR-TX-2026-03',
    ]);
    // Nothing typed, then one row that is not an amount: a message, and nothing is saved.
    await id('bouton-enregistrer-versements').click();
    await expect.poll(async () => await id('message-versements').textContent()).toBe('Saisissez au moins un montant versé.');
    await id('saisie-verse-0').fill('50000');
    await id('saisie-verse-1').fill('abc');
    await id('bouton-enregistrer-versements').click();
    await expect.poll(async () => await id('message-versements').textContent()).toBe('Corrigez les lignes signalées : rien n\u2019a été enregistré.');
    expect(await id('saisie-verse-1').getAttribute('aria-invalid')).toBe('true');
    expect(espaces(await lignes.nth(1).getByRole('alert').textContent())).toBe('Le montant versé doit être un nombre positif ou nul.');
    expect(await id('saisie-verse-0').inputValue()).toBe('50000');
    await id('saisie-verse-1').fill('60000');
    await id('saisie-verse-2').fill('30000');
    await id('mode-2').selectOption('Airtel Money');
    // The taxi's due follows its declared takings (70 % of 40 000).
    await page.getByLabel('Recette déclarée — CTR-TX-2026-03').fill('40000');
    expect(espaces(await lignes.nth(3).getByTestId('montant-du').textContent())).toBe('28 000 FCFA');
    await id('saisie-verse-3').fill('28000');
    expect(espaces(await id('total-saisi').textContent())).toBe('168 000 FCFA');
    await id('bouton-enregistrer-versements').click();
    await expect.poll(async () => await id('message-versements').textContent(), { timeout: 20_000 }).toBe('4 versement(s) enregistré(s).');
    // The next day, one more.
    await remplirDate('versements-date', '01/12/2026');
    await id('saisie-verse-2').fill('32500');
    await id('bouton-enregistrer-versements').click();
    await expect.poll(async () => await id('message-versements').textContent(), { timeout: 20_000 }).toBe('1 versement(s) enregistré(s).');

    await id('nav-module3').click();
    await page.locator('[data-testid="ecran-module"][data-etat="pret"]').waitFor();
    expect(espaces(await id('compte-module').textContent())).toMatch(/^10 éléments/);
    const moto = page.locator('[data-testid="ligne-fiche"]', { hasText: '30 000' });
    expect(await moto.count()).toBe(1);
    expect(espaces(await moto.textContent())).toContain('Partiel / Arriéré');

    await id('nav-journal').click();
    await id('table-journal').waitFor();
    // The table shows before its entries are read: wait for them.
    const creations = async () =>
      (
        await id('table-journal').locator('tbody tr').evaluateAll((l) =>
          l.map((tr) => [tr.children[2]!.textContent, tr.children[3]!.textContent ?? '']),
        )
      ).filter(([a, c]) => a === 'CREATION' && c!.startsWith('versements_recettes:')).length;
    await expect.poll(creations, { timeout: 20_000 }).toBe(5);
  });
});

describe('accessibility', () => {
  for (const [largeur, hauteur] of [
    [1280, 900],
    [360, 740],
  ] as const) {
    it(`finds nothing serious on the new screens at ${largeur} px, light and dark`, async () => {
      await page.setViewportSize({ width: largeur, height: hauteur });
      const allerAccueil = async () => {
        if (largeur < 640) {
          await id('bouton-menu-modules').click();
          await page.getByRole('button', { name: 'Tableau de bord' }).click();
        } else await page.getByRole('button', { name: 'Accueil', exact: true }).first().click();
      };
      const ouvrirEcran = async (bouton: string, ecran: string) => {
        await page.evaluate(() => window.scrollTo(0, 0));
        await allerAccueil();
        await id(bouton).click();
        await id(ecran).and(page.locator('[data-etat="pret"]')).waitFor();
      };
      const problemes: string[] = [];
      for (const theme of ['clair', 'sombre']) {
        await page.evaluate((t) => document.documentElement.setAttribute('data-theme', t), theme);
        await allerAccueil();
        await id('carte-alertes').and(page.locator('[data-etat="pret"]')).waitFor();
        problemes.push(...(await violationsGraves(page)).map((v) => `accueil ${theme}: ${v}`));
        for (const [bouton, ecran] of [
          ['bouton-versements-jour', 'ecran-versements-jour'],
          ['bouton-releve', 'ecran-releve'],
          ['bouton-rentabilite', 'ecran-rentabilite'],
        ]) {
          await ouvrirEcran(bouton!, ecran!);
          problemes.push(...(await violationsGraves(page)).map((v) => `${ecran} ${theme}: ${v}`));
          // Nothing wider than the window on a phone.
          const largeurPage = await page.evaluate(() => document.documentElement.scrollWidth);
          if (largeur < 640 && largeurPage > largeur) problemes.push(`${ecran} ${theme}: ${largeurPage} px de large`);
        }
      }
      await page.screenshot({ path: `artefacts/pilotage-${largeur}.png`, fullPage: true });
      expect(problemes).toEqual([]);
      if (largeur < 640) {
        // On a phone too, the chart fits and an alert opens its record.
        await allerAccueil();
        await id('carte-alertes').and(page.locator('[data-etat="pret"]')).waitFor();
        expect((await id('graphique-semaines').boundingBox())!.width).toBeLessThanOrEqual(largeur);
        await page.locator('[data-testid="alerte"][data-categorie="contrat"]').click();
        await id('fiche-detail').waitFor();
        expect(await page.locator('.fiche-detail h2').first().textContent()).toBe('Fiche Contrat transport — CTR-ACQ-2025-02');
      }
    });
  }
});
