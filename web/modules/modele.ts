// Module definition model: business content is data; rules are plain functions.

/** A record's values keyed by field `cle`, plus the metadata fields of the store. */
export type Valeur = string | number | boolean | null | undefined;
export type Fiche = Record<string, Valeur>;

export type TypeChamp =
  | 'texte'
  | 'textarea'
  | 'select'
  | 'statut'
  | 'date'
  | 'montant'
  | 'entier'
  | 'decimal'
  | 'calcule'
  | 'reference';

export interface Champ {
  cle: string;
  libelle: string;
  type: TypeChamp;
  obligatoire?: boolean;
  court?: boolean;
  options?: string[];
  /** Initial value of a new record, evaluated each time a record is started. */
  auto?: () => Valeur;
  /** Computed value, for `calcule` fields. */
  calcule?: (fiche: Fiche) => number;
  /** Target table, for `reference` fields. */
  reference?: string;
  /** The field is shown and validated only while this holds. */
  afficheSi?: (fiche: Fiche) => boolean;
}

export interface Indicateur {
  libelle: string;
  formule: (fiches: Fiche[]) => number;
  estMontant?: boolean;
  unite?: string;
}

export interface DocumentModule {
  id: string;
  nom: string;
  format: 'A4';
  signable: boolean;
}

export interface ParametreModule {
  cle: string;
  libelle: string;
  defaut: boolean | number;
}

export interface DefinitionModule {
  id: string;
  nom: string;
  nomCourt?: string;
  icone: string;
  table: string;
  objetCentral: string;
  champs: Champ[];
  colonnes: string[];
  triDefaut: { colonne: string; sens: 'asc' | 'desc' };
  indicateurs: Indicateur[];
  documents: DocumentModule[];
  parametres: ParametreModule[];
  exemples: Fiche[];
}
