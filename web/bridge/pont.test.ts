import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  hoteNatif,
  nomDossierApplication,
  octetsEnBase64,
  plateforme,
  pontHote,
  texteEnBase64,
  type PontHote,
} from './pont';

// Node's own encoder as the reference (typed locally: the project does not load Node's types).
const { Buffer } = globalThis as unknown as {
  Buffer: { from(donnees: Uint8Array | string, codage?: string): { toString(codage: string): string } };
};

function nettoyer() {
  delete window.__TALMEK_HOTE__;
  delete window.__TALMEK_INVOKE__;
  delete window.__TALMEK_MOBILE__;
}

describe('host detection', () => {
  afterEach(nettoyer);

  const hote: PontHote = { invoke: async () => 'ok' };
  const invoquer = async () => 'bas niveau';

  it.each<[string, () => void, boolean, boolean, string]>([
    ['plain browser', () => {}, false, false, 'web'],
    ['desktop bridge', () => { window.__TALMEK_HOTE__ = hote; }, true, true, 'windows'],
    ['lower-level function only', () => { window.__TALMEK_INVOKE__ = invoquer; }, true, true, 'windows'],
    ['mobile bridge', () => { window.__TALMEK_MOBILE__ = {}; }, false, true, 'android'],
    ['mobile and desktop', () => { window.__TALMEK_MOBILE__ = {}; window.__TALMEK_HOTE__ = hote; }, true, true, 'android'],
    ['object without invoke', () => { (window as unknown as Record<string, unknown>).__TALMEK_HOTE__ = {}; }, false, false, 'web'],
    ['mobile set to null', () => { (window as unknown as Record<string, unknown>).__TALMEK_MOBILE__ = null; }, false, false, 'web'],
  ])('%s', (_nom, preparer, desktop, natif, attendu) => {
    preparer();
    expect(pontHote() !== null).toBe(desktop);
    expect(hoteNatif()).toBe(natif);
    expect(plateforme()).toBe(attendu);
  });

  it('returns the shell object itself', () => {
    window.__TALMEK_HOTE__ = hote;
    expect(pontHote()).toBe(hote);
  });

  it('prefers the shell object over the lower-level function', async () => {
    const bas = vi.fn(invoquer);
    window.__TALMEK_HOTE__ = hote;
    window.__TALMEK_INVOKE__ = bas;
    await expect(pontHote()!.invoke('etat_serveur_wifi')).resolves.toBe('ok');
    expect(bas).not.toHaveBeenCalled();
  });

  it('wraps the lower-level function with the same invoke', async () => {
    const bas = vi.fn(async (commande: string, args?: Record<string, unknown>) => `${commande}:${JSON.stringify(args)}`);
    window.__TALMEK_INVOKE__ = bas;
    const pont = pontHote()!;
    await expect(pont.invoke('ouvrir_url_externe', { url: 'https://wa.me/1' })).resolves.toBe(
      'ouvrir_url_externe:{"url":"https://wa.me/1"}',
    );
    await expect(pont.invoke('arreter_serveur_wifi')).resolves.toBe('arreter_serveur_wifi:{}');
    expect(bas).toHaveBeenCalledTimes(2);
  });

  it('turns a synchronous failure of the lower-level function into a rejection', async () => {
    window.__TALMEK_INVOKE__ = () => {
      throw new Error('Commande inconnue');
    };
    const appel = pontHote()!.invoke('x');
    await expect(appel).rejects.toThrow('Commande inconnue');
  });

  it('passes a rejection of the shell through', async () => {
    window.__TALMEK_INVOKE__ = () => Promise.reject('Caractère base64 invalide');
    await expect(pontHote()!.invoke('enregistrer_fichier_local', {})).rejects.toBe('Caractère base64 invalide');
  });
});

describe('nomDossierApplication', () => {
  it.each([
    [undefined, 'TALMEK Flotix'],
    ['Flotte Été 2027', 'Flotte Ete 2027'],
    ['  Société/Transports: N°1 ', 'SocieteTransports N1'],
    ['a_b-c', 'a_b-c'],
    ['日本語', 'TALMEK'],
    ['', 'TALMEK'],
    ['   ', 'TALMEK'],
  ])('%j -> %j', (nom, attendu) => {
    expect(nomDossierApplication(nom)).toBe(attendu);
  });
});

describe('Base64', () => {
  it.each([0, 1, 2, 3, 4, 32_767, 32_768, 32_769, 100_003])('%d bytes match Node', (taille) => {
    const octets = new Uint8Array(taille);
    for (let i = 0; i < taille; i++) octets[i] = (i * 7919 + (i >> 8)) & 0xff;
    expect(octetsEnBase64(octets)).toBe(Buffer.from(octets).toString('base64'));
  });

  it('accepts an ArrayBuffer and a view into a larger buffer', () => {
    const tout = new Uint8Array([0, 1, 2, 250, 251, 252, 253]);
    expect(octetsEnBase64(tout.buffer)).toBe('AAEC+vv8/Q==');
    expect(octetsEnBase64(tout.subarray(3, 5))).toBe('+vs=');
  });

  it.each([
    ['', ''],
    ['Bonjour', 'Qm9uam91cg=='],
    ['Échéance réglée à 100 %', Buffer.from('Échéance réglée à 100 %', 'utf8').toString('base64')],
    ['Côte d’Ivoire — 25\u00a0000 FCFA 🚕', Buffer.from('Côte d’Ivoire — 25\u00a0000 FCFA 🚕', 'utf8').toString('base64')],
  ])('texteEnBase64(%j)', (texte, attendu) => {
    expect(texteEnBase64(texte)).toBe(attendu);
  });

  it('encodes accents as UTF-8', () => {
    expect(texteEnBase64('é')).toBe('w6k=');
  });
});
