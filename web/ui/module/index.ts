// Module screen: what the shell and other screens use.
export { EcranModule, type ExtensionsDocuments, type PropsEcranModule, type VueEcranModule } from './EcranModule';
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
