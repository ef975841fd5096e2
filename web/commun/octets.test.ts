import { describe, expect, it } from 'vitest';
import { depuisBase64, enBase64 } from './octets';

/** Byte-wise equality (a deep equal of large arrays is very slow). */
const memes = (a: Uint8Array, b: Uint8Array) => Buffer.from(a).equals(Buffer.from(b));

describe('Base64 in slices', () => {
  it('round-trips every length around the slice size and refuses invalid text', async () => {
    for (const n of [0, 1, 2, 3, 49_151, 49_152, 49_153, 100_000]) {
      const o = Uint8Array.from({ length: n }, (_, i) => (i * 13) % 256);
      const b = await enBase64(o);
      expect(b).toBe(Buffer.from(o).toString('base64'));
      expect(memes(await depuisBase64(b), o)).toBe(true);
    }
    for (const mauvais of ['abc', 'ab=c', 'a b=', 'AAAA=AAA']) await expect(depuisBase64(mauvais)).rejects.toThrow();
  });
});
