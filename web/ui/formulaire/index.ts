// Record form and field input: what other screens use.
export { FormulaireFiche, type OptionsCreationRapide, type PropsFormulaire } from './FormulaireFiche';
export {
  CreationRapide,
  champsCreationRapide,
  validerCreationRapide,
  type CreationReussie,
  type EcrireFiche,
  type ResultatEcriture,
} from './CreationRapide';
export { ChampDate } from './ChampDate';
export { Calendrier } from './Calendrier';
export { agencerChamps, colonnesTelephone, type PlacementChamp, type Profil, type ClasseTelephone } from './agencement';
export { validerDate, masquerDate, controlerSaisieDate, controlerSortieDate, type ResultatDate } from './dates';
export { lireSaisieNumerique, afficherNombre } from './numerique';
export { validerFormulaire, champsVisibles, NOMBRE_MAX, type ErreursChamps } from './validation';
