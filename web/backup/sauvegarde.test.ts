import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MODULES } from '../modules';
import type { Magasin } from '../store/base';
import { magasinEssai } from '../store/magasin.fixtures';
import { enregistrerFiche, genererExemples, lireTombstones, supprimerFiches } from '../store/fiches';
import { lireJournalRecent } from '../store/journal';
import { ecrireEnregistrements, ecrireStructure, lireParametre, lireTable } from '../store/tables';
import type { ResultatEnregistrement } from '../bridge/fichiers';
import {
  MESSAGE_PHRASE_COURTE,
  MESSAGE_RESTAURATION_INVALIDE,
  SEUIL_VERSION_1,
  construireSauvegarde,
  exporterSauvegarde,
  nomFichierSauvegarde,
  restaurerSauvegarde,
  versionPour,
} from './sauvegarde';

const TABLES = MODULES.map((m) => m.table);
const PHRASE = 'phrase secrète';
let m: Magasin;

beforeEach(async () => {
  m = await magasinEssai({ modules: MODULES });
});
afterEach(() => {
  vi.restoreAllMocks();
});

async function etat() {
  const r: Record<string, unknown> = {};
  for (const t of [...TABLES, 'comptes', 'journal', 'meta', 'parametres']) r[t] = await lireTable(t);
  return r;
}

async function preparer() {
  await genererExemples('chef');
  await enregistrerFiche('flotte_conducteurs', { id: 'reel', immatriculation: 'BZV-001' }, 'chef');
  await enregistrerFiche('versements_recettes', { id: 'form', montant_verse: 1 }, 'chef', true);
  await supprimerFiches('accidents_contributions', ['ex-module5-1'], 'chef');
  await ecrireStructure({ nomOrganisme: 'Taxi Plus' });
  await ecrireEnregistrements('comptes', [{ id: 'p', identifiant: 'chef', role: 'proprietaire', actif: true }]);
}

/** A container written by hand with WebCrypto and JSON.stringify, as another writer would. */
async function fabriquer(clair: unknown, phrase: string, iterations: number | undefined, avecIterations = true): Promise<string> {
  const sel = crypto.getRandomValues(new Uint8Array(16));
  const iv = crypto.getRandomValues(new Uint8Array(12));
  const base = await crypto.subtle.importKey('raw', new TextEncoder().encode(phrase), 'PBKDF2', false, ['deriveKey']);
  const cle = await crypto.subtle.deriveKey({ name: 'PBKDF2', hash: 'SHA-256', salt: sel, iterations: iterations ?? 600000 }, base, { name: 'AES-GCM', length: 256 }, false, ['encrypt']);
  const donnees = new Uint8Array(await crypto.subtle.encrypt({ name: 'AES-GCM', iv }, cle, new TextEncoder().encode(JSON.stringify(clair))));
  const c: Record<string, unknown> = { version: 1, algorithme: 'AES-256-GCM', kdf: 'PBKDF2-SHA-256' };
  if (avecIterations) c.iterations = iterations;
  Object.assign(c, { sel: [...sel], iv: [...iv], donnees: [...donnees] });
  return JSON.stringify(c, null, 2);
}

/** Decrypts a container with WebCrypto directly. */
async function dechiffrerAMain(fichier: Uint8Array, phrase: string) {
  const c = JSON.parse(new TextDecoder().decode(fichier)) as { iterations: number; sel: number[]; iv: number[]; donnees: number[] };
  const base = await crypto.subtle.importKey('raw', new TextEncoder().encode(phrase), 'PBKDF2', false, ['deriveKey']);
  const cle = await crypto.subtle.deriveKey({ name: 'PBKDF2', hash: 'SHA-256', salt: Uint8Array.from(c.sel), iterations: c.iterations }, base, { name: 'AES-GCM', length: 256 }, false, ['decrypt']);
  const clair = new Uint8Array(await crypto.subtle.decrypt({ name: 'AES-GCM', iv: Uint8Array.from(c.iv) }, cle, Uint8Array.from(c.donnees)));
  return { c, clair };
}

describe('export', { timeout: 30_000 }, () => {
  it('writes the version 1 container at 600,000 iterations with the expected content', async () => {
    await preparer();
    const f = await construireSauvegarde(PHRASE, { maintenant: 1_790_000_000_123, structure: { nomOrganisme: 'Affichée' } });
    expect(f.nomFichier).toBe('fxt-sauvegarde-1790000000123.talmek.json');
    expect(f.version).toBe(1);
    const { c, clair } = await dechiffrerAMain(f.octets, PHRASE);
    expect(Object.keys(c)).toEqual(['version', 'algorithme', 'kdf', 'iterations', 'sel', 'iv', 'donnees']);
    expect(c).toMatchObject({ version: 1, algorithme: 'AES-256-GCM', kdf: 'PBKDF2-SHA-256', iterations: 600000 });
    expect([c.sel.length, c.iv.length, c.donnees.length]).toEqual([16, 12, clair.length + 16]);
    const contenu = JSON.parse(new TextDecoder().decode(clair)) as Record<string, unknown>;
    expect(Object.keys(contenu)).toEqual(['application', 'exporte_le', 'structure', ...TABLES]);
    expect(contenu.application).toBe('com.talmek.flotix');
    expect(contenu.exporte_le).toBe('2026-09-21T14:13:20.123Z');
    expect(contenu.structure).toEqual({ nomOrganisme: 'Affichée' });
    for (const t of TABLES) expect(contenu[t]).toEqual(await lireTable(t));
    expect((contenu.versements_recettes as { id: string }[]).some((r) => r.id === 'form')).toBe(true);
  });

  it('writes version 1 up to the content threshold, the compact version beyond', () => {
    expect([versionPour(0), versionPour(SEUIL_VERSION_1), versionPour(SEUIL_VERSION_1 + 1)]).toEqual([1, 1, 2]);
  });

  it('refuses a five-character pass phrase and accepts six, spaces included', async () => {
    expect(await exporterSauvegarde('abcde')).toEqual({ ok: false, message: MESSAGE_PHRASE_COURTE, fermer: false });
    await expect(construireSauvegarde('ab  e', { iterations: 10 })).rejects.toThrow(MESSAGE_PHRASE_COURTE);
    await expect(construireSauvegarde('ab  ef', { iterations: 10 })).resolves.toMatchObject({ version: 1 });
  });

  it('saves the file without opening it and composes the success and failure messages', async () => {
    const appels: [string, string, number, boolean][] = [];
    const enregistrer = async (nom: string, type: string, o: Uint8Array, ouvrir = false): Promise<ResultatEnregistrement> => {
      appels.push([nom, type, o.length, ouvrir]);
      return { ok: true, chemin: '/d/' + nom, message: 'Fichier enregistré dans : /d/' + nom };
    };
    const r = await exporterSauvegarde(PHRASE, { iterations: 10, maintenant: 5, enregistrer });
    expect(r).toEqual({ ok: true, fermer: true, chemin: '/d/' + nomFichierSauvegarde(5), message: 'Sauvegarde chiffrée AES-256-GCM créée. Fichier enregistré dans : /d/fxt-sauvegarde-5.talmek.json' });
    expect(appels[0]).toMatchObject([nomFichierSauvegarde(5), 'application/json', expect.any(Number), false]);
    const refus = await exporterSauvegarde(PHRASE, { iterations: 10, enregistrer: async () => ({ ok: false, chemin: '', message: "Échec d'enregistrement Windows : disque plein" }) });
    expect(refus).toEqual({ ok: false, fermer: true, message: "Échec d'enregistrement Windows : disque plein" });
    vi.spyOn(crypto.subtle, 'encrypt').mockRejectedValueOnce(new Error('Mémoire insuffisante'));
    expect(await exporterSauvegarde(PHRASE, { iterations: 10, enregistrer })).toEqual({ ok: false, fermer: false, message: 'Mémoire insuffisante' });
    vi.spyOn(crypto.subtle, 'encrypt').mockRejectedValueOnce(new DOMException(''));
    expect(await exporterSauvegarde(PHRASE, { iterations: 10, enregistrer })).toEqual({ ok: false, fermer: false, message: 'Échec de la sauvegarde.' });
  });
});

describe('restore', { timeout: 30_000 }, () => {
  it.each([1, 2] as const)(
    'version %d: two exports of the same data differ and both restore the same data; accounts, journal and tombstones untouched',
    async (version) => {
      await preparer();
      const avant = await etat();
      const a = await construireSauvegarde(PHRASE, { iterations: 1000, version, structure: { nomOrganisme: 'Taxi Plus' } });
      const b = await construireSauvegarde(PHRASE, { iterations: 1000, version, structure: { nomOrganisme: 'Taxi Plus' } });
      expect(Buffer.from(a.octets).equals(Buffer.from(b.octets))).toBe(false);
      for (const f of [a, b]) {
        for (const t of TABLES) await ecrireEnregistrements(t, [{ id: 'intrus', x: 1 }]);
        await ecrireStructure({ nomOrganisme: 'Autre' });
        const marqueurs = await lireTombstones();
        const journalAvant = await lireTable('journal');
        const r = await restaurerSauvegarde(new Blob([f.octets as BlobPart]), PHRASE, 'chef');
        expect(r).toEqual({ tablesRestaurees: 5, lignesRestaurees: f.fiches, structure: { nomOrganisme: 'Taxi Plus' } });
        for (const t of TABLES) expect(await lireTable(t)).toEqual(avant[t]);
        expect(await lireParametre('structure')).toEqual({ nomOrganisme: 'Taxi Plus' });
        expect(await lireTable('comptes')).toEqual(avant.comptes);
        expect(await lireTombstones()).toEqual(marqueurs);
        const journal = await lireTable('journal');
        expect(journal.length).toBe(journalAvant.length + 1);
        expect((await lireJournalRecent(1))[0]).toMatchObject({ utilisateur: 'chef', action: 'RESTAURATION_SAUVEGARDE', cible: 'base_locale', details: `tables=5;lignes=${f.fiches}` });
      }
    },
  );

  it('without the iterations field, decrypts with 600,000 iterations', async () => {
    const fichier = await fabriquer({ application: 'com.talmek.flotix', flotte_conducteurs: [{ id: 'v', immatriculation: 'X' }] }, PHRASE, undefined, false);
    expect(fichier).not.toContain('iterations');
    expect(await restaurerSauvegarde(fichier, PHRASE, 'chef')).toEqual({ tablesRestaurees: 1, lignesRestaurees: 1 });
  });

  it('a partial backup replaces its tables, empties those given empty and keeps the others', async () => {
    await preparer();
    const avant = await etat();
    const fichier = await fabriquer(
      { flotte_conducteurs: [{ id: 'seul', version_enregistrement: 9 }], contrats_transport: [], versements_recettes: { pas: 'un tableau' }, structure: 'pas un objet' },
      PHRASE,
      1000,
    );
    expect(await restaurerSauvegarde(fichier, PHRASE, 'chef')).toEqual({ tablesRestaurees: 2, lignesRestaurees: 1 });
    expect(await lireTable('flotte_conducteurs')).toEqual([{ id: 'seul', version_enregistrement: 9 }]);
    expect(await lireTable('contrats_transport')).toEqual([]);
    for (const t of ['versements_recettes', 'entretien_reparations', 'accidents_contributions']) expect(await lireTable(t)).toEqual(avant[t]);
    expect(await lireParametre('structure')).toEqual({ nomOrganisme: 'Taxi Plus' });
  });

  it('changes nothing with a wrong pass phrase, a damaged, truncated or foreign file, nor when the write fails', async () => {
    await preparer();
    const bon = (await construireSauvegarde(PHRASE, { iterations: 1000 })).octets;
    const texte = new TextDecoder().decode(bon);
    const abime = texte.replace(/"donnees": \[\n {4}(\d+)/, (_t, n: string) => `"donnees": [\n    ${(Number(n) + 1) % 256}`);
    expect(abime).not.toBe(texte);
    const avant = await etat();
    const cas: [string, string | Uint8Array, string][] = [
      ['mauvaise phrase', bon, 'autre phrase'],
      ['octet chiffré modifié', abime, PHRASE],
      ['tronqué', texte.slice(0, Math.floor(texte.length / 2)), PHRASE],
      ['paquet de synchronisation', JSON.stringify({ version_format: 1, tables: {}, tombstones: [] }), PHRASE],
      ['contenu qui n’est pas une sauvegarde', await fabriquer(['liste'], PHRASE, 1000), PHRASE],
      ['fiche sans identifiant', await fabriquer({ flotte_conducteurs: [{ id: 'a' }], contrats_transport: [{ x: 1 }] }, PHRASE, 1000), PHRASE],
    ];
    for (const [nom, fichier, phrase] of cas) {
      await expect(restaurerSauvegarde(fichier, phrase, 'chef'), nom).rejects.toThrow(MESSAGE_RESTAURATION_INVALIDE);
      expect(await etat(), nom).toEqual(avant);
    }
    // The store fails half-way through the third table.
    const proto = Object.getPrototypeOf(m.db.transaction(['meta'], 'readonly').objectStore('meta')) as IDBObjectStore;
    const original = proto.put;
    let n = 0;
    vi.spyOn(proto, 'put').mockImplementation(function (this: IDBObjectStore, ...a: Parameters<IDBObjectStore['put']>) {
      if (++n === 12) throw new DOMException('Disque plein', 'QuotaExceededError');
      return original.apply(this, a);
    });
    await expect(restaurerSauvegarde(bon, PHRASE, 'chef')).rejects.toThrow(MESSAGE_RESTAURATION_INVALIDE);
    vi.restoreAllMocks();
    expect(await etat()).toEqual(avant);
  });
});
