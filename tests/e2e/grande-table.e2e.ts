/// <reference types="node" />
// A large store in real Chromium: the module screen shows its first rows while the rest of the
// table is still being read, then exactly the whole list; the journal check of a long chain
// tells its progress up to 100 % and still finds a changed entry.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { BrowserContext, Page } from 'playwright-core';
import { construireAvecVite, dossierTemporaire, lancerChromium, servirDossier, RACINE_DEPOT, type Serveur } from './outils';

let serveur: Serveur;
let profil: ReturnType<typeof dossierTemporaire>;
let contexte: BrowserContext;
let page: Page;

beforeAll(async () => {
  construireAvecVite('vite.harnais.config.ts');
  serveur = await servirDossier(`${RACINE_DEPOT}/build/harnais`);
  profil = dossierTemporaire();
  contexte = await lancerChromium(profil.chemin);
  page = await contexte.newPage();
  await page.goto(`${serveur.url}module.html`);
  await page.evaluate(() => window.harnaisModulePret);
}, 120_000);

afterAll(async () => {
  await contexte?.close();
  await serveur?.fermer();
  profil?.supprimer();
});

describe('large tables in Chromium', () => {
  it('shows the first payments before the whole table is read, then the full list', async () => {
    const n = 30_000;
    await page.evaluate((k) => window.harnaisModule.remplir(k), n);
    await page.evaluate(() => window.harnaisModule.monter());
    await page.locator('[data-testid="ecran-module"][data-etat="pret"]').waitFor({ timeout: 120_000 });
    const premiere = await page.evaluate(() => window.harnaisModule.premiere());
    // When its first row appeared, the screen was still reading the rest of the table.
    expect(premiere).toMatchObject({ etat: 'partiel', compte: 'Chargement de toutes les fiches…' });
    expect(premiere!.lignes).toBeGreaterThan(0);
    const attendu = await page.evaluate((k) => window.harnaisModule.attendu(k), n);
    const final = await page.evaluate(() => window.harnaisModule.etat());
    expect(final).toEqual({ etat: 'pret', compte: `${n} éléments`, references: attendu.references });
    expect(attendu.compte).toBe(`${n} éléments`);
  }, 180_000);

  it('hands over the first records in the order of the index asked for, either direction', async () => {
    await page.evaluate((k) => window.harnaisModule.remplir(k), 3_000);
    for (const [index, sens] of [['cree_le', 'desc'], ['cree_le', 'asc'], ['id', 'desc'], ['montant_verse', 'desc'], ['reference_versement', 'asc']] as const) {
      const r = await page.evaluate(([i, s]) => window.harnaisModule.premiersParIndex(i, s, 120), [index, sens] as const);
      expect([index, sens, r.premiers]).toEqual([index, sens, r.attendus]);
      expect(r.premiers).toHaveLength(120);
      // This Chromium reads newest first in one request.
      expect(r.enUneRequete).toBe(true);
    }
  }, 180_000);

  it('checks a journal of 20,000 entries with its progress, and finds a changed one', async () => {
    const ids = await page.evaluate((k) => window.harnaisModule.chaineJournal(k), 20_000);
    const intacte = await page.evaluate(() => window.harnaisModule.verifierAvecProgression());
    expect(intacte.resultat).toEqual({ intact: true, total: 20_000 });
    expect(intacte.pourcents.length).toBeGreaterThan(5);
    expect(intacte.pourcents.every((p, i) => i === 0 || p >= intacte.pourcents[i - 1]!)).toBe(true);
    expect(intacte.pourcents.at(-1)).toBe(100);

    await page.evaluate((id) => window.harnaisModule.falsifier(id), ids[12_345]!);
    const falsifiee = await page.evaluate(() => window.harnaisModule.verifierAvecProgression());
    expect(falsifiee.resultat).toEqual({ intact: false, total: 20_000, anomalieIndex: 12_345 });
    expect(falsifiee.pourcents.at(-1)).toBe(100);
  }, 180_000);
});
