import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MODULES } from '../modules';
import { ouvrirMagasin, utiliserMagasin, type Magasin } from '../store/base';
import { enregistrerFiche, genererExemples, lireTombstones, supprimerFiches, type Tombstone } from '../store/fiches';
import { lireJournalRecent } from '../store/journal';
import { ecrireEnregistrements, ecrireMeta, lireEnregistrement, lireTable } from '../store/tables';
import type { ResultatEnregistrement } from '../bridge/fichiers';
import { conflitsEnAttente, resoudrePremierConflit, viderConflits } from './conflits';
import { MESSAGE_PAQUET_INVALIDE, construirePaquet, exporterPaquet, importerPaquet, nomFichierPaquet } from './paquet';

const TABLES = MODULES.map((m) => m.table);
const texte = (o: Uint8Array) => new TextDecoder().decode(o);
let appareils: Record<string, IDBFactory>;
let m: Magasin;

/** Works on the named device (each keeps its own base across switches). */
async function sur(appareil: string): Promise<void> {
  appareils[appareil] ??= new IDBFactory();
  m = await ouvrirMagasin({ fabrique: appareils[appareil], modules: MODULES });
  await utiliserMagasin(m);
}

beforeEach(async () => {
  appareils = {};
  viderConflits();
  localStorage.clear();
  await sur('A');
});
afterEach(() => {
  vi.restoreAllMocks();
});

async function etat() {
  const r: Record<string, unknown> = {};
  for (const t of [...TABLES, 'journal', 'meta']) r[t] = await lireTable(t);
  return r;
}

async function exporter(): Promise<Uint8Array> {
  return (await construirePaquet()).octets;
}

describe('package export', () => {
  it('writes exactly JSON.stringify(paquet, null, 2), without training records, with the tombstones', async () => {
    await genererExemples('chef');
    await enregistrerFiche('versements_recettes', { id: 'formation', montant_verse: 1 }, 'chef', true);
    await supprimerFiches('flotte_conducteurs', ['ex-module1-4'], 'chef');
    const p = await construirePaquet({ maintenant: 1_790_000_000_123 });
    expect(p.nomFichier).toBe('sync-fxt-1790000000123.json');
    const lu = JSON.parse(texte(p.octets)) as { appareil_emetteur: string };
    expect(lu.appareil_emetteur).toMatch(/^TALMEK Flotix [0-9a-f]{8}$/);
    const tables: Record<string, unknown[]> = {};
    for (const t of TABLES) tables[t] = (await lireTable(t)).filter((f) => f.est_formation !== true);
    const attendu = { version_format: 1, appareil_emetteur: lu.appareil_emetteur, genere_le: '2026-09-21T14:13:20.123Z', tables, tombstones: await lireTombstones() };
    expect(texte(p.octets)).toBe(JSON.stringify(attendu, null, 2));
    expect([p.suppressions, p.fiches]).toEqual([1, 18]);
    expect((await construirePaquet()).octets.length).toBe(p.octets.length);
    expect(JSON.parse(texte((await construirePaquet()).octets)).appareil_emetteur).toBe(lu.appareil_emetteur);
  });

  it('reports the number of deletions and the save message, or that message alone on failure', async () => {
    await supprimerFiches('flotte_conducteurs', ['x', 'y'], 'chef');
    const enregistrer = async (nom: string): Promise<ResultatEnregistrement> => ({ ok: true, chemin: nom, message: 'Fichier enregistré dans : /d/' + nom });
    expect(await exporterPaquet({ maintenant: 7, enregistrer })).toEqual({
      ok: true,
      chemin: nomFichierPaquet(7),
      message: `Paquet de synchronisation exporté (incluant 2 suppression(s)). Fichier enregistré dans : /d/${nomFichierPaquet(7)}`,
    });
    expect(await exporterPaquet({ enregistrer: async () => ({ ok: false, chemin: '', message: 'Échec du téléchargement : x' }) })).toEqual({
      ok: false,
      message: 'Échec du téléchargement : x',
    });
  });
});

describe('package import', () => {
  it('adds everything on an empty device, then nothing on the second import', async () => {
    await genererExemples('chef');
    const paquet = await exporter();
    await sur('B');
    expect((await importerPaquet(new Blob([paquet as BlobPart]), 'chef')).message).toBe('Synchronisation : 19 ajouté(s), 0 mis à jour, 0 supprimé(s), 0 conflit(s) à arbitrer.');
    await sur('A');
    const a = await etat();
    await sur('B');
    for (const t of TABLES) expect(await lireTable(t)).toEqual(a[t]);
    expect((await importerPaquet(paquet, 'chef')).message).toBe('Synchronisation : 0 ajouté(s), 0 mis à jour, 0 supprimé(s), 0 conflit(s) à arbitrer.');
    expect(conflitsEnAttente()).toEqual([]);
  });

  it('applies deletions, takes higher versions, ignores lower ones and queues conflicts', async () => {
    await ecrireEnregistrements('flotte_conducteurs', [
      { id: 'supprimee-la-bas', version_enregistrement: 1 },
      { id: 'plus-recente-la-bas', version_enregistrement: 1, km: 1 },
      { id: 'plus-ancienne-la-bas', version_enregistrement: 3, km: 3 },
      { id: 'conflit', version_enregistrement: 2, km: 2 },
    ]);
    await supprimerFiches('contrats_transport', ['supprimee-ici'], 'chef');
    const paquet = JSON.stringify({
      version_format: 1,
      appareil_emetteur: 'autre',
      genere_le: 't',
      tables: {
        flotte_conducteurs: [
          { id: 'plus-recente-la-bas', version_enregistrement: 2, km: 20 },
          { id: 'plus-ancienne-la-bas', version_enregistrement: 2, km: 99 },
          { id: 'conflit', version_enregistrement: 2, km: 22, modifie_le: 'x' },
          { id: 'nouvelle', version_enregistrement: 1 },
        ],
        contrats_transport: [{ id: 'supprimee-ici', version_enregistrement: 4 }],
        table_inconnue: [{ id: 'z' }],
      },
      tombstones: [
        { table: 'flotte_conducteurs', id: 'supprimee-la-bas', deleted_at: '2020-01-01T00:00:00.000Z', deleted_by: 'bob' },
        { table: 'inconnue', id: 'q', deleted_at: 't', deleted_by: 'bob' },
        { table: 'flotte_conducteurs', id: '', deleted_at: 't', deleted_by: 'bob' },
        'pas un marqueur',
      ],
    });
    const r = await importerPaquet(paquet, 'chef');
    expect(r.message).toBe('Synchronisation : 2 ajouté(s), 1 mis à jour, 1 supprimé(s), 1 conflit(s) à arbitrer.');
    expect((await lireTable('flotte_conducteurs')).map((f) => [f.id, f.km])).toEqual([
      ['conflit', 2],
      ['nouvelle', undefined],
      ['plus-ancienne-la-bas', 3],
      ['plus-recente-la-bas', 20],
    ]);
    expect(await lireEnregistrement('contrats_transport', 'supprimee-ici')).toEqual({ id: 'supprimee-ici', version_enregistrement: 4 });
    expect((await lireTombstones()).map((t) => `${t.table}:${t.id}`)).toEqual([
      'contrats_transport:supprimee-ici',
      'flotte_conducteurs:supprimee-la-bas',
      'inconnue:q',
      'flotte_conducteurs:',
    ]);
    expect((await lireJournalRecent(1))[0]).toMatchObject({ action: 'SYNC_TOMBSTONES', cible: 'sync_locale', details: 'nb=1', utilisateur: 'chef' });
    expect(conflitsEnAttente()).toEqual([
      { table: 'flotte_conducteurs', id: 'conflit', source: 'paquet', local: { id: 'conflit', version_enregistrement: 2, km: 2 }, distant: { id: 'conflit', version_enregistrement: 2, km: 22, modifie_le: 'x' } },
    ]);
  });

  it('keeps only the last 2000 tombstones after the merge', async () => {
    const anciens: Tombstone[] = Array.from({ length: 2000 }, (_, i) => ({ table: 'flotte_conducteurs', id: 'l' + i, deleted_at: 't', deleted_by: 'u' }));
    await ecrireMeta('tombstones_sync', anciens);
    await importerPaquet(JSON.stringify({ tables: {}, tombstones: [{ table: 'flotte_conducteurs', id: 'n1', deleted_at: 't', deleted_by: 'b' }, { table: 'flotte_conducteurs', id: 'n2', deleted_at: 't', deleted_by: 'b' }] }), 'chef');
    const liste = await lireTombstones();
    expect(liste).toHaveLength(2000);
    expect([liste[0]!.id, liste.at(-1)!.id]).toEqual(['l2', 'n2']);
  });

  it('refuses a file that is not a valid package without changing anything', async () => {
    await genererExemples('chef');
    await supprimerFiches('flotte_conducteurs', ['ex-module1-1'], 'chef');
    const avant = await etat();
    const tombstone = { table: 'flotte_conducteurs', id: 'ex-module1-2', deleted_at: 't', deleted_by: 'b' };
    for (const fichier of [
      'pas du json',
      '[1]',
      JSON.stringify({ version: 1, sel: [1], iv: [2], donnees: [3] }),
      JSON.stringify({ tables: [], tombstones: [tombstone] }),
      JSON.stringify({ tables: { flotte_conducteurs: [{ id: 'x', immatriculation: { toString: 'x' } }] }, tombstones: [tombstone] }),
      JSON.stringify({ tables: { flotte_conducteurs: [{ immatriculation: 'sans id' }] }, tombstones: [tombstone] }),
      JSON.stringify({ tables: { flotte_conducteurs: [{ id: 'x' }] }, tombstones: [tombstone] }) + '}',
    ]) {
      expect(await importerPaquet(fichier, 'chef'), fichier).toEqual({ ok: false, message: MESSAGE_PAQUET_INVALIDE });
      expect(await etat()).toEqual(avant);
    }
    const proto = Object.getPrototypeOf(m.db.transaction(['meta'], 'readonly').objectStore('meta')) as IDBObjectStore;
    const original = proto.put;
    let n = 0;
    vi.spyOn(proto, 'put').mockImplementation(function (this: IDBObjectStore, ...a: Parameters<IDBObjectStore['put']>) {
      if (++n === 3) throw new DOMException('Disque plein', 'QuotaExceededError');
      return original.apply(this, a);
    });
    const paquet = JSON.stringify({ tables: { flotte_conducteurs: [{ id: 'n1' }], contrats_transport: [{ id: 'n2' }, { id: 'n3' }] }, tombstones: [tombstone] });
    expect(await importerPaquet(paquet, 'chef')).toEqual({ ok: false, message: MESSAGE_PAQUET_INVALIDE });
    vi.restoreAllMocks();
    expect(await etat()).toEqual(avant);
  });

  it('a received deletion wins over a local change; a record deleted here comes back and its tombstone stays', async () => {
    await enregistrerFiche('flotte_conducteurs', { id: 'v', km: 1 }, 'chef');
    await enregistrerFiche('flotte_conducteurs', { id: 'w', km: 1 }, 'chef');
    const paquetA = await exporter();
    await sur('B');
    await importerPaquet(paquetA, 'chef');
    await supprimerFiches('flotte_conducteurs', ['v'], 'chef');
    const paquetB = await exporter();
    await sur('A');
    await enregistrerFiche('flotte_conducteurs', { id: 'v', km: 2 }, 'chef');
    await supprimerFiches('flotte_conducteurs', ['w'], 'chef');
    expect((await importerPaquet(paquetB, 'chef')).message).toBe('Synchronisation : 1 ajouté(s), 0 mis à jour, 1 supprimé(s), 0 conflit(s) à arbitrer.');
    expect((await lireTable('flotte_conducteurs')).map((f) => f.id)).toEqual(['w']);
    expect((await lireTombstones()).map((t) => t.id)).toEqual(['w', 'v']);
  });

  it('« Garder ma version locale » on two versions 4 writes version 5, which replaces version 4 on the other device without conflict', async () => {
    await ecrireEnregistrements('flotte_conducteurs', [{ id: 'f', version_enregistrement: 4, km: 'A' }]);
    const paquetA = await exporter();
    await sur('B');
    await ecrireEnregistrements('flotte_conducteurs', [{ id: 'f', version_enregistrement: 4, km: 'B' }]);
    await importerPaquet(paquetA, 'chef');
    expect(conflitsEnAttente()).toHaveLength(1);
    expect(await resoudrePremierConflit('local', { utilisateur: 'chef', collaborateur: false })).toEqual({ ok: true, message: 'Conflit résolu sur f (version locale conservée).' });
    expect(await lireEnregistrement('flotte_conducteurs', 'f')).toMatchObject({ version_enregistrement: 5, km: 'B' });
    const paquetB = await exporter();
    await sur('A');
    expect((await importerPaquet(paquetB, 'chef')).message).toBe('Synchronisation : 0 ajouté(s), 1 mis à jour, 0 supprimé(s), 0 conflit(s) à arbitrer.');
    expect(await lireEnregistrement('flotte_conducteurs', 'f')).toMatchObject({ version_enregistrement: 5, km: 'B' });
    expect(conflitsEnAttente()).toEqual([]);
  });
});
