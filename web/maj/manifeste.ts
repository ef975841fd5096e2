// The update manifest: the application slug, the signed text and the checks a manifest must
// pass before an update is offered (certification, digest form, Ed25519 signature).
import { ed25519 } from '@noble/curves/ed25519.js';
import { IDENTITE_APPLICATION } from '../modules/identite';

/** The manifest fields the application reads (the server may send more). */
export interface Manifeste {
  ok?: unknown;
  latest_version?: unknown;
  message?: unknown;
  statut_certification?: unknown;
  sha256_binaire?: unknown;
  signature_ed25519_v2?: unknown;
  slug?: unknown;
  version_code?: unknown;
  platform?: unknown;
  filename?: unknown;
  download_url?: unknown;
  size_bytes?: unknown;
}

export const STATUT_CERTIFIE = 'CERTIFIEE_100_POURCENT';

export const RAISON_NON_CERTIFIEE = "Cette version n'est pas encore certifiée à 100 % par TALMEK.";
export const RAISON_EMPREINTE = 'Empreinte de sécurité SHA-256 absente ou invalide.';
export const RAISON_SIGNATURE_TRONQUEE = 'Signature numérique Ed25519 absente ou tronquée.';
export const RAISON_SIGNATURE_REFUSEE = 'Signature numérique Ed25519 refusée par votre application.';

/** The application identifier without "com.talmek.", runs of other characters as "-", lower case. */
export function slugApplication(identifiant: string = IDENTITE_APPLICATION.identifiantPaquet): string {
  return identifiant
    .replace(/^com\.talmek\./i, '')
    .replace(/[^A-Za-z0-9]+/g, '-')
    .toLowerCase();
}

const texte = (v: unknown): string => (typeof v === 'string' ? v : v === undefined || v === null ? '' : String(v));

/** The digest as the manifest signs and the host compares it: trimmed, lower case. */
export function empreinteManifeste(m: Manifeste): string {
  return texte(m.sha256_binaire).trim().toLowerCase();
}

/** The signed version code: a whole number, 0 when absent. */
export function codeVersion(m: Manifeste): number {
  const v = m.version_code;
  if (v === undefined || v === null || v === '') return 0;
  const n = typeof v === 'number' ? v : Number(texte(v).trim());
  return Number.isFinite(n) ? Math.trunc(n) : 0;
}

/** slug|latest_version|version_code|sha256 (the text the maker signs), as UTF-8 bytes. */
export function texteSigne(m: Manifeste): Uint8Array {
  const t = texte(m.slug) + '|' + texte(m.latest_version) + '|' + String(codeVersion(m)) + '|' + empreinteManifeste(m);
  return new TextEncoder().encode(t);
}

/**
 * Base64url (or standard Base64) text to bytes, padding optional; null when it is not valid
 * Base64 (a character outside the alphabet, a length that cannot be, stray padding).
 */
export function decoderBase64Url(t: string): Uint8Array | null {
  const s = t.trim().replace(/-/g, '+').replace(/_/g, '/').replace(/=+$/, '');
  if (!/^[A-Za-z0-9+/]*$/.test(s) || s.length % 4 === 1) return null;
  try {
    const binaire = atob(s + '='.repeat((4 - (s.length % 4)) % 4));
    const octets = new Uint8Array(binaire.length);
    for (let i = 0; i < binaire.length; i++) octets[i] = binaire.charCodeAt(i);
    return octets;
  } catch {
    return null;
  }
}

export type ResultatManifeste = { valide: true } | { valide: false; raison: string };

/**
 * The manifest's checks, the first failing one giving the reason: certified, a 64-hex-digit
 * digest, a 64-byte signature, and that signature verifying over the signed text with one of
 * the keys (32 bytes each, base64url).
 */
export function verifierManifeste(m: Manifeste, clesPubliques: readonly string[]): ResultatManifeste {
  if (m.statut_certification !== STATUT_CERTIFIE) return { valide: false, raison: RAISON_NON_CERTIFIEE };
  if (!/^[0-9a-f]{64}$/.test(empreinteManifeste(m))) return { valide: false, raison: RAISON_EMPREINTE };
  const signature = decoderBase64Url(texte(m.signature_ed25519_v2));
  if (!signature || signature.length !== 64) return { valide: false, raison: RAISON_SIGNATURE_TRONQUEE };
  const message = texteSigne(m);
  for (const cle of clesPubliques) {
    const octets = decoderBase64Url(cle);
    if (!octets || octets.length !== 32) continue;
    try {
      // Strict RFC 8032 verification (canonical encodings only).
      if (ed25519.verify(signature, message, octets, { zip215: false })) return { valide: true };
    } catch {
      // a key that is not a curve point verifies nothing
    }
  }
  return { valide: false, raison: RAISON_SIGNATURE_REFUSEE };
}
