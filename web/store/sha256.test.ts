import { sha256 } from '@noble/hashes/sha2.js';
import { bytesToHex, utf8ToBytes } from '@noble/hashes/utils.js';
import { describe, expect, it } from 'vitest';
import { sha256Hex } from './sha256';

async function webcrypto(texte: string): Promise<string> {
  const o = new Uint8Array(await crypto.subtle.digest('SHA-256', new TextEncoder().encode(texte)));
  return Array.from(o, (b) => b.toString(16).padStart(2, '0')).join('');
}

describe('sha256Hex', () => {
  it.each([
    ['', 'e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855'],
    ['abc', 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad'],
    [
      'abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq',
      '248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1',
    ],
  ])('reference vector %#', (texte, attendu) => {
    expect(sha256Hex(texte)).toBe(attendu);
  });

  it('agrees with WebCrypto and @noble/hashes around block boundaries and in UTF-8', async () => {
    const textes = [
      ...[55, 56, 63, 64, 65, 119, 120, 128, 1000, 5000].map((n) => 'a'.repeat(n)),
      'é|€|𝄞|ligne\nsuivante',
      `${'0'.repeat(64)}|2026-11-21T09:14:03.512Z|alice|MAJ_PARAMETRES|structure|Taxis « Léopard » | Brazzaville`,
      'é'.repeat(40),
    ];
    for (const t of textes) {
      const attendu = await webcrypto(t);
      expect(sha256Hex(t), t.slice(0, 20)).toBe(attendu);
      expect(bytesToHex(sha256(utf8ToBytes(t)))).toBe(attendu);
    }
  });
});
