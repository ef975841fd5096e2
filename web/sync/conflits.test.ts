import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MODULES } from '../modules';
import type { Magasin } from '../store/base';
import { magasinEssai } from '../store/magasin.fixtures';
import { lireJournalRecent } from '../store/journal';
import { ecrireEnregistrements, lireEnregistrement, lireTable } from '../store/tables';
import {
  MESSAGE_FICHE_CHANGEE,
  MESSAGE_RESOLUTION_EN_COURS,
  MESSAGE_RESOLUTION_WIFI_INDISPONIBLE,
  ajouterConflitWifi,
  ajouterConflits,
  conflitsEnAttente,
  definirResolveurWifi,
  ecouterConflits,
  resoudrePremierConflit,
  viderConflits,
  type EntreeConflit,
} from './conflits';
import { EVT_DONNEES_MODIFIEES } from './evenements';

const PRINCIPAL = { utilisateur: 'chef', collaborateur: false };
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
let m: Magasin;

const locale = { id: 'fiche-0123456789', immatriculation: 'BZV-1', km: 10, version_enregistrement: 4, op_uuid: 'op-l', modifie_le: 'ml', cree_le: 'c' };
const distante = { ...locale, km: 20, op_uuid: 'op-d', modifie_le: 'md' };
const conflit = (source: EntreeConflit['source'] = 'paquet', extra: Partial<EntreeConflit> = {}): EntreeConflit => ({
  table: 'flotte_conducteurs',
  id: locale.id,
  local: locale,
  distant: distante,
  source,
  ...extra,
});

beforeEach(async () => {
  viderConflits();
  definirResolveurWifi(null);
  m = await magasinEssai({ modules: MODULES });
  await ecrireEnregistrements('flotte_conducteurs', [locale]);
});
afterEach(() => {
  vi.restoreAllMocks();
});

describe('conflict queue', () => {
  it('appends at the end, tells the listeners, and « Reporter » empties it without writing', async () => {
    const vues: number[] = [];
    const arret = ecouterConflits((f) => vues.push(f.length));
    ajouterConflits([conflit(), conflit('paquet', { id: 'b' })]);
    ajouterConflitWifi('contrats_transport', { id: 'w', x: 1 }, { id: 'w', x: 2 });
    expect(conflitsEnAttente().map((c) => [c.id, c.source])).toEqual([
      [locale.id, 'paquet'],
      ['b', 'paquet'],
      ['w', 'wifi'],
    ]);
    const avant = await lireTable('flotte_conducteurs');
    viderConflits();
    arret();
    ajouterConflits([conflit()]);
    expect(vues).toEqual([2, 3, 0]);
    expect(await lireTable('flotte_conducteurs')).toEqual(avant);
  });
});

describe('resolution on the main device', () => {
  it.each([
    ['local', 'CONFLIT_RESOLU_LOCAL', 10, 'version locale conservée'],
    ['distant', 'CONFLIT_RESOLU_DISTANT', 20, 'version distante appliquée'],
  ] as const)('« %s » on two versions 4 writes version 5 and journals %s', async (choix, action, km, texte) => {
    ajouterConflits([conflit(), conflit('paquet', { id: 'suivant' })]);
    const annonces = vi.fn();
    window.addEventListener(EVT_DONNEES_MODIFIEES, annonces);
    const r = await resoudrePremierConflit(choix, PRINCIPAL);
    window.removeEventListener(EVT_DONNEES_MODIFIEES, annonces);
    expect(r).toEqual({ ok: true, message: `Conflit résolu sur fiche-0123 (${texte}).` });
    const ecrite = await lireEnregistrement<Record<string, unknown>>('flotte_conducteurs', locale.id);
    expect(ecrite).toMatchObject({ km, version_enregistrement: 5, cree_le: 'c' });
    expect(ecrite!.op_uuid).toMatch(UUID);
    expect(Date.parse(String(ecrite!.modifie_le))).toBeGreaterThan(Date.now() - 60_000);
    expect((await lireJournalRecent(1))[0]).toMatchObject({ utilisateur: 'chef', action, cible: `flotte_conducteurs:${locale.id}`, details: 'version=5' });
    expect(conflitsEnAttente().map((c) => c.id)).toEqual(['suivant']);
    expect(annonces).toHaveBeenCalledTimes(1);
  });

  it('takes the larger of the two versions, a missing one counting as 1', async () => {
    ajouterConflits([conflit('paquet', { local: { ...locale, version_enregistrement: 7 }, distant: { id: locale.id, km: 1 } })]);
    await ecrireEnregistrements('flotte_conducteurs', [{ ...locale, version_enregistrement: 7 }]);
    await resoudrePremierConflit('distant', PRINCIPAL);
    expect(await lireEnregistrement('flotte_conducteurs', locale.id)).toMatchObject({ km: 1, version_enregistrement: 8 });
    ajouterConflits([conflit('paquet', { id: 'neuve', local: { id: 'neuve' }, distant: { id: 'neuve', x: 1 } })]);
    await resoudrePremierConflit('local', PRINCIPAL);
    expect(await lireEnregistrement('flotte_conducteurs', 'neuve')).toMatchObject({ version_enregistrement: 2 });
  });

  it('keeps the conflict first when the write fails, and never runs two resolutions at once', async () => {
    ajouterConflits([conflit()]);
    const proto = Object.getPrototypeOf(m.db.transaction(['meta'], 'readonly').objectStore('meta')) as IDBObjectStore;
    vi.spyOn(proto, 'put').mockImplementationOnce(() => {
      throw new DOMException('Disque plein', 'QuotaExceededError');
    });
    const r = await resoudrePremierConflit('local', PRINCIPAL);
    expect(r.ok).toBe(false);
    expect(r.message).toMatch(/^Écriture de la version choisie impossible : Disque plein/);
    expect(conflitsEnAttente()).toHaveLength(1);
    expect(await lireEnregistrement('flotte_conducteurs', locale.id)).toEqual(locale);
    expect(await lireJournalRecent()).toEqual([]);

    const [a, b] = await Promise.all([resoudrePremierConflit('local', PRINCIPAL), resoudrePremierConflit('distant', PRINCIPAL)]);
    expect(a.ok).toBe(true);
    expect(b).toEqual({ ok: false, message: MESSAGE_RESOLUTION_EN_COURS });
    expect(await lireEnregistrement('flotte_conducteurs', locale.id)).toMatchObject({ km: 10, version_enregistrement: 5 });
  });

  it.each([
    ['paquet', 'local'],
    ['saisie', 'distant'],
  ] as const)('%s conflict: when the stored record changed again nothing is written and the %s copy is refreshed', async (source, cote) => {
    const stockee = source === 'saisie' ? distante : locale;
    await ecrireEnregistrements('flotte_conducteurs', [stockee]);
    ajouterConflits([conflit(source)]);
    const encore = { ...stockee, km: 99, version_enregistrement: 5, op_uuid: 'op-encore' };
    await ecrireEnregistrements('flotte_conducteurs', [encore]);
    expect(await resoudrePremierConflit('local', PRINCIPAL)).toEqual({ ok: false, message: MESSAGE_FICHE_CHANGEE });
    expect(await lireEnregistrement('flotte_conducteurs', locale.id)).toEqual(encore);
    expect(conflitsEnAttente()[0]![cote]).toEqual(encore);
    // Compared again and kept: above both copies.
    await resoudrePremierConflit('local', PRINCIPAL);
    expect(await lireEnregistrement('flotte_conducteurs', locale.id)).toMatchObject({ version_enregistrement: 6 });
    expect(conflitsEnAttente()).toEqual([]);
  });
});

describe('resolution on a collaborator device', () => {
  it('hands Wi-Fi conflicts to the installed resolver, without journal or message; without one, the conflict stays', async () => {
    ajouterConflitWifi('flotte_conducteurs', locale, distante);
    expect(await resoudrePremierConflit('local', { utilisateur: 'op', collaborateur: true })).toEqual({ ok: false, message: MESSAGE_RESOLUTION_WIFI_INDISPONIBLE });
    expect(conflitsEnAttente()).toHaveLength(1);

    const resolveur = vi.fn(async () => undefined);
    definirResolveurWifi(resolveur);
    expect(await resoudrePremierConflit('local', { utilisateur: 'op', collaborateur: true })).toEqual({ ok: true, message: '' });
    expect(resolveur).toHaveBeenCalledWith(expect.objectContaining({ id: locale.id, source: 'wifi' }), 'local');
    expect(conflitsEnAttente()).toEqual([]);
    expect(await lireJournalRecent()).toEqual([]);

    ajouterConflitWifi('flotte_conducteurs', locale, distante);
    definirResolveurWifi(async () => Promise.reject(new Error('Hors ligne : réessayez.')));
    expect(await resoudrePremierConflit('distant', { utilisateur: 'op', collaborateur: true })).toEqual({ ok: false, message: 'Hors ligne : réessayez.' });
    expect(conflitsEnAttente()).toHaveLength(1);
  });
});
