// Test helpers of the update: a key pair made for the run, signed manifests, and a fake bridge.
import { ed25519 } from '@noble/curves/ed25519.js';
import { sha256 } from '@noble/hashes/sha2.js';
import { bytesToHex } from '@noble/hashes/utils.js';
import type { PontHote } from '../bridge/pont';
import type { ConfigurationMaj } from '../commun/configuration';
import { texteSigne, type Manifeste } from './manifeste';

const base64Url = (octets: Uint8Array) => btoa(String.fromCharCode(...octets)).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');

/** A fresh Ed25519 key pair; the public key as the configuration writes it. */
export function clesEssai(): { secrete: Uint8Array; publique: string } {
  const secrete = ed25519.utils.randomSecretKey();
  return { secrete, publique: base64Url(ed25519.getPublicKey(secrete)) };
}

export const INSTALLEUR_ESSAI = new Uint8Array(2048).map((_, i) => (i === 0 ? 0x4d : i === 1 ? 0x5a : i % 251));
export const EMPREINTE_ESSAI = bytesToHex(sha256(INSTALLEUR_ESSAI));

/** A certified manifest of version 2.2.0 for the installer above, signed with `secrete`. */
export function manifesteEssai(secrete: Uint8Array, modifs: Partial<Manifeste> = {}, signerAvec?: Partial<Manifeste>): Manifeste {
  const m: Manifeste = {
    ok: true,
    latest_version: '2.2.0',
    statut_certification: 'CERTIFIEE_100_POURCENT',
    sha256_binaire: EMPREINTE_ESSAI,
    slug: 'flotix',
    version_code: 220,
    platform: 'windows',
    download_url: 'https://www.talmek.com/telechargements/flotix-2.2.0.exe',
    size_bytes: INSTALLEUR_ESSAI.length,
    ...modifs,
  };
  // The signature covers the manifest as given, or as `signerAvec` changes it (a forged field).
  const signe = { ...m, ...(signerAvec ?? {}) };
  return { ...m, signature_ed25519_v2: base64Url(ed25519.sign(texteSigne(signe), secrete)), ...pick(modifs, 'signature_ed25519_v2') };
}

function pick(o: Partial<Manifeste>, cle: keyof Manifeste): Partial<Manifeste> {
  return cle in o ? { [cle]: o[cle] } : {};
}

export function configurationEssai(publique: string): ConfigurationMaj {
  return {
    adressesManifeste: ['https://www.talmek.com/wp-json/talmek/v2/update/manifest', 'https://www.talmek.com/index.php?rest_route=/talmek/v2/update/manifest'],
    clesPubliques: [clesEssai().publique, publique],
  };
}

/** A bridge whose commands are answered by `repondre`; every call is recorded. */
export function pontEssai(repondre: (commande: string, args: Record<string, unknown>) => unknown): PontHote & { appels: [string, Record<string, unknown>][] } {
  const appels: [string, Record<string, unknown>][] = [];
  return {
    appels,
    async invoke(commande, args = {}) {
      appels.push([commande, args]);
      return repondre(commande, args);
    },
  };
}
