// Module parameters (declared with their defaults in each module definition), as set on this
// device. Read anywhere with `lireParametreModule`; the settings screen edits them.
import { MODULES, moduleParId } from '../modules';
import { completerCalculs, valeursInitiales } from '../modules/fiche';
import type { DefinitionModule, Fiche, ParametreModule } from '../modules/modele';

/** Local-storage key: { [module id]: { [parameter key]: value } }. */
export const CLE_PARAMETRES_MODULES = 'talmek-parametres-modules-v1';

/** Window event sent after a change, so that open screens can re-read. */
export const EVENEMENT_PARAMETRES_MODULES = 'talmek-parametres-modules';

export type ValeurParametre = boolean | number;

type Stockes = Record<string, Record<string, unknown>>;

function stockageLocal(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

function definitionModule(module: string | DefinitionModule): DefinitionModule {
  if (typeof module !== 'string') return module;
  const d = moduleParId(module);
  if (!d) throw new Error(`Module inconnu : ${module}`);
  return d;
}

function declaration(module: DefinitionModule, cle: string): ParametreModule {
  const p = module.parametres.find((x) => x.cle === cle);
  if (!p) throw new Error(`Paramètre inconnu : ${module.id}.${cle}`);
  return p;
}

/** Whole-number range of a numeric parameter: days up to ten years, months up to fifty, else amounts. */
export function bornesParametre(p: ParametreModule): { min: number; max: number } {
  if (p.cle.endsWith('_jours')) return { min: 0, max: 3650 };
  if (p.cle.endsWith('_mois')) return { min: 0, max: 600 };
  return { min: 0, max: 1_000_000_000 };
}

/**
 * A value as the parameter takes it, or null when it does not fit: a boolean for a boolean
 * parameter; for a numeric one a whole number within its range (a numeric text is read).
 */
export function valeurParametreValide(p: ParametreModule, v: unknown): ValeurParametre | null {
  if (typeof p.defaut === 'boolean') return typeof v === 'boolean' ? v : null;
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v.trim()) : NaN;
  const { min, max } = bornesParametre(p);
  return Number.isInteger(n) && n >= min && n <= max ? n : null;
}

function lireStockes(stockage: Storage | null): Stockes {
  try {
    const texte = stockage?.getItem(CLE_PARAMETRES_MODULES);
    const brut: unknown = texte ? JSON.parse(texte) : null;
    return brut && typeof brut === 'object' && !Array.isArray(brut) ? (brut as Stockes) : {};
  } catch {
    return {};
  }
}

/**
 * The value of a declared module parameter on this device: the stored value when it fits the
 * parameter, else the declared default. Throws for a module or key that is not declared.
 */
export function lireParametreModule(
  module: string | DefinitionModule,
  cle: string,
  stockage: Storage | null = stockageLocal(),
): ValeurParametre {
  const d = definitionModule(module);
  const p = declaration(d, cle);
  const stockes = lireStockes(stockage)[d.id];
  const v = stockes && typeof stockes === 'object' ? valeurParametreValide(p, stockes[cle]) : null;
  return v ?? p.defaut;
}

/** Every parameter of a module with its current value, in declaration order. */
export function lireParametresModule(
  module: string | DefinitionModule,
  stockage: Storage | null = stockageLocal(),
): { parametre: ParametreModule; valeur: ValeurParametre; parDefaut: boolean }[] {
  const d = definitionModule(module);
  return d.parametres.map((p) => {
    const valeur = lireParametreModule(d, p.cle, stockage);
    return { parametre: p, valeur, parDefaut: valeur === p.defaut };
  });
}

function ecrireStockes(stockes: Stockes, stockage: Storage | null): boolean {
  try {
    if (!stockage) return false;
    if (Object.keys(stockes).length === 0) stockage.removeItem(CLE_PARAMETRES_MODULES);
    else stockage.setItem(CLE_PARAMETRES_MODULES, JSON.stringify(stockes));
  } catch {
    return false;
  }
  try {
    globalThis.dispatchEvent?.(new Event(EVENEMENT_PARAMETRES_MODULES));
  } catch {
    // no window (tests in Node): nobody to tell
  }
  return true;
}

export interface ResultatParametre {
  ok: boolean;
  message: string;
  valeur: ValeurParametre;
}

/**
 * Stores a parameter's value on this device. A value that does not fit changes nothing and says
 * why; the default value is stored as "no value" so that a later default change applies.
 */
export function ecrireParametreModule(
  module: string | DefinitionModule,
  cle: string,
  valeur: unknown,
  stockage: Storage | null = stockageLocal(),
): ResultatParametre {
  const d = definitionModule(module);
  const p = declaration(d, cle);
  const v = valeurParametreValide(p, valeur);
  if (v === null) {
    const { min, max } = bornesParametre(p);
    const attendu = typeof p.defaut === 'boolean' ? 'choisissez activé ou désactivé' : `saisissez un nombre entier de ${grouper(min)} à ${grouper(max)}`;
    return {
      ok: false,
      message: `« ${p.libelle} » : ${attendu}.`,
      valeur: lireParametreModule(d, cle, stockage),
    };
  }
  const stockes = lireStockes(stockage);
  const duModule = { ...(stockes[d.id] ?? {}) };
  if (v === p.defaut) delete duModule[cle];
  else duModule[cle] = v;
  if (Object.keys(duModule).length) stockes[d.id] = duModule;
  else delete stockes[d.id];
  if (!ecrireStockes(stockes, stockage)) {
    return { ok: false, message: "Le réglage n'a pas pu être mémorisé sur cet appareil.", valeur: lireParametreModule(d, cle, stockage) };
  }
  return { ok: true, message: `« ${p.libelle} » enregistré : ${libelleValeur(v)}.`, valeur: v };
}

/** Forgets every stored value: each parameter takes its declared default again. */
export function retablirParametresModules(stockage: Storage | null = stockageLocal()): boolean {
  return ecrireStockes({}, stockage);
}

/** A value as the editor and its messages show it. */
export function libelleValeur(v: ValeurParametre): string {
  if (typeof v === 'boolean') return v ? 'activé' : 'désactivé';
  return grouper(v);
}

/** Digits grouped by three with ordinary spaces. */
function grouper(n: number): string {
  return String(n).replace(/\B(?=(\d{3})+(?!\d))/g, ' ');
}

/** The modules that declare parameters, in module order. */
export function modulesAvecParametres(): DefinitionModule[] {
  return MODULES.filter((m) => m.parametres.length > 0);
}

/**
 * Parameters that propose a new record's initial value: module → field → [parameter's module,
 * parameter]. The weekly amount and the three solidarity contributions of a new contract.
 */
const VALEURS_PROPOSEES: Record<string, Record<string, [string, string]>> = {
  module2: {
    montant_versement_ref: ['module2', 'versement_moto_hebdo_defaut'],
    contribution_cat_c: ['module5', 'cat_c_defaut'],
    contribution_cat_b: ['module5', 'cat_b_defaut'],
    contribution_cat_a: ['module5', 'cat_a_defaut'],
  },
};

/** A new record's initial values, with the values this device's parameters propose. */
export function valeursInitialesProposees(module: DefinitionModule, stockage: Storage | null = stockageLocal()): Fiche {
  const valeurs = valeursInitiales(module);
  const proposees = VALEURS_PROPOSEES[module.id];
  if (!proposees) return valeurs;
  for (const [cle, [m, p]] of Object.entries(proposees)) valeurs[cle] = lireParametreModule(m, p, stockage);
  return completerCalculs(module, valeurs);
}
