import { afterEach, describe, expect, it, vi } from 'vitest';
import { texteEnBase64 } from './pont';
import { MESSAGE_WHATSAPP_OUVERT, adresseWhatsApp, enregistrerFichier, ouvrirWhatsApp } from './fichiers';

afterEach(() => {
  delete window.__TALMEK_HOTE__;
  vi.restoreAllMocks();
});

describe('saving a file', () => {
  it('goes through the desktop host and reports its path or its refusal', async () => {
    const invoke = vi.fn(async () => 'C:\\Users\\a\\Documents\\TALMEK Flotix\\x.csv');
    window.__TALMEK_HOTE__ = { invoke };
    expect(await enregistrerFichier('x.csv', 'text/csv', 'QQ==', true)).toEqual({
      ok: true,
      chemin: 'C:\\Users\\a\\Documents\\TALMEK Flotix\\x.csv',
      message: 'Fichier enregistré dans : C:\\Users\\a\\Documents\\TALMEK Flotix\\x.csv',
    });
    expect(invoke).toHaveBeenCalledWith('enregistrer_fichier_local', {
      dossierApp: 'TALMEK Flotix',
      nomFichier: 'x.csv',
      contenuBase64: 'QQ==',
      ouvrirApres: true,
    });
    window.__TALMEK_HOTE__ = { invoke: async () => Promise.reject(new Error('Caractère base64 invalide')) };
    const r = await enregistrerFichier('x.csv', 'text/csv', '-');
    expect([r.ok, r.message]).toEqual([false, "Échec d'enregistrement Windows : Caractère base64 invalide"]);
  });

  it('downloads in a plain browser, and reports bad content', async () => {
    const cliques: string[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      cliques.push(this.download);
    });
    const r = await enregistrerFichier('module1-01-01-2026.csv', 'text/csv', texteEnBase64('é;1'));
    expect(r).toEqual({ ok: true, chemin: 'module1-01-01-2026.csv', message: 'Fichier « module1-01-01-2026.csv » téléchargé.' });
    expect(cliques).toEqual(['module1-01-01-2026.csv']);
    const mauvais = await enregistrerFichier('a.csv', 'text/csv', '***');
    expect(mauvais.ok).toBe(false);
    expect(mauvais.message.startsWith('Échec du téléchargement : ')).toBe(true);
  });
});

describe('opening WhatsApp', () => {
  it('builds the address from the digits, or the support number', () => {
    expect(adresseWhatsApp("Bonjour *Awa* (l'équipe) & co", '+242 06-512')).toBe(
      'https://wa.me/24206512?text=Bonjour%20%2AAwa%2A%20%28l%27%C3%A9quipe%29%20%26%20co',
    );
    expect(adresseWhatsApp('x', 'aucun')).toMatch(/^https:\/\/wa\.me\/\d+\?text=x$/);
  });

  it('asks the host, and falls back to a new window when it refuses', async () => {
    const ouvrir = vi.spyOn(window, 'open').mockImplementation(() => null);
    const invoke = vi.fn(async () => undefined);
    window.__TALMEK_HOTE__ = { invoke };
    const r = await ouvrirWhatsApp('a', '1');
    expect(r).toEqual({ ok: true, url: 'https://wa.me/1?text=a', message: MESSAGE_WHATSAPP_OUVERT });
    expect(invoke).toHaveBeenCalledWith('ouvrir_url_externe', { url: 'https://wa.me/1?text=a' });
    expect(ouvrir).not.toHaveBeenCalled();
    window.__TALMEK_HOTE__ = { invoke: async () => Promise.reject(new Error('refus')) };
    expect((await ouvrirWhatsApp('a', '1')).ok).toBe(true);
    expect(ouvrir).toHaveBeenCalledWith('https://wa.me/1?text=a', '_blank', 'noopener,noreferrer');
  });
});
