// PIN and password hashing (PBKDF2-HMAC-SHA-256) and random salts, through WebCrypto.
// deriveBits runs off the page's thread, so a 600,000-iteration derivation does not freeze it.
// A page without WebCrypto's subtle part (a browser on a plain-http LAN address) uses a
// pure implementation that yields to the page between rounds.
import { pbkdf2Async } from '@noble/hashes/pbkdf2.js';
import { sha256 } from '@noble/hashes/sha2.js';

export const ITERATIONS_PAR_DEFAUT = 600_000;

function enHex(octets: Uint8Array): string {
  let s = '';
  for (const o of octets) s += o.toString(16).padStart(2, '0');
  return s;
}

function depuisHex(hex: string): Uint8Array<ArrayBuffer> {
  if (hex.length % 2 !== 0 || /[^0-9a-fA-F]/.test(hex)) {
    throw new Error('Sel invalide : texte hexadécimal attendu');
  }
  const octets = new Uint8Array(hex.length / 2);
  for (let i = 0; i < octets.length; i++) octets[i] = parseInt(hex.slice(2 * i, 2 * i + 2), 16);
  return octets;
}

/** PBKDF2-HMAC-SHA-256 of the secret's UTF-8 bytes with the hex salt; 32 bytes as lower-case hex. */
export async function hacherSecret(
  secret: string,
  selHex: string,
  iterations: number = ITERATIONS_PAR_DEFAUT,
): Promise<string> {
  const sel = depuisHex(selHex);
  const octetsSecret = new TextEncoder().encode(secret);
  if (!globalThis.crypto?.subtle) {
    return enHex(await pbkdf2Async(sha256, octetsSecret, sel, { c: iterations, dkLen: 32, asyncTick: 10 }));
  }
  const cle = await crypto.subtle.importKey(
    'raw',
    octetsSecret,
    'PBKDF2',
    false,
    ['deriveBits'],
  );
  const bits = await crypto.subtle.deriveBits(
    { name: 'PBKDF2', hash: 'SHA-256', salt: sel, iterations },
    cle,
    256,
  );
  return enHex(new Uint8Array(bits));
}

/** `octets` random bytes as lower-case hex. */
export function genererSelHex(octets = 16): string {
  const tampon = new Uint8Array(octets);
  crypto.getRandomValues(tampon);
  return enHex(tampon);
}
