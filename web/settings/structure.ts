// Organisation identity (`structure`) and the supported countries and currencies.
import { definirIndicatifTelephone } from '../commun/libelles';
import { messageErreur } from '../commun/erreurs';
import { lireParametre, ecrireStructure } from '../store';

export interface Pays {
  nom: string;
  code: string;
  indicatif: string;
  /** ISO currency. */
  devise: string;
  deviseAffichee: string;
}

/** Supported countries, in display order. */
export const PAYS: readonly Pays[] = [
  { nom: 'Cameroun', code: 'CM', indicatif: '+237', devise: 'XAF', deviseAffichee: 'FCFA' },
  { nom: 'République centrafricaine', code: 'CF', indicatif: '+236', devise: 'XAF', deviseAffichee: 'FCFA' },
  { nom: 'République du Congo', code: 'CG', indicatif: '+242', devise: 'XAF', deviseAffichee: 'FCFA' },
  { nom: 'Gabon', code: 'GA', indicatif: '+241', devise: 'XAF', deviseAffichee: 'FCFA' },
  { nom: 'Tchad', code: 'TD', indicatif: '+235', devise: 'XAF', deviseAffichee: 'FCFA' },
  { nom: 'Bénin', code: 'BJ', indicatif: '+229', devise: 'XOF', deviseAffichee: 'FCFA' },
  { nom: 'Burkina Faso', code: 'BF', indicatif: '+226', devise: 'XOF', deviseAffichee: 'FCFA' },
  { nom: "Côte d'Ivoire", code: 'CI', indicatif: '+225', devise: 'XOF', deviseAffichee: 'FCFA' },
  { nom: 'Mali', code: 'ML', indicatif: '+223', devise: 'XOF', deviseAffichee: 'FCFA' },
  { nom: 'Niger', code: 'NE', indicatif: '+227', devise: 'XOF', deviseAffichee: 'FCFA' },
  { nom: 'Sénégal', code: 'SN', indicatif: '+221', devise: 'XOF', deviseAffichee: 'FCFA' },
  { nom: 'Togo', code: 'TG', indicatif: '+228', devise: 'XOF', deviseAffichee: 'FCFA' },
  { nom: 'République démocratique du Congo', code: 'CD', indicatif: '+243', devise: 'CDF', deviseAffichee: 'CDF' },
];

/** The country with this code, or the République du Congo. */
export function paysParCode(code: string | undefined | null): Pays {
  return PAYS.find((p) => p.code === code) ?? PAYS.find((p) => p.code === 'CG')!;
}

/** A country as shown in selection lists: name (prefix — currency). */
export function libellePays(p: Pays): string {
  return `${p.nom} (${p.indicatif} — ${p.deviseAffichee})`;
}

/** The two-line header mentions for a country: its name, then its currency. */
export function mentionsPays(p: Pays): string {
  return `${p.nom}\nDevise : ${p.deviseAffichee} (${p.devise})`;
}

export interface Structure {
  nomOrganisme: string;
  niveaux: string[];
  paysCode: string;
  devise: string;
  mentionsDroite: string;
  villeSignature: string;
  signataireTitre: string;
  signataireNom: string;
  signataireFonction: string;
  afficherLogo: boolean;
  apposerSignature: boolean;
  apposerCachet: boolean;
  logoDataUrl?: string;
  signatureDataUrl?: string;
  cachetDataUrl?: string;
}

export function structureParDefaut(): Structure {
  return {
    nomOrganisme: 'Mon Entreprise',
    niveaux: [],
    paysCode: 'CG',
    devise: 'FCFA',
    mentionsDroite: 'République du Congo\nDevise : FCFA (XAF)',
    villeSignature: 'Brazzaville',
    signataireTitre: '',
    signataireNom: '',
    signataireFonction: 'Le Responsable',
    afficherLogo: false,
    apposerSignature: false,
    apposerCachet: false,
  };
}

/** A stored object laid over the defaults key by key: a missing key (or null) takes its default. */
export function structureSurDefauts(stockee: unknown): Structure {
  const resultat: Record<string, unknown> = { ...structureParDefaut() };
  if (stockee && typeof stockee === 'object' && !Array.isArray(stockee)) {
    for (const [cle, valeur] of Object.entries(stockee)) {
      if (valeur !== undefined && valeur !== null) resultat[cle] = valeur;
    }
  }
  return resultat as unknown as Structure;
}

/** The identity after choosing a country: its code, displayed currency and header mentions. */
export function structurePourPays(s: Structure, code: string): Structure {
  const p = paysParCode(code);
  return { ...s, paysCode: p.code, devise: p.deviseAffichee, mentionsDroite: mentionsPays(p) };
}

let courante: Structure = structureParDefaut();
const abonnes = new Set<(s: Structure) => void>();

/** The identity in memory (defaults until loaded). */
export function structureCourante(): Structure {
  return courante;
}

/**
 * Replaces the identity in memory (edits in progress, a received snapshot, a restore), gives the
 * telephone boxes' example number the country's dialling prefix and tells the listeners.
 */
export function definirStructureCourante(s: unknown): Structure {
  courante = structureSurDefauts(s);
  definirIndicatifTelephone(paysParCode(courante.paysCode).indicatif);
  for (const f of abonnes) f(courante);
  return courante;
}

/** Calls `f` after every change of the identity in memory; returns the unsubscribe function. */
export function ecouterStructure(f: (s: Structure) => void): () => void {
  abonnes.add(f);
  return () => abonnes.delete(f);
}

/** Reads the stored identity over the defaults and makes it the current one. */
export async function chargerStructure(): Promise<Structure> {
  return definirStructureCourante(await lireParametre('structure'));
}

/**
 * Where a running team server takes the new identity so that collaborators get it with their
 * next snapshot. The team-server integration plugs itself in here; nothing is pushed otherwise.
 */
export type DiffusionStructure = (s: Structure) => void | Promise<void>;
let diffusion: DiffusionStructure | null = null;

export function brancherDiffusionStructure(f: DiffusionStructure | null): void {
  diffusion = f;
}

export const MESSAGE_STRUCTURE_ENREGISTREE = 'Identité et préférences documentaires enregistrées.';

export interface ResultatStructure {
  ok: boolean;
  message: string;
  structure: Structure;
}

/**
 * Makes `nouvelle` the current identity, stores it and journals MAJ_PARAMETRES (in one
 * transaction), then hands it to the team server when one is plugged in.
 */
export async function enregistrerStructure(
  nouvelle: Structure,
  utilisateur: string,
  message: string = MESSAGE_STRUCTURE_ENREGISTREE,
): Promise<ResultatStructure> {
  const structure = definirStructureCourante(nouvelle);
  try {
    await ecrireStructure(nouvelle, {
      utilisateur,
      action: 'MAJ_PARAMETRES',
      cible: 'structure',
      details: String(nouvelle.nomOrganisme ?? ''),
    });
  } catch (e) {
    const cause = messageErreur(e);
    return { ok: false, message: `L'identité n'a pas pu être enregistrée : ${cause}`, structure };
  }
  if (diffusion) {
    try {
      await diffusion(structure);
    } catch {
      // The next snapshot published by the team server carries the stored identity anyway.
    }
  }
  return { ok: true, message, structure };
}
