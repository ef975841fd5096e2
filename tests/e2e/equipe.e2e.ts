/// <reference types="node" />
// The team server end to end: the main device's page (real store, real Chromium) drives the real
// host commands through the headless host; a collaborator logs in over HTTP with PBKDF2 hashes,
// sends an upsert and a delete, and the next pull stores them in the main device's store.
import { spawn, type ChildProcess } from 'node:child_process';
import { pbkdf2Sync, randomUUID } from 'node:crypto';
import { existsSync } from 'node:fs';
import { createInterface } from 'node:readline';
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { RACINE_DEPOT, construireAvecVite, dossierTemporaire, lancerChromium } from './outils';

// TALMEK_SANSFENETRE names another build of the headless host (default: the one scripts/build.sh makes).
const EXECUTABLE = process.env.TALMEK_SANSFENETRE ?? `${RACINE_DEPOT}/build/host/lan/talmek-sansfenetre`;
const SEL = '0f1e2d3c4b5a69788796a5b4c3d2e1f0';
const hacher = (secret: string) => pbkdf2Sync(secret, Buffer.from(SEL, 'hex'), 600_000, 32, 'sha256').toString('hex');

let hote: ChildProcess;
let contexte: BrowserContext;
let page: Page;
let port = 0;
const temporaires: { supprimer(): void }[] = [];

async function demarrerHote(donnees: string): Promise<{ pont: string; secret: string }> {
  if (!existsSync(EXECUTABLE)) throw new Error(`Hôte sans fenêtre absent : ${EXECUTABLE} (construire avec scripts/build.sh)`);
  hote = spawn(EXECUTABLE, ['--dossier-donnees', donnees, '--contenu', `${RACINE_DEPOT}/build/harnais`, '--fin-avec-entree'], {
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const lignes = createInterface({ input: hote.stdout! });
  const premiere = await new Promise<string>((ok, echec) => {
    lignes.once('line', ok);
    hote.once('exit', (code) => echec(new Error(`l'hôte s'est arrêté (${code})`)));
  });
  return JSON.parse(premiere);
}

async function http(methode: string, chemin: string, corps?: unknown, jeton?: string) {
  const r = await fetch(`http://127.0.0.1:${port}${chemin}`, {
    method: methode,
    headers: { ...(jeton ? { authorization: `Bearer ${jeton}` } : {}), ...(corps ? { 'content-type': 'application/json' } : {}) },
    body: corps === undefined ? undefined : JSON.stringify(corps),
  });
  return { statut: r.status, json: (await r.json()) as Record<string, any> };
}

beforeAll(async () => {
  construireAvecVite('vite.harnais.config.ts');
  const donnees = dossierTemporaire('talmek-e2e-equipe-');
  const profil = dossierTemporaire('talmek-e2e-profil-');
  temporaires.push(donnees, profil);
  const { pont, secret } = await demarrerHote(donnees.chemin);
  contexte = await lancerChromium(profil.chemin);
  // The bridge a test injects in place of the window's: commands posted to the headless host.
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
  await page.goto(`${pont}equipe.html`);
  await page.evaluate(() => window.harnaisEquipePret);
});

afterAll(async () => {
  await page?.evaluate(() => window.harnaisEquipe.invoquer('arreter_serveur_wifi')).catch(() => undefined);
  await contexte?.close();
  hote?.stdin?.end();
  hote?.kill('SIGTERM');
  for (const t of temporaires) t.supprimer();
});

describe('team server with the real host', () => {
  it("stores a collaborator's upsert and delete with journal entries under the collaborator's name, and republishes", async () => {
    const pin = hacher('482913');
    const mdp = hacher('motdepasse-initial');
    const { table, aSupprimer, statut } = await page.evaluate(
      async ({ sel, pin, mdp }) => {
        const h = window.harnaisEquipe;
        const table = h.tables[0]!;
        await h.ecrireEnregistrements('comptes', [
          { id: 'c-kofi', identifiant: 'kofi', nom_affiche: 'kofi', nom_complet: 'Kofi Mensah', role: 'gestionnaire', actif: true,
            sel_hex: sel, pin_hash_hex: pin, mot_de_passe_hash_hex: mdp, premier_acces: false, cree_le: new Date().toISOString() },
        ]);
        const aSupprimer = (await h.enregistrerFiche(table, { nom: 'À retirer' }, 'patron')).id;
        const statut = JSON.parse(String(await h.invoquer('demarrer_serveur_wifi', { port: 0, snapshotJson: await h.construireInstantane() })));
        h.demarrerTirageEquipe();
        return { table, aSupprimer, statut };
      },
      { sel: SEL, pin, mdp },
    );
    expect(statut.actif).toBe(true);
    port = statut.port;

    const sel = await http('GET', '/api/wifi/salt?identifiant=KOFI');
    expect(sel.json).toMatchObject({ ok: true, sel_hex: SEL, a_mot_de_passe: true, premier_acces: false });
    const connexion = await http('POST', '/api/wifi/login', {
      identifiant: 'kofi', pin_hash_hex: hacher('482913'), mot_de_passe_hash_hex: hacher('motdepasse-initial'), device_label: 'Navigateur collaborateur',
    });
    expect(connexion.statut).toBe(200);
    const jeton = connexion.json.token as string;

    const idNouveau = `e2e-${randomUUID()}`;
    const upsert = await http('POST', '/api/wifi/mutate', {
      op_uuid: randomUUID(), type: 'upsert', table, record: { id: idNouveau, nom: 'Créé sur le téléphone' }, cree_le: new Date().toISOString(),
    }, jeton);
    expect(upsert.json).toMatchObject({ ok: true, record: { id: idNouveau, version_enregistrement: 1 } });
    const suppression = await http('POST', '/api/wifi/mutate', { op_uuid: randomUUID(), type: 'delete', table, id: aSupprimer }, jeton);
    expect(suppression.json.ok).toBe(true);

    // Within the next pull (every 2 s) the main device's store holds both changes.
    await expect
      .poll(
        () => page.evaluate(async ({ table, idNouveau, aSupprimer }) => {
          const h = window.harnaisEquipe;
          return { cree: (await h.lireEnregistrement(table, idNouveau)) !== undefined, supprime: (await h.lireEnregistrement(table, aSupprimer)) === undefined };
        }, { table, idNouveau, aSupprimer }),
        { timeout: 15_000, interval: 250 },
      )
      .toEqual({ cree: true, supprime: true });
    const journal = await page.evaluate(async () => {
      const h = window.harnaisEquipe;
      return { entrees: await h.lireJournalRecent(20), verification: await h.verifierJournal() };
    });
    const lignes = journal.entrees.map((e) => [e.utilisateur, e.action, e.cible]);
    expect(lignes).toContainEqual(['kofi', 'CREATION', `${table}:${idNouveau}`]);
    expect(lignes).toContainEqual(['kofi', 'SUPPRESSION_GROUPEE', table]);
    expect(journal.verification.intact).toBe(true);

    // The snapshot the main device republished after storing them.
    await expect
      .poll(async () => {
        const s = (await http('GET', '/api/wifi/snapshot', undefined, jeton)).json;
        const ids = (s.tables[table] as { id: string }[]).map((r) => r.id);
        return { nouveau: ids.includes(idNouveau), ancien: ids.includes(aSupprimer), tombstone: s.tombstones.some((t: { id: string }) => t.id === aSupprimer) };
      }, { timeout: 10_000, interval: 250 })
      .toEqual({ nouveau: true, ancien: false, tombstone: true });
    const tire = await page.evaluate(() => window.harnaisEquipe.dernierTirage());
    expect(tire?.erreur).toBeUndefined();
    expect(tire?.sessions.map((s) => s.identifiant)).toEqual(['kofi']);
    await page.evaluate(() => window.harnaisEquipe.arreterTirageEquipe());
  });
});
