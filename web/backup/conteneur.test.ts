import { describe, expect, it } from 'vitest';
import { Cedeur } from '../commun/ceder';
import { construireContenu, lireContenu } from './contenu';
import { ITERATIONS_PAR_DEFAUT, ecrireConteneur, lireConteneur, type Conteneur } from './conteneur';

const texte = (o: Uint8Array) => new TextDecoder().decode(o);
const octets = (t: string) => new TextEncoder().encode(t);
/** Byte-wise equality (a deep equal of large arrays is very slow). */
const memes = (a: Uint8Array, b: Uint8Array) => Buffer.from(a).equals(Buffer.from(b));
const tous = Uint8Array.from({ length: 300 }, (_, i) => (i * 7) % 256);

function conteneur(version: 1 | 2, donnees: Uint8Array = tous): Conteneur {
  return { version, iterations: 600000, sel: Uint8Array.from({ length: 16 }, (_, i) => 240 + i), iv: Uint8Array.from({ length: 12 }, (_, i) => i), donnees };
}

/** The container as JSON.stringify writes it: what every other writer of the format produces. */
function reference(c: Conteneur): string {
  const o: Record<string, unknown> = { version: c.version, algorithme: 'AES-256-GCM', kdf: 'PBKDF2-SHA-256', iterations: c.iterations };
  if (c.version === 2) o.compression = 'gzip';
  o.sel = [...c.sel];
  o.iv = [...c.iv];
  o.donnees = c.version === 2 ? Buffer.from(c.donnees).toString('base64') : [...c.donnees];
  return JSON.stringify(o, null, 2);
}

describe('backup container', () => {
  it.each([
    ['version 1', conteneur(1)],
    ['version 1 without data', conteneur(1, new Uint8Array(0))],
    ['version 1 with one byte', conteneur(1, Uint8Array.of(255))],
    ['version 2', conteneur(2)],
  ])('%s: writes exactly the text of JSON.stringify(…, null, 2) and reads it back', async (_cas, c) => {
    const ecrit = await ecrireConteneur(c);
    expect(texte(ecrit)).toBe(reference(c));
    const lu = await lireConteneur(ecrit);
    expect(lu).toEqual({ iterations: 600000, sel: c.sel, iv: c.iv, donnees: c.donnees, compression: c.version === 2 ? 'gzip' : null });
  });

  it('reads any white space, another key order and unknown keys', async () => {
    const compact = JSON.stringify({ donnees: [1, 2, 255], autre: { a: [1, '}'] }, iv: [3], sel: [0], iterations: 1000, version: 9 });
    expect(await lireConteneur(octets(compact))).toEqual({ iterations: 1000, sel: Uint8Array.of(0), iv: Uint8Array.of(3), donnees: Uint8Array.of(1, 2, 255), compression: null });
    const aere = '\r\n{ "sel" :[ 7 ,8 ] ,\t"iv":[9],"donnees":[ ] }\n';
    expect((await lireConteneur(octets(aere))).sel).toEqual(Uint8Array.of(7, 8));
  });

  it.each([
    ['missing', undefined, ITERATIONS_PAR_DEFAUT],
    ['null', null, ITERATIONS_PAR_DEFAUT],
    ['zero', 0, ITERATIONS_PAR_DEFAUT],
    ['as text', '1000', 1000],
  ])('iterations %s → %s', async (_cas, iterations, attendu) => {
    const j = JSON.stringify({ version: 1, iterations, sel: [1], iv: [2], donnees: [3] });
    expect((await lireConteneur(octets(j))).iterations).toBe(attendu);
  });

  it.each([
    ['not JSON', 'bonjour'],
    ['truncated', reference(conteneur(1)).slice(0, 500)],
    ['truncated version 2', reference(conteneur(2)).slice(0, -20)],
    ['an array', '[1,2,3]'],
    ['without donnees', '{"sel":[1],"iv":[2]}'],
    ['byte 256', '{"sel":[1],"iv":[2],"donnees":[256]}'],
    ['negative byte', '{"sel":[1],"iv":[2],"donnees":[-1]}'],
    ['decimal byte', '{"sel":[1],"iv":[2],"donnees":[1.5]}'],
    ['leading zero', '{"sel":[1],"iv":[2],"donnees":[01]}'],
    ['four digits', '{"sel":[1],"iv":[2],"donnees":[1000]}'],
    ['byte as text', '{"sel":[1],"iv":["1"],"donnees":[1]}'],
    ['trailing comma', '{"sel":[1],"iv":[2],"donnees":[1,]}'],
    ['missing comma', '{"sel":[1] "iv":[2],"donnees":[1]}'],
    ['text after the object', '{"sel":[1],"iv":[2],"donnees":[1]} x'],
    ['invalid Base64', '{"sel":[1],"iv":[2],"donnees":"@@@@"}'],
    ['unknown compression', '{"sel":[1],"iv":[2],"donnees":[1],"compression":"zip"}'],
    ['huge iterations', '{"sel":[1],"iv":[2],"donnees":[1],"iterations":1e12}'],
    ['negative iterations', '{"sel":[1],"iv":[2],"donnees":[1],"iterations":-5}'],
    ['invalid unknown value', '{"sel":[1],"iv":[2],"donnees":[1],"x":[1,}'],
  ])('refuses a file: %s', async (_cas, t) => {
    await expect(lireConteneur(octets(t))).rejects.toThrow();
  });

  it('yields during a long byte array and keeps every byte', async () => {
    const grand = Uint8Array.from({ length: 400_000 }, (_, i) => (i * 31 + (i >> 8)) % 256);
    const cedeur = new Cedeur(0);
    let cessions = 0;
    const ceder = cedeur.ceder.bind(cedeur);
    cedeur.ceder = async () => {
      cessions++;
      await ceder();
    };
    const ecrit = await ecrireConteneur(conteneur(1, grand), cedeur);
    expect(memes((await lireConteneur(ecrit, cedeur)).donnees, grand)).toBe(true);
    expect(cessions).toBeGreaterThan(4);
  });
});

describe('encrypted content', () => {
  const structure = { nomOrganisme: 'Taxi « Étoile » 🚕', logoDataUrl: 'data:image/png;base64,AAAA' };
  const tables = [
    ['vehicules', [{ id: 'a', immatriculation: 'BZV-1', note: 'ligne\nsuivante "citée"', vide: undefined, n: 1.5 }, { id: 'b', ok: true, rien: null }]],
    ['contrats', []],
  ] as const;

  it('is the compact JSON of { application, exporte_le, structure, tables… } in that order', async () => {
    const clair = await construireContenu({ application: 'com.talmek.flotix', exporteLe: '2026-11-21T09:14:03.512Z', structure, tables });
    expect(texte(clair)).toBe(
      JSON.stringify({ application: 'com.talmek.flotix', exporte_le: '2026-11-21T09:14:03.512Z', structure, vehicules: tables[0][1], contrats: [] }),
    );
  });

  it('is read back in slices, keeps only module tables held as arrays, refuses a record without id', async () => {
    const fiches = Array.from({ length: 3000 }, (_, i) => ({ id: 'id' + i, texte: 'é'.repeat(i % 40), v: i }));
    const clair = octets(JSON.stringify({ application: 'x', exporte_le: 't', structure, vehicules: fiches, contrats: 'non', inconnue: [1] }));
    const lu = await lireContenu(clair, ['vehicules', 'contrats']);
    expect(lu).toEqual({ application: 'x', exporte_le: 't', structure, tables: { vehicules: fiches } });
    expect(await lireContenu(octets('{"structure":[1],"vehicules":[]}'), ['vehicules'])).toEqual({ tables: { vehicules: [] } });
    for (const mauvais of ['[]', '{"vehicules":[{"x":1}]}', '{"vehicules":[{"id":""}]}', '{"vehicules":[1]}', '{"vehicules":[{"id":"a"},]}', '{"vehicules":[{"id":"a"}]']) {
      await expect(lireContenu(octets(mauvais), ['vehicules'])).rejects.toThrow();
    }
  });
});
