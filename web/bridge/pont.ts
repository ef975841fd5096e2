// Detection of the native host (desktop shell or phone bridge) and Base64 helpers for its commands.
import { IDENTITE_APPLICATION } from '../modules/identite';

/** Arguments of a host command: one object with camel-case keys. */
export type ArgumentsCommande = Record<string, unknown>;

/** The desktop shell's command bridge. Resolves with the command's text result or nothing. */
export interface PontHote {
  invoke(commande: string, args?: ArgumentsCommande): Promise<unknown>;
}

export type Plateforme = 'android' | 'windows' | 'web';

declare global {
  interface Window {
    /** Command bridge injected by the desktop shell. */
    __TALMEK_HOTE__?: PontHote;
    /** Lower-level invocation function of the desktop shell. */
    __TALMEK_INVOKE__?: (commande: string, args?: ArgumentsCommande) => Promise<unknown>;
    /** Object injected by the phone packaging. */
    __TALMEK_MOBILE__?: object;
  }
}

function fenetre(): Window | undefined {
  return typeof window === 'undefined' ? undefined : window;
}

/** The desktop bridge, or null outside the desktop shell. */
export function pontHote(): PontHote | null {
  const w = fenetre();
  if (!w) return null;
  const hote = w.__TALMEK_HOTE__;
  if (hote && typeof hote.invoke === 'function') return hote;
  const invoquer = w.__TALMEK_INVOKE__;
  if (typeof invoquer === 'function') {
    return {
      // async: a synchronous throw of the shell becomes a rejection like any command failure.
      invoke: async (commande, args = {}) => invoquer.call(w, commande, args),
    };
  }
  return null;
}

function pontMobile(): boolean {
  const m = fenetre()?.__TALMEK_MOBILE__;
  return (typeof m === 'object' && m !== null) || typeof m === 'function';
}

/** True inside the desktop shell or the phone packaging. */
export function hoteNatif(): boolean {
  return pontHote() !== null || pontMobile();
}

export function plateforme(): Plateforme {
  if (pontMobile()) return 'android';
  if (pontHote() !== null) return 'windows';
  return 'web';
}

/** Folder name for saved files: the application name without accents or unsafe characters. */
export function nomDossierApplication(nom: string = IDENTITE_APPLICATION.nom): string {
  const propre = nom
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .replace(/[^A-Za-z0-9 _-]/g, '')
    .trim();
  return propre || 'TALMEK';
}

const TRANCHE = 32_768;

/** Standard Base64 (with padding); converted in slices so large files stay within argument limits. */
export function octetsEnBase64(octets: Uint8Array | ArrayBuffer): string {
  const b = octets instanceof Uint8Array ? octets : new Uint8Array(octets);
  let binaire = '';
  for (let i = 0; i < b.length; i += TRANCHE) {
    binaire += String.fromCharCode.apply(null, b.subarray(i, i + TRANCHE) as unknown as number[]);
  }
  return btoa(binaire);
}

/** Base64 of the text's UTF-8 bytes. */
export function texteEnBase64(texte: string): string {
  return octetsEnBase64(new TextEncoder().encode(texte));
}
