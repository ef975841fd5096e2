// Types of scripts/navigateur.mjs for the TypeScript end-to-end helpers.
import type { BrowserContext } from 'playwright-core';

export declare const CHEMIN_CHROMIUM: string;
export declare const ARGUMENTS_CHROMIUM: string[];
export declare const TYPES_CONTENU: Readonly<Record<string, string>>;

export interface Serveur {
  url: string;
  fermer(): Promise<void>;
}

export declare function servirDossier(racine: string, options?: { cachable?: boolean }): Promise<Serveur>;
export declare function lancerContexte(
  dossierProfil: string,
  options?: { viewport?: { width: number; height: number } },
): Promise<BrowserContext>;
