// Everything the dashboard shows, computed once from the module tables.
import type { Fiche } from '../modules/modele';
import { calculerAlertes, REGLAGES_ALERTES_DEFAUT, type Alerte, type ReglagesAlertes } from './alertes';
import { donneesDepuisTables, type DonneesPilotage } from './donnees';
import { preparerIndexVersements } from './index-versements';
import type { Jour } from './jours';
import { parametreModule } from './parametres';
import { soldesContrats, type OptionsSolde, type SoldeContrat } from './soldes';
import { chiffresTableau, type ChiffresTableau } from './tableau';

export interface SynthesePilotage {
  donnees: DonneesPilotage;
  soldes: SoldeContrat[];
  chiffres: ChiffresTableau;
  alertes: Alerte[];
}

/** The alert settings from the module parameters of this device. */
export function reglagesAlertes(): ReglagesAlertes {
  const jours = Number(parametreModule('module1', 'alerte_assurance_jours'));
  return {
    ...REGLAGES_ALERTES_DEFAUT,
    joursAssurance: Number.isFinite(jours) && jours >= 0 ? jours : REGLAGES_ALERTES_DEFAUT.joursAssurance,
    signalerNonConformes: parametreModule('module1', 'blocage_auto_non_conforme') !== false,
    rappelSansKm: parametreModule('module4', 'rappel_calendaire_sans_km') !== false,
  };
}

/** How balances treat the two accounts, from the module parameters of this device. */
export function optionsSolde(): OptionsSolde {
  return { comptesConfondus: parametreModule('module3', 'separation_comptes_a_b') === false };
}

export function synthesePilotage(
  tables: Readonly<Record<string, readonly Fiche[] | undefined>>,
  jour: Jour,
  reglages: ReglagesAlertes = reglagesAlertes(),
  options: OptionsSolde = optionsSolde(),
  devise = 'FCFA',
): SynthesePilotage {
  return syntheseDe(donneesDepuisTables(tables), jour, reglages, options, devise);
}

/**
 * The same synthesis, with the payments indexed first in short slices so that a large table never
 * holds the page for long; the rest walks that index.
 */
export async function synthesePilotageDifferee(
  tables: Readonly<Record<string, readonly Fiche[] | undefined>>,
  jour: Jour,
  reglages: ReglagesAlertes = reglagesAlertes(),
  options: OptionsSolde = optionsSolde(),
  devise = 'FCFA',
): Promise<SynthesePilotage> {
  const donnees = donneesDepuisTables(tables);
  await preparerIndexVersements(donnees.versements);
  return syntheseDe(donnees, jour, reglages, options, devise);
}

function syntheseDe(donnees: DonneesPilotage, jour: Jour, reglages: ReglagesAlertes, options: OptionsSolde, devise: string): SynthesePilotage {
  const soldes = soldesContrats(donnees, jour, options);
  return {
    donnees,
    soldes,
    chiffres: chiffresTableau(donnees, soldes, jour),
    alertes: calculerAlertes(donnees, jour, soldes, reglages, devise),
  };
}
