// Test helpers: a fresh in-memory store per test and two small module definitions.
import { IDBFactory } from 'fake-indexeddb';
import type { Champ, DefinitionModule, Fiche } from '../modules/modele';
import { nombre } from '../modules/regles';
import { ouvrirMagasin, utiliserMagasin, type Magasin, type OptionsMagasin } from './base';

function moduleEssai(id: string, table: string, champs: Champ[], colonnes: string[], exemples: Fiche[]): DefinitionModule {
  return {
    id,
    nom: `Module ${id}`,
    icone: 'camion',
    table,
    objetCentral: 'Fiche',
    champs,
    colonnes,
    triDefaut: { colonne: colonnes[0] ?? 'id', sens: 'asc' },
    indicateurs: [],
    documents: [],
    parametres: [],
    exemples,
  };
}

export const MODULES_ESSAI: DefinitionModule[] = [
  moduleEssai(
    'module1',
    'vehicules',
    [
      { cle: 'immatriculation', libelle: 'Immatriculation', type: 'texte' },
      { cle: 'prix', libelle: 'Prix (FCFA)', type: 'montant' },
      { cle: 'taxe', libelle: 'Taxe (FCFA)', type: 'calcule', calcule: (f) => Math.round(nombre(f.prix) * 0.1) },
      { cle: 'total', libelle: 'Total (FCFA)', type: 'calcule', calcule: (f) => nombre(f.prix) + nombre(f.taxe) },
    ],
    ['immatriculation', 'prix', 'total', 'taxe', 'autre'],
    [
      { immatriculation: 'AB-001', prix: 1000 },
      { immatriculation: 'AB-002', prix: 250 },
    ],
  ),
  moduleEssai(
    'module2',
    'contrats',
    [
      { cle: 'numero_contrat', libelle: 'N° de contrat', type: 'texte' },
      { cle: 'montant', libelle: 'Montant (FCFA)', type: 'montant' },
    ],
    ['', 'numero_contrat', 'id', 'numero_contrat', 'montant'],
    [{ numero_contrat: 'CTR-1', montant: 500 }],
  ),
];

/** Opens a fresh store (new in-memory engine) and makes it the shared one. */
export async function magasinEssai(options: OptionsMagasin = {}): Promise<Magasin> {
  const m = await ouvrirMagasin({ fabrique: new IDBFactory(), modules: MODULES_ESSAI, ...options });
  await utiliserMagasin(m);
  return m;
}
