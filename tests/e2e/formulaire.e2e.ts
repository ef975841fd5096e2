/// <reference types="node" />
// The record form in real Chromium at 1280 and 360 px: a new contract filled by keyboard, with a
// pasted, a typed and a calendar-picked date, conditional percentage fields and live computed values.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { BrowserContext, Page } from 'playwright-core';
import { construireAvecVite, dossierTemporaire, lancerChromium, servirDossier, RACINE_DEPOT, type Serveur } from './outils';

let serveur: Serveur;
let profil: ReturnType<typeof dossierTemporaire>;
let contexte: BrowserContext;

beforeAll(async () => {
  construireAvecVite('vite.harnais.config.ts');
  serveur = await servirDossier(`${RACINE_DEPOT}/build/harnais`);
  profil = dossierTemporaire();
  contexte = await lancerChromium(profil.chemin);
  await contexte.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: serveur.url });
  mkdirSync(`${RACINE_DEPOT}/artefacts`, { recursive: true });
});

afterAll(async () => {
  await contexte?.close();
  await serveur?.fermer();
  profil?.supprimer();
});

/** Presses Tab until the control labelled `nom` has the focus (the form is reachable by keyboard). */
async function tabulerJusqua(page: Page, nom: string, arriere = false): Promise<void> {
  const cible = page.getByLabel(nom, { exact: true });
  const id = await cible.getAttribute('id');
  for (let i = 0; i < 60; i++) {
    if ((await page.evaluate(() => document.activeElement?.id)) === id) return;
    await page.keyboard.press(arriere ? 'Shift+Tab' : 'Tab');
  }
  throw new Error(`« ${nom} » injoignable au clavier`);
}

/** Serious and critical axe-core findings on the page as it is now. */
async function violationsGraves(page: Page): Promise<string[]> {
  if (!(await page.evaluate(() => 'axe' in window))) {
    await page.addScriptTag({ path: join(RACINE_DEPOT, 'node_modules/axe-core/axe.min.js') });
  }
  const violations = await page.evaluate(async () => {
    const axe = (window as unknown as { axe: { run(): Promise<{ violations: { id: string; impact: string; nodes: { target: string[] }[] }[] }> } }).axe;
    return (await axe.run()).violations;
  });
  return violations
    .filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
}

const valeur = (page: Page, nom: string) => page.getByLabel(nom, { exact: true }).inputValue();
const erreurDe = (page: Page, cle: string) => page.getByTestId('champ-' + cle).locator('.ff-erreur').textContent();

async function remplacer(page: Page, texte: string): Promise<void> {
  await page.keyboard.press('Control+A');
  await page.keyboard.press('Backspace');
  await page.keyboard.type(texte, { delay: 15 });
}

describe.each([
  [1280, 900],
  [360, 740],
])('formulaire de contrat à %i px', (largeur, hauteur) => {
  let page: Page;

  beforeAll(async () => {
    page = await contexte.newPage();
    await page.setViewportSize({ width: largeur, height: hauteur });
    await page.goto(serveur.url + 'formulaire.html?module=module2');
    await page.getByRole('heading', { name: 'Enregistrer — Contrat transport' }).waitFor();
  });

  afterAll(async () => {
    await page?.close();
  });

  it('refuses an incomplete form with the messages under the fields', async () => {
    await page.getByRole('button', { name: 'Enregistrer' }).press('Enter');
    expect(await erreurDe(page, 'immatriculation')).toBe('Le champ « Véhicule concerné » est obligatoire.');
    expect(await erreurDe(page, 'conducteur_nom')).toBe('Le champ « Conducteur / Bénéficiaire » est obligatoire.');
    expect(await page.getByTestId('resultat').textContent()).toBe('');
    // The first field in error has the focus.
    expect(await page.evaluate(() => document.activeElement?.id)).toBe(await page.getByLabel('Véhicule concerné').getAttribute('id'));
  });

  it('fills a new contract by keyboard and saves the computed values', async () => {
    await page.keyboard.press('Shift+Tab');
    await tabulerJusqua(page, 'Type de contrat', true);
    for (let i = 0; i < 3; i++) await page.keyboard.press('ArrowDown');
    expect(await valeur(page, 'Type de contrat')).toBe('Acquisition progressive Moto (Compte B)');

    await tabulerJusqua(page, 'Véhicule concerné');
    await page.keyboard.type('BZ-7730-CG');
    await tabulerJusqua(page, 'Conducteur / Bénéficiaire');
    await page.keyboard.type('Jean Mavoungou');

    // Date pasted as year-month-day.
    await tabulerJusqua(page, 'Date début');
    await page.evaluate(() => navigator.clipboard.writeText('2026-11-20'));
    await page.keyboard.press('Control+A');
    await page.keyboard.press('Control+V');
    expect(await valeur(page, 'Date début')).toBe('20/11/2026');

    // Date typed digit by digit, with the live check on the way.
    await tabulerJusqua(page, 'Date fin');
    await page.keyboard.type('32', { delay: 15 });
    expect(await erreurDe(page, 'date_fin')).toBe('Le jour doit être compris entre 01 et 31.');
    await remplacer(page, '19112027');
    expect(await valeur(page, 'Date fin')).toBe('19/11/2027');
    expect(await erreurDe(page, 'date_fin')).toBe('');

    // Date picked in the calendar, by keyboard: the day after the one typed.
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    const calendrier = page.getByRole('dialog', { name: 'Calendrier Date fin' });
    await calendrier.waitFor();
    expect(await calendrier.getByLabel('Mois').inputValue()).toBe('11');
    expect(await page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('19 novembre 2027');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('Enter');
    await calendrier.waitFor({ state: 'detached' });
    expect(await valeur(page, 'Date fin')).toBe('20/11/2027');

    // Reference payment in weekly mode: the daily average follows every keystroke.
    await tabulerJusqua(page, 'Versement réf. (FCFA)');
    await remplacer(page, '32503');
    expect(await valeur(page, 'Moyenne indicative / jour ouvré')).toBe('6501');
    await remplacer(page, '45 000');
    expect(await valeur(page, 'Versement réf. (FCFA)')).toBe('45000');
    expect(await valeur(page, 'Moyenne indicative / jour ouvré')).toBe('9000');

    // Percentage fields appear only in a percentage mode.
    expect(await page.getByLabel('% Propriétaire').count()).toBe(0);
    await tabulerJusqua(page, 'Modalité financière', true);
    expect(await valeur(page, 'Versement réf. (FCFA)').then((v) => v)).toBe('45 000');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    expect(await valeur(page, 'Modalité financière')).toBe('Pourcentage sur recette brute récapitulative');
    expect(await valeur(page, '% Propriétaire')).toBe('70');
    expect(await valeur(page, '% Chauffeur')).toBe('30');
    expect(await valeur(page, '% Contrôleur')).toBe('0');
    expect(await valeur(page, 'Moyenne indicative / jour ouvré')).toBe('45000');
    await page.keyboard.press('ArrowUp');
    expect(await page.getByLabel('% Propriétaire').count()).toBe(0);
    await page.keyboard.press('ArrowDown');

    await tabulerJusqua(page, '% Propriétaire');
    await remplacer(page, '60,5');
    await tabulerJusqua(page, '% Chauffeur');
    expect(await valeur(page, '% Propriétaire')).toBe('60,5');
    await remplacer(page, '39,5');

    // Acquisition plan: 100 000 + 24 × 45 000.
    await tabulerJusqua(page, 'Versement initial / Apport (FCFA)');
    await remplacer(page, '100000');
    expect(await valeur(page, 'Total planifié (FCFA)')).toBe('1 180 000 FCFA');

    await tabulerJusqua(page, 'Conditions particulières');
    await page.keyboard.type('Avenant n° 1 non rétroactif.');

    await page.screenshot({ path: `${RACINE_DEPOT}/artefacts/formulaire-contrat-${largeur}.png`, fullPage: true });

    await tabulerJusqua(page, 'Statut contractuel');
    for (let i = 0; i < 5 && (await page.evaluate(() => document.activeElement?.textContent)) !== 'Enregistrer'; i++) {
      await page.keyboard.press('Tab');
    }
    await page.keyboard.press('Enter');
    const texte = await page.getByTestId('resultat').textContent();
    const fiche = JSON.parse(texte!);
    expect(fiche).toMatchObject({
      type_contrat: 'Acquisition progressive Moto (Compte B)',
      immatriculation: 'BZ-7730-CG',
      conducteur_nom: 'Jean Mavoungou',
      date_debut: '20/11/2026',
      date_fin: '20/11/2027',
      mode_calcul: 'Pourcentage sur recette brute récapitulative',
      montant_versement_ref: 45000,
      moyenne_indicative_jour: 45000,
      part_proprietaire_pct: 60.5,
      part_chauffeur_pct: 39.5,
      part_controleur_pct: 0,
      apport_initial: 100000,
      nb_echeances_prevues: 24,
      total_plan_acquisition: 1180000,
      clauses_particulieres: 'Avenant n° 1 non rétroactif.',
      statut: 'Actif',
    });
    expect(fiche.numero_contrat).toMatch(/^CTR-\d{4}-\d{4}$/);
  });

  it('lays the fields out for the window width', async () => {
    const boite = async (cle: string) => (await page.getByTestId('champ-' + cle).boundingBox())!;
    const [c, b, a] = [await boite('contribution_cat_c'), await boite('contribution_cat_b'), await boite('contribution_cat_a')];
    const aide = page.getByTestId('champ-contribution_cat_c').locator('.ff-aide');
    const hauteurBoite = (await page.getByLabel('Cat. C (FCFA)').boundingBox())!.height;
    if (largeur === 1280) {
      // Row: nb_echeances 14 %, total 29 %, Cat. C 29 %, Cat. B 28 %; Cat. A starts the next row.
      expect(Math.abs(c.y - b.y)).toBeLessThan(1);
      expect(a.y).toBeGreaterThan(c.y);
      const ligne = (await page.getByTestId('formulaire-fiche').locator('.ff-grille').boundingBox())!.width;
      expect(Math.round((c.width / ligne) * 100)).toBe(29);
      expect(await aide.isVisible()).toBe(true);
      expect(hauteurBoite).toBe(44);
    } else {
      // The three contributions share one phone row, a third each; no hint lines.
      expect(Math.abs(c.y - b.y)).toBeLessThan(1);
      expect(Math.abs(c.y - a.y)).toBeLessThan(1);
      expect(Math.abs(c.width - a.width)).toBeLessThan(1);
      expect(c.width).toBeLessThan(largeur / 3 + 1);
      expect(await aide.isVisible()).toBe(false);
      expect(hauteurBoite).toBe(40);
      const [debut, fin] = [await boite('date_debut'), await boite('date_fin')];
      expect(Math.abs(debut.y - fin.y)).toBeLessThan(1);
      // Nothing of the form sticks out of the phone screen.
      const debordement = await page.evaluate(() => {
        const f = document.querySelector('[data-testid="formulaire-fiche"]')!;
        return { defilement: f.scrollWidth - f.clientWidth, droite: f.getBoundingClientRect().right };
      });
      expect(debordement.defilement).toBe(0);
      expect(debordement.droite).toBeLessThanOrEqual(largeur);
    }
  });

  it('names every control, the calendar and the quick-creation dialog for assistive technologies', async () => {
    expect(await violationsGraves(page)).toEqual([]);
    await page.getByRole('button', { name: 'Ouvrir le calendrier pour Date début' }).click();
    await page.getByRole('dialog', { name: 'Calendrier Date début' }).waitFor();
    expect(await violationsGraves(page)).toEqual([]);
    await page.keyboard.press('Escape');
    await page.getByRole('button', { name: 'Créer rapidement : Véhicule & conducteur' }).click();
    const dialogue = page.getByRole('dialog', { name: 'Création rapide — Véhicule & conducteur' });
    expect(await violationsGraves(page)).toEqual([]);
    await page.keyboard.press('Escape');
    await dialogue.waitFor({ state: 'detached' });
  });

  it('creates a vehicle on the spot and selects it', async () => {
    await page.getByRole('button', { name: 'Créer rapidement : Véhicule & conducteur' }).click();
    const dialogue = page.getByRole('dialog', { name: 'Création rapide — Véhicule & conducteur' });
    await dialogue.getByLabel('Immatriculation', { exact: true }).fill('BZ-5555-CG');
    await dialogue.getByLabel('Marque / Modèle').fill('Bajaj Boxer');
    await dialogue.getByLabel('Conducteur affecté').fill('Paul Nkounkou');
    await dialogue.getByRole('button', { name: 'Créer et sélectionner' }).click();
    await dialogue.waitFor({ state: 'detached' });
    expect(await valeur(page, 'Véhicule concerné')).toBe('BZ-5555-CG');
    expect(await page.getByTestId('message').textContent()).toBe('Véhicule & conducteur « BZ-5555-CG » créé et sélectionné.');
  });
});

describe('contract form between 640 and 767 px', () => {
  it('gives every field the whole width, and centres compact fields only on wide screens', async () => {
    const page = await contexte.newPage();
    try {
      await page.setViewportSize({ width: 700, height: 800 });
      await page.goto(serveur.url + 'formulaire.html?module=module2');
      const largeurs = await page.evaluate(() =>
        [...document.querySelectorAll('.ff-champ')].map((c) => Math.round(c.getBoundingClientRect().width)),
      );
      expect(new Set(largeurs).size).toBe(1);
      const alignement = () => page.getByLabel('Période préalable acquisition (mois)').evaluate((e) => getComputedStyle(e).textAlign);
      expect(await alignement()).not.toBe('center');
      await page.setViewportSize({ width: 1024, height: 800 });
      expect(await alignement()).toBe('center');
    } finally {
      await page.close();
    }
  });
});

describe('numeric boxes by keyboard and mouse', () => {
  let page: Page;
  const versement = 'Versement réf. (FCFA)';
  const moyenne = 'Moyenne indicative / jour ouvré';
  const selection = () => page.evaluate(() => {
    const el = document.activeElement as HTMLInputElement;
    return [el.selectionStart, el.selectionEnd];
  });

  beforeAll(async () => {
    page = await contexte.newPage();
    await page.setViewportSize({ width: 1280, height: 900 });
    await page.goto(serveur.url + 'formulaire.html?module=module2');
    await page.getByRole('heading', { name: 'Enregistrer — Contrat transport' }).waitFor();
  });

  afterAll(async () => {
    await page?.close();
  });

  it('replaces the amount when typing after Tab, Shift+Tab or select-all', async () => {
    expect(await valeur(page, versement)).toBe('32 500');
    await tabulerJusqua(page, versement);
    expect(await valeur(page, versement)).toBe('32500');
    expect(await selection()).toEqual([0, 5]);
    await page.keyboard.type('32503', { delay: 15 });
    expect(await valeur(page, versement)).toBe('32503');
    expect(await valeur(page, moyenne)).toBe('6501');
    await page.keyboard.press('Tab');
    expect(await valeur(page, versement)).toBe('32 503');

    await page.keyboard.press('Shift+Tab');
    await page.keyboard.type('40000', { delay: 15 });
    expect(await valeur(page, versement)).toBe('40000');
    expect(await valeur(page, moyenne)).toBe('8000');

    await page.keyboard.press('Control+A');
    await page.keyboard.type('45000', { delay: 15 });
    expect(await valeur(page, versement)).toBe('45000');
    expect(await valeur(page, moyenne)).toBe('9000');
    await page.keyboard.press('Tab');
    expect(await valeur(page, versement)).toBe('45 000');
  });

  it('puts the caret where the grouped amount was clicked', async () => {
    const boite = page.getByLabel(versement, { exact: true });
    await boite.focus();
    await page.keyboard.press('Control+A');
    await page.keyboard.type('45000');
    await page.keyboard.press('Tab');
    expect(await boite.inputValue()).toBe('45 000');
    // A quarter into the second "0" of "45 000": the caret goes before it, that is after "450" once
    // plain. Were the box rewritten before the caret is placed, the same point would fall past the
    // middle of a digit of the narrower "45000", one place further.
    const { x, y } = await boite.evaluate((el: HTMLInputElement) => {
      const style = getComputedStyle(el);
      // The text's width in the box's own font (digits may be tabular).
      const mesure = document.createElement('span');
      for (const p of ['font-family', 'font-size', 'font-weight', 'font-style', 'font-variant-numeric', 'letter-spacing']) {
        mesure.style.setProperty(p, style.getPropertyValue(p));
      }
      mesure.style.whiteSpace = 'pre';
      document.body.append(mesure);
      const largeur = (texte: string) => {
        mesure.textContent = texte;
        return mesure.getBoundingClientRect().width;
      };
      const [avant, apres] = [largeur('45 0'), largeur('45 00')];
      mesure.remove();
      const r = el.getBoundingClientRect();
      const debut = r.left + parseFloat(style.borderLeftWidth) + parseFloat(style.paddingLeft);
      return { x: debut + avant + (apres - avant) / 4, y: r.top + r.height / 2 };
    });
    await page.mouse.click(x, y);
    expect(await boite.inputValue()).toBe('45000');
    expect(await selection()).toEqual([3, 3]);
    await page.keyboard.type('9');
    expect(await boite.inputValue()).toBe('450900');
    await page.keyboard.press('Tab');
    expect(await boite.inputValue()).toBe('450 900');
  });
});
