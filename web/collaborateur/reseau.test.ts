// Detection of the main device and the device label.
import { describe, expect, it, vi } from 'vitest';
import { detecterAppareilMaitre, libelleAppareil, type PageDetection } from './reseau';

const json = (corps: unknown, statut = 200, type = 'application/json; charset=utf-8') =>
  new Response(JSON.stringify(corps), { status: statut, headers: { 'Content-Type': type } });
const INFO = { mode_principal: true, app_nom: 'TALMEK Flotix', app_version: '2.1.0', structure_nom: 'Taxi Plus', revision: 7 };

describe('detecterAppareilMaitre', () => {
  const page = (adresse: string, marquee = false, pont = false): PageDetection => ({ adresse, marquee, pont });

  it.each([
    ['the desktop window (bridge, no code, no join path)', page('talmek://app/index.html', true, true), null, false],
    ['another web server without marker, path or code', page('http://exemple.test/index.html'), null, false],
    ['the marked address without join path or code', page('http://192.168.1.20:47820/', true), json(INFO), true],
    ['the invitation link', page('http://192.168.1.20:47820/rejoindre-equipe?invite=%20048213'), json(INFO), true],
    ['a marked page whose server is gone', page('http://192.168.1.20:47820/', true), 'reseau', false],
    ['the join path whose server is gone', page('http://192.168.1.20:47820/rejoindre-equipe'), 'reseau', true],
    ['a code answered by an error status', page('http://h/?invite=1'), json({}, 500), true],
    ['a code answered by HTML', page('http://h/?invite=1'), new Response('<html>', { headers: { 'Content-Type': 'text/html' } }), false],
    ['a code answered by other JSON', page('http://h/?invite=1'), json({ mode_principal: false }), true],
    ['a marked page answered by other JSON', page('http://h/', true), json({ autre: 1 }), false],
    ['the join path with a bridge (main window opening a link)', page('talmek://app/rejoindre-equipe?invite=1', false, true), json(INFO), true],
  ])('%s', async (_cas, p, reponse, attendu) => {
    const recuperer = vi.fn(async () => {
      if (reponse === 'reseau') throw new TypeError('Failed to fetch');
      return reponse as Response;
    });
    const d = await detecterAppareilMaitre(p, recuperer);
    expect(d.estSecondaire).toBe(attendu);
    expect(recuperer).toHaveBeenCalledTimes(reponse === null ? 0 : 1);
  });

  it('keeps the names, the revision and the trimmed code of a main device', async () => {
    const recuperer = vi.fn(async () => json(INFO));
    const d = await detecterAppareilMaitre(page('http://192.168.1.20:47820/rejoindre-equipe?invite=%20048213%20'), recuperer);
    expect(d).toEqual({ estSecondaire: true, app_nom: 'TALMEK Flotix', app_version: '2.1.0', structure_nom: 'Taxi Plus', revision: 7, inviteParam: '048213' });
    expect(recuperer).toHaveBeenCalledWith('/api/wifi/info', expect.objectContaining({ cache: 'no-store', headers: { Accept: 'application/json' } }));
  });
});

describe('libelleAppareil', () => {
  it.each([
    ['Mozilla/5.0 (Linux; ANDROID 13; SM-A145F) AppleWebKit/537.36 Chrome/120 Mobile', 'Téléphone / Tablette Android'],
    ['Mozilla/5.0 (iPhone; CPU iPhone OS 17_2 like Mac OS X)', 'iPhone / iPad'],
    ['Mozilla/5.0 (iPad; CPU OS 16_0 like Mac OS X)', 'iPhone / iPad'],
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64)', 'Ordinateur Windows'],
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_1)', 'Ordinateur Mac'],
    ['Mozilla/5.0 (X11; Linux x86_64)', 'Navigateur collaborateur'],
  ])('%s → %s', (ua, attendu) => {
    expect(libelleAppareil(ua)).toBe(attendu);
  });
});
