/// <reference types="node" />
// Training in the built application, in real Chromium: a learner passes module 1 at 16/20, fails
// another at 12/20, retakes it and keeps the better mark, opens and saves the certificate; with all
// five modules passed the diploma card appears; a record made in training mode never shows in the
// real lists, indicators, documents or counts; the PDFs saved from the viewer are read back with
// poppler; axe-core at 1280 and 360 px, with and without the training banner.
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Download, Page } from 'playwright-core';
import { questionsModule } from '../../web/formation/questions';
import { MODULES, moduleParId } from '../../web/modules';
import {
  RACINE_DEPOT,
  construireApplication,
  dossierTemporaire,
  installerAvecExemples,
  ouvrirPage,
  servirDossier,
  violationsGraves,
  type PageApplication,
  type Serveur,
} from './outils';

const PIN = '739164';
const ARTEFACTS = join(RACINE_DEPOT, 'artefacts', 'formation');
const ESSAI = 'FORM-9999-CG';
let serveur: Serveur;
let sortie: ReturnType<typeof dossierTemporaire>;
let telechargements: ReturnType<typeof dossierTemporaire>;
let navigateur: PageApplication;
let page: Page;

beforeAll(async () => {
  sortie = dossierTemporaire('talmek-e2e-formation-dist-');
  telechargements = dossierTemporaire('talmek-e2e-formation-pdf-');
  construireApplication(sortie.chemin);
  serveur = await servirDossier(sortie.chemin);
  mkdirSync(ARTEFACTS, { recursive: true });
  navigateur = await ouvrirPage(1280, 900);
  page = navigateur.page;
  await installerAvecExemples(page, serveur.url, PIN);
}, 180_000);

afterAll(async () => {
  await navigateur?.fermer();
  await serveur?.fermer();
  sortie?.supprimer();
  telechargements?.supprimer();
});

const id = (t: string) => page.getByTestId(t);
const etat = (m: string) => id('etat-formation-' + m).textContent();
const attendreEtat = (m: string, e: string) => expect.poll(() => etat(m)).toBe(e);
const carte = (m: string) => id('carte-formation-' + m);

async function ouvrirFormation(): Promise<void> {
  await id('nav-formation').click();
  await page.locator('[data-testid="ecran-formation"][data-etat="pret"]').waitFor();
}

/** Answers the quiz of `moduleId` with `bonnes` right answers (the first questions), then submits. */
async function evaluer(moduleId: string, bonnes: number): Promise<string> {
  await id('evaluer-' + moduleId).click();
  const quiz = id('quiz-formation');
  await quiz.waitFor();
  for (const [i, q] of questionsModule(moduleParId(moduleId)!).entries()) {
    const k = i < bonnes ? q.bonneIndex : (q.bonneIndex + 1) % 3;
    await quiz.getByRole('group', { name: `Question ${i + 1}/5 — ${q.enonce}` }).getByRole('radio', { name: q.options[k], exact: true }).check();
  }
  await id('soumettre-quiz-formation').click();
  await expect.poll(() => quiz.count()).toBe(0);
  return (await id('info-formation').textContent()) ?? '';
}

/** Saves the viewer's PDF and returns the downloaded file's path and suggested name. */
async function enregistrerPdf(): Promise<{ chemin: string; nom: string }> {
  const [d]: [Download, unknown] = await Promise.all([page.waitForEvent('download', { timeout: 60_000 }), id('apercu-telecharger-pdf').click()]);
  const chemin = join(telechargements.chemin, d.suggestedFilename());
  await d.saveAs(chemin);
  return { chemin, nom: d.suggestedFilename() };
}

const texteSimple = (chemin: string) => execFileSync('pdftotext', [chemin, '-'], { encoding: 'utf8' }).replace(/\s+/g, ' ');
const outil = (nom: string, ...args: string[]) => execFileSync(nom, args, { encoding: 'utf8' });

/** One A4 portrait page with every font embedded, as poppler reads it. */
function verifierA4Portrait(chemin: string): void {
  const info = outil('pdfinfo', chemin);
  expect(info).toContain('Page size:       595.28 x 841.89 pts (A4)');
  expect(info).toMatch(/Pages:\s+1\n/);
  const polices = outil('pdffonts', chemin).split('\n').slice(2).filter((l) => l.trim());
  expect(polices.length).toBeGreaterThan(0);
  for (const l of polices) expect(l).toMatch(/\byes\s+(yes|no)\s+(yes|no)\s+\d+\s+\d+\s*$/);
}

/** Sizes of the pictures drawn on the page (transparency masks left aside). */
const images = (chemin: string) =>
  outil('pdfimages', '-list', chemin)
    .split('\n')
    .slice(2)
    .map((l) => l.trim().split(/\s+/))
    .filter((c) => c[2] === 'image')
    .map((c) => `${c[3]}x${c[4]}`)
    .sort();
const IMAGES_EDITEUR = ['292x147', '440x442', '460x356'];

describe('training', () => {
  it('passes module 1 at 16/20, fails module 3 at 12/20, retakes it and keeps the better mark; certificate', async () => {
    await ouvrirFormation();
    expect(await id('progression-formation').textContent()).toBe(
      'Apprenant : Chef · Progression : 0 module(s) réussi(s) sur 5 (seuil de réussite : 14/20).',
    );
    expect(await violationsGraves(page)).toEqual([]);

    expect(await evaluer('module1', 4)).toContain('Évaluation réussie pour « Flotte, conducteurs et conformité » : 16/20 (4/5 bonnes réponses).');
    await attendreEtat('module1', 'Réussi');
    expect(await carte('module1').textContent()).toContain('Note : 16/20');

    expect(await evaluer('module3', 3)).toBe(
      'Note obtenue : 12/20 (3/5). Le seuil requis est de 14/20 — relisez le sujet ou le guide et réessayez.Fermer',
    );
    await attendreEtat('module3', 'À reprendre');
    expect(await id('certificat-module3').count()).toBe(0);
    await evaluer('module3', 4);
    await attendreEtat('module3', 'Réussi');
    expect(await evaluer('module3', 2)).toMatch(/^Note obtenue : 8\/20/);
    await attendreEtat('module3', 'Réussi');
    expect(await carte('module3').textContent()).toContain('Note : 16/20');

    // The quiz form at 1280 px, and the certificate of module 1.
    await id('evaluer-module2').click();
    expect(await violationsGraves(page)).toEqual([]);
    await page.screenshot({ path: join(ARTEFACTS, 'ecran-formation-quiz-1280.png'), fullPage: true });
    await page.getByRole('button', { name: 'Annuler' }).click();

    await id('certificat-module1').click();
    await id('visualiseur-a4-interne').waitFor();
    expect(await id('visualiseur-a4-interne').getAttribute('aria-label')).toBe('Visualiseur PDF A4 : CERTIFICAT OFFICIEL DE RÉUSSITE DE MODULE');
    expect(await id('corps-titre-officiel').textContent()).toContain('TALMEK certifie que Chef a réussi le module « Flotte, conducteurs et conformité » de TALMEK Flotix avec la note vérifiée de 16/20.');
    expect(await violationsGraves(page)).toEqual([]);
    await page.screenshot({ path: join(ARTEFACTS, 'visualiseur-certificat-1280.png') });
    const { chemin, nom } = await enregistrerPdf();
    expect(nom).toMatch(/^Certificat-TALMEK-CERT-FXT-MODULE1-\d{4}\.pdf$/);
    const texte = texteSimple(chemin);
    expect(texte).toContain('CERTIFICAT OFFICIEL DE RÉUSSITE DE MODULE');
    expect(texte).toContain('Note 16/20');
    expect(texte).toContain('Réf. : ' + nom.slice('Certificat-TALMEK-'.length, -4));
    verifierA4Portrait(chemin);
    expect(images(chemin)).toEqual(IMAGES_EDITEUR);
    execFileSync('pdftoppm', ['-png', '-r', '60', '-singlefile', chemin, join(ARTEFACTS, 'e2e-certificat-module1')]);
    await expect.poll(() => id('visualiseur-a4-interne').getByRole('status').textContent()).toBe(`Fichier « ${nom} » téléchargé.`);
    await page.keyboard.press('Escape');
    await expect.poll(() => id('visualiseur-a4-interne').count()).toBe(0);

    // The answer key, saved under its file name.
    await id('corrige-pdf-module3').click();
    expect(await id('visualiseur-a4-interne').getAttribute('aria-label')).toContain("Corrigé officiel d'évaluation — ");
    const corrige = await enregistrerPdf();
    expect(corrige.nom).toBe('corrige-module3-fxt.pdf');
    const texteCorrige = texteSimple(corrige.chemin);
    expect(texteCorrige).toContain('Note validée : 16/20');
    expect(texteCorrige).toContain('[X] ');
    await page.keyboard.press('Escape');
    await expect.poll(() => id('visualiseur-a4-interne').count()).toBe(0);

    // The paper of a module not yet evaluated: empty boxes, no answers.
    await id('sujet-pdf-module2').click();
    expect(await id('visualiseur-a4-interne').getAttribute('aria-label')).toContain("Sujet d'évaluation officielle — ");
    const sujet = await enregistrerPdf();
    expect(sujet.nom).toBe('sujet-module2-fxt.pdf');
    verifierA4Portrait(sujet.chemin);
    const texteSujet = texteSimple(sujet.chemin);
    expect(texteSujet).toContain('Consignes de l\'évaluation (/20)');
    expect(texteSujet).toContain('Question 5/5');
    expect(texteSujet).not.toContain('[X]');
    expect(texteSujet).not.toContain('Bonne réponse');
    await page.keyboard.press('Escape');
  });

  it('a record made in training mode stays out of real lists, indicators, documents and counts', async () => {
    await id('barre-laterale').getByRole('button', { name: 'Accueil' }).click();
    await id('chiffre-total').getByText('19').waitFor();
    await page.getByTestId('nav-module1').click();
    await page.locator('[data-testid="ecran-module"][data-module="module1"][data-etat="pret"]').waitFor();
    const compteReel = await id('compte-module').textContent();
    const indicateursReels = await id('indicateurs').textContent();

    await ouvrirFormation();
    await carte('module1').getByRole('button', { name: "S'entraîner en mode formation" }).click();
    await id('bandeau-formation').waitFor();
    await page.locator('[data-testid="ecran-module"][data-module="module1"][data-etat="pret"]').waitFor();
    expect(await id('bandeau-formation').textContent()).toContain('Mode formation — Données fictives isolées');
    expect(await page.getByTestId('ligne-fiche').count()).toBe(0);
    expect(await violationsGraves(page)).toEqual([]);
    await id('bouton-ajouter').click();
    const champ = (cle: string) => id('formulaire-fiche').locator(`[id$="-${cle}"]`).first();
    await champ('immatriculation').fill(ESSAI);
    await champ('marque_modele').fill('Essai Formation');
    await champ('conducteur_nom').fill('Apprenant Essai');
    await id('formulaire-fiche').getByRole('button', { name: 'Enregistrer' }).click();
    await expect.poll(() => id('message-module').textContent()).toBe('Enregistrement créé avec succès.');
    await expect.poll(() => page.getByTestId('ligne-fiche').count()).toBe(1);

    // The training screen counts it.
    await ouvrirFormation();
    expect(await carte('module1').textContent()).toContain("Fiches d'entraînement créées : 1");

    // Back to real work: list, indicators, count, documents and dashboard as before.
    await page.getByRole('button', { name: 'Revenir au mode opérationnel' }).click();
    await expect.poll(() => id('bandeau-formation').count()).toBe(0);
    await page.getByTestId('nav-module1').click();
    await page.locator('[data-testid="ecran-module"][data-module="module1"][data-etat="pret"]').waitFor();
    expect(await id('compte-module').textContent()).toBe(compteReel);
    expect(await id('indicateurs').textContent()).toBe(indicateursReels);
    await id('recherche-module').fill(ESSAI);
    await expect.poll(() => page.getByTestId('ligne-fiche').count()).toBe(0);
    await id('recherche-module').fill('');
    await id('apercu-module1').click();
    await id('visualiseur-a4-interne').waitFor();
    expect(await id('apercu-feuille-a4').textContent()).not.toContain(ESSAI);
    const etat = await enregistrerPdf();
    expect(texteSimple(etat.chemin)).not.toContain(ESSAI);
    await page.keyboard.press('Escape');

    await id('barre-laterale').getByRole('button', { name: 'Accueil' }).click();
    await id('chiffre-total').getByText('19').waitFor();
    await id('bouton-rapport-synthese').click();
    await id('visualiseur-a4-interne').waitFor();
    expect(await id('apercu-feuille-a4').textContent()).toContain('19 dossier(s)');
    await page.keyboard.press('Escape');
  });

  it('with all five modules passed the diploma card appears and opens the diploma', async () => {
    await ouvrirFormation();
    expect(await id('carte-diplome').count()).toBe(0);
    for (const m of ['module2', 'module4']) await evaluer(m, 5);
    expect(await id('carte-diplome').count()).toBe(0);
    await evaluer('module5', 4);
    await id('carte-diplome').waitFor();
    expect(await id('progression-formation').textContent()).toContain('Progression : 5 module(s) réussi(s) sur 5');
    expect(await id('carte-diplome').textContent()).toContain('Tous les 5 modules ont atteint le seuil de 14/20.');
    expect(await violationsGraves(page)).toEqual([]);
    await page.screenshot({ path: join(ARTEFACTS, 'ecran-formation-diplome-1280.png'), fullPage: true });

    await id('ouvrir-diplome-officiel').click();
    await id('visualiseur-a4-interne').waitFor();
    expect(await id('visualiseur-a4-interne').getAttribute('aria-label')).toBe('Visualiseur PDF A4 : DIPLÔME OFFICIEL TALMEK DE FIN DE FORMATION');

    // Print: the certificate print page goes to the hidden frame (its print call is recorded).
    await page.evaluate(() => {
      const w = window as unknown as { __impressions: string[] };
      w.__impressions = [];
      new MutationObserver((mutations) => {
        for (const mu of mutations)
          for (const n of mu.addedNodes)
            if (n instanceof HTMLIFrameElement && n.contentWindow) {
              const f = n;
              f.contentWindow!.print = () => {
                const d = f.contentDocument!;
                w.__impressions.push(`${d.title}|${d.querySelector('.apprenant')?.textContent}|${d.querySelectorAll('.sign img').length}`);
              };
            }
      }).observe(document.body, { childList: true });
    });
    await id('apercu-imprimer').click();
    await expect.poll(() => page.evaluate(() => (window as unknown as { __impressions: string[] }).__impressions)).toEqual([
      'DIPLÔME OFFICIEL TALMEK DE FIN DE FORMATION|Chef|2',
    ]);
    await expect.poll(() => id('visualiseur-a4-interne').getByRole('status').textContent()).toBe("Aperçu d'impression A4 envoyé vers l'imprimante.");
    const { chemin, nom } = await enregistrerPdf();
    expect(nom).toMatch(/^Diplome-TALMEK-DIPL-FXT-\d{4}\.pdf$/);
    expect(texteSimple(chemin)).toContain('Intégralité des 5 modules métier');
    verifierA4Portrait(chemin);
    expect(images(chemin)).toEqual(IMAGES_EDITEUR);
    execFileSync('pdftoppm', ['-png', '-r', '60', '-singlefile', chemin, join(ARTEFACTS, 'e2e-diplome')]);
    await page.keyboard.press('Escape');
    expect(MODULES).toHaveLength(5);
  });

  it('nothing serious for axe-core at 360 px, quiz open', async () => {
    await page.setViewportSize({ width: 360, height: 740 });
    try {
      await page.getByTestId('bouton-menu-modules').or(page.getByTestId('bouton-plus')).first().click();
      await page.getByRole('button', { name: 'Formation', exact: true }).click();
      await id('ecran-formation').waitFor();
      expect(await violationsGraves(page)).toEqual([]);
      await id('evaluer-module1').click();
      await id('quiz-formation').waitFor();
      expect(await violationsGraves(page)).toEqual([]);
      // Nothing wider than the window.
      expect(await page.evaluate(() => document.documentElement.scrollWidth)).toBeLessThanOrEqual(360);
      await page.screenshot({ path: join(ARTEFACTS, 'ecran-formation-quiz-360.png'), fullPage: true });
      // Submitted by keyboard unanswered: the message comes and the focus stays on the button.
      await id('soumettre-quiz-formation').focus();
      await page.keyboard.press('Enter');
      await expect.poll(() => id('info-formation').textContent()).toContain("Répondez à l'ensemble des 5 questions");
      expect(await id('soumettre-quiz-formation').evaluate((b) => b === document.activeElement)).toBe(true);
      await page.getByRole('button', { name: 'Annuler' }).click();

      // Training mode at 360 px: the banner and its way back stay reachable.
      await carte('module2').getByRole('button', { name: "S'entraîner en mode formation" }).click();
      await id('bandeau-formation').waitFor();
      await page.locator('[data-testid="ecran-module"][data-module="module2"][data-etat="pret"]').waitFor();
      expect(await violationsGraves(page)).toEqual([]);
      expect(await page.evaluate(() => document.documentElement.scrollWidth)).toBeLessThanOrEqual(360);
      await page.screenshot({ path: join(ARTEFACTS, 'mode-formation-360.png') });
      await page.getByRole('button', { name: 'Revenir au mode opérationnel' }).click();
      await expect.poll(() => id('bandeau-formation').count()).toBe(0);
    } finally {
      await page.setViewportSize({ width: 1280, height: 900 });
    }
  });
});
