// Key derivation and authenticated encryption through the platform's WebCrypto.
import { joindre } from '../commun/octets';

/** Salt and initialisation vector lengths written on export. */
export const OCTETS_SEL = 16;
export const OCTETS_IV = 12;

function sousCrypto(): SubtleCrypto {
  const s = globalThis.crypto?.subtle;
  if (!s) throw new Error('Chiffrement indisponible sur cette page (contexte non sécurisé).');
  return s;
}

/** Random bytes from the platform's cryptographic source. */
export function octetsAleatoires(n: number): Uint8Array {
  return globalThis.crypto.getRandomValues(new Uint8Array(n));
}

/** PBKDF2 with HMAC-SHA-256 over the UTF-8 bytes of the pass phrase: a 256-bit AES-GCM key. */
export async function deriverCle(phrase: string, sel: Uint8Array, iterations: number): Promise<CryptoKey> {
  const s = sousCrypto();
  const base = await s.importKey('raw', new TextEncoder().encode(phrase) as BufferSource, 'PBKDF2', false, ['deriveKey']);
  return s.deriveKey(
    { name: 'PBKDF2', hash: 'SHA-256', salt: sel as BufferSource, iterations },
    base,
    { name: 'AES-GCM', length: 256 },
    false,
    ['encrypt', 'decrypt'],
  );
}

/** AES-256-GCM with a 128-bit tag and no additional data: the ciphertext followed by the tag. */
export async function chiffrer(cle: CryptoKey, iv: Uint8Array, clair: Uint8Array): Promise<Uint8Array> {
  return new Uint8Array(await sousCrypto().encrypt({ name: 'AES-GCM', iv: iv as BufferSource, tagLength: 128 }, cle, clair as BufferSource));
}

/** Rejects when the key is wrong or the data were changed (the tag does not match). */
export async function dechiffrer(cle: CryptoKey, iv: Uint8Array, donnees: Uint8Array): Promise<Uint8Array> {
  return new Uint8Array(await sousCrypto().decrypt({ name: 'AES-GCM', iv: iv as BufferSource, tagLength: 128 }, cle, donnees as BufferSource));
}

/** Input handed to a compression stream at a time: each piece is one short task of the page. */
const TRANCHE_FLUX = 1 << 18;

async function transformer(octets: Uint8Array, flux: CompressionStream | DecompressionStream): Promise<Uint8Array> {
  const ecrivain = flux.writable.getWriter();
  // Written piece by piece while the output is read, or the stream would stall.
  const ecriture = (async () => {
    for (let i = 0; i < octets.length; i += TRANCHE_FLUX) {
      await ecrivain.ready;
      ecrivain.write(octets.subarray(i, i + TRANCHE_FLUX) as BufferSource).catch(() => undefined);
    }
    await ecrivain.close();
  })();
  ecriture.catch(() => undefined);
  const lecteur = flux.readable.getReader();
  const morceaux: Uint8Array[] = [];
  for (;;) {
    const { done, value } = await lecteur.read();
    if (done) break;
    morceaux.push(value as Uint8Array);
  }
  await ecriture;
  return joindre(morceaux);
}

/** gzip (RFC 1952), through the platform's compression streams. */
export function compresser(octets: Uint8Array): Promise<Uint8Array> {
  return transformer(octets, new CompressionStream('gzip'));
}

export function decompresser(octets: Uint8Array): Promise<Uint8Array> {
  return transformer(octets, new DecompressionStream('gzip'));
}
