/// <reference types="node" />
// The local store in real Chromium: schema, saves, grouped deletion, journal chain, aborts,
// and records that survive a page reload and a killed browser.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { BrowserContext, Page } from 'playwright-core';
import {
  construireAvecVite,
  dossierTemporaire,
  lancerChromium,
  lancerChromiumTuable,
  servirDossier,
  RACINE_DEPOT,
  type Serveur,
} from './outils';

let serveur: Serveur;
let profil: ReturnType<typeof dossierTemporaire>;
let contexte: BrowserContext;
let page: Page;

async function ouvrirHarnais(p: Page): Promise<void> {
  await p.goto(serveur.url);
  await p.evaluate(() => window.harnaisPret);
}

beforeAll(async () => {
  construireAvecVite('vite.harnais.config.ts');
  serveur = await servirDossier(`${RACINE_DEPOT}/build/harnais`);
  profil = dossierTemporaire();
  contexte = await lancerChromium(profil.chemin);
  page = await contexte.newPage();
  await ouvrirHarnais(page);
});

afterAll(async () => {
  await contexte?.close();
  await serveur?.fermer();
  profil?.supprimer();
});

describe('local store in Chromium', () => {
  it('creates the database talmek_com_talmek_flotix at version 2 with its tables and indexes', async () => {
    const base = await page.evaluate(() => window.harnais.decrireBase());
    expect(base.nom).toBe('talmek_com_talmek_flotix');
    expect(base.version).toBe(2);
    expect(Object.keys(base.tables).sort()).toEqual(
      [
        'accidents_contributions',
        'comptes',
        'contrats_transport',
        'entretien_reparations',
        'flotte_conducteurs',
        'formation',
        'journal',
        'meta',
        'parametres',
        'versements_recettes',
      ].sort(),
    );
    expect(base.tables.journal!.sort()).toEqual(['action', 'cible', 'horodatage', 'id']);
    expect(base.tables.flotte_conducteurs!.sort()).toEqual(
      ['categorie_vehicule', 'conducteur_nom', 'cree_le', 'date_expiration_assurance', 'est_exemple', 'est_formation', 'id', 'immatriculation'].sort(),
    );
  });

  it('saves, updates, recognises a replay and deletes in a group', async () => {
    const r = await page.evaluate(async () => {
      const h = window.harnais;
      const a = await h.enregistrerFiche('flotte_conducteurs', { immatriculation: 'BZV-101-AA' }, 'alice');
      const { op_uuid: _op, ...sansOp } = a;
      const a2 = await h.enregistrerFiche('flotte_conducteurs', { ...sansOp, kilometrage: 1200 }, 'alice');
      const rejoue = await h.enregistrerFiche('flotte_conducteurs', { ...a2, kilometrage: 9 }, 'alice');
      await h.enregistrerFiche('flotte_conducteurs', { id: 'b', immatriculation: 'B' }, 'alice');
      const nb = await h.supprimerFiches('flotte_conducteurs', [a.id, 'b', 'absent'], 'chef');
      return {
        a,
        a2,
        rejoue,
        nb,
        restantes: await h.lireTable('flotte_conducteurs'),
        tombstones: await h.lireTombstones(),
        journal: (await h.lireJournalRecent(10)).map((e) => `${e.action} ${e.details}`),
        verification: await h.verifierJournal(),
      };
    });
    expect(r.a.version_enregistrement).toBe(1);
    expect(r.a2).toMatchObject({ version_enregistrement: 2, cree_le: r.a.cree_le, kilometrage: 1200 });
    expect(r.rejoue).toEqual(r.a2);
    expect(r.nb).toBe(3);
    expect(r.restantes).toEqual([]);
    expect(r.tombstones.map((t) => t.id)).toEqual([r.a.id, 'b', 'absent']);
    expect(r.journal).toEqual(['SUPPRESSION_GROUPEE nb=3', 'CREATION version=1', 'MODIFICATION version=2', 'CREATION version=1']);
    expect(r.verification).toEqual({ intact: true, total: 4 });
  });

  it('chains simultaneous writes and finds a tampered entry', async () => {
    const r = await page.evaluate(async () => {
      const h = window.harnais;
      await Promise.all([
        ...Array.from({ length: 20 }, (_, i) => h.ajouterJournal('u', 'MAJ_PARAMETRES', 'structure', `n${i}`)),
        ...Array.from({ length: 20 }, (_, i) => h.enregistrerFiche('versements_recettes', { reference_versement: `V${i}` }, 'u')),
      ]);
      const intact = await h.verifierJournal();
      const entrees = (await h.lireJournalRecent(100)).reverse();
      const cible = entrees[10]!;
      await h.ecrireEnregistrements('journal', [{ ...cible, details: `${cible.details}!` }]);
      const falsifie = await h.verifierJournal();
      await h.ecrireEnregistrements('journal', [cible]);
      return { intact, falsifie, restaure: await h.verifierJournal(), croissants: entrees.every((e, i) => i === 0 || e.horodatage > entrees[i - 1]!.horodatage) };
    });
    expect(r.intact).toEqual({ intact: true, total: 44 });
    expect(r.falsifie).toEqual({ intact: false, total: 44, anomalieIndex: 10 });
    expect(r.restaure).toEqual({ intact: true, total: 44 });
    expect(r.croissants).toBe(true);
  });

  it('aborts the whole write when a request fails as it is issued', async () => {
    const r = await page.evaluate(async () => {
      const h = window.harnais;
      await h.remplacerTable('contrats_transport', [{ id: 'c1', numero_contrat: 'CTR-1' }]);
      let erreur = '';
      try {
        await h.remplacerTable('contrats_transport', [{ id: 'c2' }, { numero_contrat: 'sans id' }]);
      } catch (e) {
        erreur = (e as Error).message;
      }
      return { erreur, table: await h.lireTable('contrats_transport') };
    });
    expect(r.erreur).toMatch(/^Remplacement de la table contrats_transport impossible : /);
    expect(r.table).toEqual([{ id: 'c1', numero_contrat: 'CTR-1' }]);
  });

  it('generates the 19 examples, then none', async () => {
    const r = await page.evaluate(async () => [await window.harnais.genererExemples('proprietaire'), await window.harnais.genererExemples('proprietaire')]);
    expect(r).toEqual([19, 0]);
  });

  it('finds a saved record after the page is reloaded', async () => {
    const id = await page.evaluate(async () => (await window.harnais.enregistrerFiche('entretien_reparations', { reference_facture: 'FAC-7' }, 'u')).id);
    await page.reload();
    await page.evaluate(() => window.harnaisPret);
    const relue = await page.evaluate((i) => window.harnais.lireEnregistrement('entretien_reparations', i), id);
    expect(relue).toMatchObject({ id, reference_facture: 'FAC-7', version_enregistrement: 1 });
    expect(await page.evaluate(() => window.harnais.verifierJournal())).toMatchObject({ intact: true });
  });
});

describe('durability against a sudden stop', () => {
  it('keeps the record and its journal entry as soon as the save succeeded', async () => {
    const dossier = dossierTemporaire();
    try {
      const premier = await lancerChromiumTuable(dossier.chemin);
      const p1 = await premier.contexte.newPage();
      await ouvrirHarnais(p1);
      const fiche = await p1.evaluate(() =>
        window.harnais.enregistrerFiche('accidents_contributions', { reference_dossier: 'ACC-2026-01' }, 'chef'),
      );
      await premier.tuer();

      const second = await lancerChromiumTuable(dossier.chemin);
      try {
        const p2 = await second.contexte.newPage();
        await ouvrirHarnais(p2);
        const r = await p2.evaluate(async (id) => ({
          fiche: await window.harnais.lireEnregistrement('accidents_contributions', id),
          journal: await window.harnais.lireJournalRecent(5),
          verification: await window.harnais.verifierJournal(),
        }), fiche.id);
        expect(r.fiche).toEqual(fiche);
        expect(r.journal.map((e) => [e.action, e.cible])).toEqual([['CREATION', `accidents_contributions:${fiche.id}`]]);
        expect(r.verification).toEqual({ intact: true, total: 1 });
      } finally {
        await second.tuer();
      }
    } finally {
      dossier.supprimer();
    }
  });
});
