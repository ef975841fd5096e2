import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { pbkdf2 } from '@noble/hashes/pbkdf2.js';
import { sha256 } from '@noble/hashes/sha2.js';
import { bytesToHex, hexToBytes } from '@noble/hashes/utils.js';
import { genererSelHex, hacherSecret } from './crypto';
import { libelleRole, permissionsDe } from './roles';
import { deciderDemarrage, RAISON_DEMARRAGE } from './session';
import {
  filtrerPin,
  MSG_IDENTIFIANT_VIDE,
  MSG_INTROUVABLE,
  MSG_PIN_FORMAT,
  MSG_PIN_INCORRECT,
  MSG_REVOQUE,
  verifierConnexion,
} from './connexion';
import { comptesActifsTries, type Compte } from './compte';
import { surveillerInactivite } from './verrouillage';
import { BROUILLON_INITIAL, CLE_BROUILLON, ecrireBrouillon, lireBrouillon } from './assistant';

function compte(partiel: Partial<Compte>): Compte {
  return {
    id: 'id-' + (partiel.identifiant ?? 'x'),
    identifiant: 'x',
    nom_affiche: 'x',
    nom_complet: 'x',
    role: 'operateur',
    sel_hex: '00',
    pin_hash_hex: '',
    actif: true,
    cree_le: '2026-01-01T00:00:00.000Z',
    ...partiel,
  };
}

describe('hacherSecret', { timeout: 60_000 }, () => {
  it.each([
    ['WebCrypto', false],
    ['the pure fallback without crypto.subtle', true],
  ])('matches the RFC 7914 PBKDF2-HMAC-SHA-256 vectors with %s', async (_n, sansSubtle) => {
    if (sansSubtle) vi.stubGlobal('crypto', { getRandomValues: crypto.getRandomValues.bind(crypto) });
    try {
      expect(globalThis.crypto.subtle === undefined).toBe(sansSubtle);
      await verifierVecteurs();
    } finally {
      vi.unstubAllGlobals();
    }
  });

  async function verifierVecteurs() {
    expect(await hacherSecret('passwd', '73616c74', 1)).toBe(
      '55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc',
    );
    expect(await hacherSecret('Password', '4e61436c', 80000)).toBe(
      '4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56',
    );
  }

  it('uses 600,000 iterations and the UTF-8 bytes of the secret by default', async () => {
    const sel = 'a1b2c3d4e5f60718293a4b5c6d7e8f90';
    const attendu = bytesToHex(pbkdf2(sha256, new TextEncoder().encode('Ré1'), hexToBytes(sel), { c: 600_000, dkLen: 32 }));
    expect(await hacherSecret('Ré1', sel)).toBe(attendu);
  });

  it('refuses a salt that is not hex', async () => {
    await expect(hacherSecret('123456', 'zz')).rejects.toThrow();
  });
});

describe('genererSelHex', () => {
  it('draws the requested number of bytes as lower-case hex, differently each time', () => {
    const a = genererSelHex();
    expect(a).toMatch(/^[0-9a-f]{32}$/);
    expect(genererSelHex(4)).toMatch(/^[0-9a-f]{8}$/);
    expect(genererSelHex()).not.toBe(a);
  });
});

describe('roles', () => {
  it.each([
    ['proprietaire', 'Propriétaire', [true, true, true, true, true]],
    ['gestionnaire', 'Gestionnaire', [true, true, false, false, true]],
    ['operateur', 'Opérateur', [true, false, false, false, false]],
    ['lecteur', 'Lecteur', [false, false, false, false, false]],
    [undefined, 'Lecteur', [false, false, false, false, false]],
    ['toString', 'Lecteur', [false, false, false, false, false]],
  ])('%s', (role, libelle, flags) => {
    const p = permissionsDe(role);
    expect([p.peutEcrire, p.peutSupprimer, p.peutGererEquipe, p.peutGererParametres, p.peutVoirAudit]).toEqual(flags);
    expect(libelleRole(role)).toBe(libelle);
  });
});

describe('start-up decision', () => {
  const a = compte({ id: 'a', identifiant: 'Chef', role: 'proprietaire' });
  const b = compte({ id: 'b', identifiant: 'zoe', actif: false });
  it.each([
    ['no account', [], 'a', { etat: 'installation' }],
    ['marker of an active account', [a, b], 'a', { etat: 'deverrouille', compte: a }],
    ['marker of a revoked account', [a, b], 'b', { etat: 'verrouille', compte: a, raison: RAISON_DEMARRAGE }],
    ['marker of a missing account', [b, a], 'zz', { etat: 'verrouille', compte: b, raison: RAISON_DEMARRAGE }],
    ['no marker', [a], null, { etat: 'verrouille', compte: a, raison: RAISON_DEMARRAGE }],
  ])('%s', (_nom, comptes, marqueur, attendu) => {
    expect(deciderDemarrage(comptes as Compte[], marqueur as string | null)).toEqual(attendu);
  });
});

describe('login checks', { timeout: 60_000 }, () => {
  const sel = '000102030405060708090a0b0c0d0e0f';
  let comptes: Compte[];
  beforeEach(async () => {
    const h = await hacherSecret('246810', sel);
    comptes = [
      compte({ id: '1', identifiant: 'Patron', role: 'proprietaire', sel_hex: sel, pin_hash_hex: h }),
      compte({ id: '2', identifiant: 'ancien', sel_hex: sel, pin_hash_hex: h, actif: false }),
    ];
  });

  it.each([
    ['empty identifier', '   ', '246810', MSG_IDENTIFIANT_VIDE],
    ['five digits', 'patron', '24681', MSG_PIN_FORMAT],
    ['letters in PIN', 'patron', '24681a', MSG_PIN_FORMAT],
    ['unknown identifier', 'inconnu', '246810', MSG_INTROUVABLE],
    ['revoked account', 'ANCIEN', '246810', MSG_REVOQUE],
    ['wrong PIN', 'patron', '111111', MSG_PIN_INCORRECT],
  ])('%s', async (_nom, identifiant, pin, message) => {
    const r = await verifierConnexion(comptes, identifiant, pin);
    expect(r).toMatchObject({ ok: false, message, pinIncorrect: message === MSG_PIN_INCORRECT });
  });

  it('accepts the identifier in another letter case', async () => {
    const r = await verifierConnexion(comptes, '  pAtRoN ', '246810');
    expect(r).toEqual({ ok: true, compte: comptes[0] });
  });

  it('keeps only digits, at most six', () => {
    expect(filtrerPin('12a3-45 678 9')).toBe('123456');
    expect(filtrerPin('abc')).toBe('');
  });

  it('sorts active accounts with the owner first, then by identifier', () => {
    const liste = [
      compte({ identifiant: 'yves' }),
      compte({ identifiant: 'Zed', role: 'proprietaire' }),
      compte({ identifiant: 'éric' }),
      compte({ identifiant: 'abel', actif: false }),
    ];
    expect(comptesActifsTries(liste).map((c) => c.identifiant)).toEqual(['Zed', 'éric', 'yves']);
  });
});

describe('automatic lock', () => {
  let visibilite: DocumentVisibilityState = 'visible';
  beforeEach(() => {
    vi.useFakeTimers();
    visibilite = 'visible';
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => visibilite });
  });
  afterEach(() => {
    vi.useRealTimers();
  });
  const cacher = (etat: DocumentVisibilityState) => {
    visibilite = etat;
    document.dispatchEvent(new Event('visibilitychange'));
  };

  it('locks between 15 min and 15 min 15 s after the last key or pointer press', () => {
    const onVerrouiller = vi.fn();
    const arreter = surveillerInactivite({ onVerrouiller });
    vi.advanceTimersByTime(10 * 60_000);
    window.dispatchEvent(new Event('keydown'));
    vi.advanceTimersByTime(14 * 60_000 + 59_000);
    expect(onVerrouiller).not.toHaveBeenCalled();
    vi.advanceTimersByTime(16_000);
    expect(onVerrouiller).toHaveBeenCalledExactlyOnceWith("Verrouillage automatique après 15 minutes d'inactivité.");
    vi.advanceTimersByTime(60 * 60_000);
    expect(onVerrouiller).toHaveBeenCalledTimes(1);
    arreter();
  });

  it('ignores pointer movement and scrolling', () => {
    const onVerrouiller = vi.fn();
    const arreter = surveillerInactivite({ onVerrouiller });
    for (let i = 0; i < 60; i++) {
      vi.advanceTimersByTime(15_000);
      window.dispatchEvent(new Event('pointermove'));
      window.dispatchEvent(new Event('wheel'));
      window.dispatchEvent(new Event('scroll'));
    }
    expect(onVerrouiller).toHaveBeenCalledOnce();
    arreter();
  });

  it.each([
    [14 * 60_000 + 59_000, false],
    [15 * 60_000, true],
  ])('hidden for %i ms locks: %s', (duree, verrouille) => {
    const onVerrouiller = vi.fn();
    const arreter = surveillerInactivite({ onVerrouiller, limiteSecondes: 900 });
    cacher('hidden');
    // activity while hidden keeps the inactivity check quiet; only the hidden time counts
    for (let t = 0; t < duree; t += 10_000) {
      vi.advanceTimersByTime(Math.min(10_000, duree - t));
      window.dispatchEvent(new Event('pointerdown'));
    }
    cacher('visible');
    expect(onVerrouiller.mock.calls).toEqual(
      verrouille ? [['Verrouillage automatique après 15 minutes en arrière-plan.']] : [],
    );
    arreter();
  });

  it('stops watching once stopped', () => {
    const onVerrouiller = vi.fn();
    surveillerInactivite({ onVerrouiller })();
    vi.advanceTimersByTime(20 * 60_000);
    expect(onVerrouiller).not.toHaveBeenCalled();
  });
});

describe('set-up progress record', () => {
  afterEach(() => localStorage.clear());
  it('reads back the stored values and ignores those of the wrong type', () => {
    localStorage.setItem(
      CLE_BROUILLON,
      JSON.stringify({ etape: 2, identifiant: 'Chef', paysCode: 7, villeSignature: null, nomOrganisme: 'Taxi Plus' }),
    );
    expect(lireBrouillon()).toEqual({ ...BROUILLON_INITIAL, etape: 2, etape2Vue: true, identifiant: 'Chef', nomOrganisme: 'Taxi Plus' });
    localStorage.setItem(CLE_BROUILLON, JSON.stringify({ etape: 1, etape2Vue: true, nomOrganisme: 'Taxi Plus' }));
    expect(lireBrouillon()).toMatchObject({ etape: 1, etape2Vue: true, nomOrganisme: 'Taxi Plus' });
  });
  it('falls back to the initial values on unreadable content', () => {
    localStorage.setItem(CLE_BROUILLON, '{pas du json');
    expect(lireBrouillon()).toEqual(BROUILLON_INITIAL);
  });
  it('never writes extra keys such as a PIN', () => {
    ecrireBrouillon({ ...BROUILLON_INITIAL, pin: '123456' } as never);
    expect(Object.keys(JSON.parse(localStorage.getItem(CLE_BROUILLON)!)).sort()).toEqual(
      ['etape', 'etape2Vue', 'identifiant', 'nomOrganisme', 'paysCode', 'signataireFonction', 'signataireNom', 'villeSignature'],
    );
  });
});
