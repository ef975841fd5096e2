import { afterEach, describe, expect, it, vi } from 'vitest';
import { texteEnBase64 } from './pont';
import { MESSAGE_WHATSAPP_OUVERT, adresseWhatsApp, enregistrerFichier, enregistrerFichierOctets, ouvrirWhatsApp } from './fichiers';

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

describe('saving bytes', () => {
  it('hands the host the Base64 its converter makes, and reports a failed conversion as a save failure', async () => {
    const invoke = vi.fn(async () => '/home/a/Documents/TALMEK Flotix/f.json');
    window.__TALMEK_HOTE__ = { invoke };
    const octets = new TextEncoder().encode('{"a":1}');
    const r = await enregistrerFichierOctets('f.json', 'application/json', octets, false, async (o) => Buffer.from(o).toString('base64'));
    expect(r.ok).toBe(true);
    expect(invoke).toHaveBeenCalledWith('enregistrer_fichier_local', {
      dossierApp: 'TALMEK Flotix',
      nomFichier: 'f.json',
      contenuBase64: 'eyJhIjoxfQ==',
      ouvrirApres: false,
    });
    const echec = await enregistrerFichierOctets('f.json', 'application/json', octets, false, async () => Promise.reject(new RangeError('Invalid string length')));
    expect(echec).toEqual({ ok: false, chemin: '', message: "Échec d'enregistrement Windows : Invalid string length" });
  });

  it('downloads the bytes as they are in a plain browser', async () => {
    let blob: Blob | null = null;
    vi.spyOn(URL, 'createObjectURL').mockImplementation((b) => {
      blob = b as Blob;
      return 'blob:x';
    });
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => undefined);
    const octets = Uint8Array.of(0, 255, 10);
    expect(await enregistrerFichierOctets('f.json', 'application/json', octets)).toEqual({ ok: true, chemin: 'f.json', message: 'Fichier « f.json » téléchargé.' });
    expect(new Uint8Array(await blob!.arrayBuffer())).toEqual(octets);
    expect(blob!.type).toBe('application/json');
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
