// Module screen: what the shell and other screens use.
export { EcranModule, type PropsEcranModule } from './EcranModule';
export type { ExtensionsDocuments } from './extensions';
export type { VueEcranModule } from './vue';
export { EcranModuleCoquille, brancherDocuments } from './EcranModuleCoquille';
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
