// Module screen: what the shell and other screens use.
export { EcranModule, type PropsEcranModule } from './EcranModule';
export { brancherDocuments, brancherSectionsFiche, type EcranHote, type ExtensionsDocuments, type PropsSectionsFiche } from './extensions';
export { demanderOuvertureFiche } from './ouverture';
export type { VueEcranModule } from './vue';
export { EcranModuleCoquille } from './EcranModuleCoquille';
export {
  ecrireFiche,
  supprimerFichesVia,
  completerPourMutation,
  type ContexteEcriture,
  type EnvoyerMutation,
  type Mutation,
  type ResultatEcriture,
  type ResultatMutation,
} from './ecriture';
export * from './liste';
