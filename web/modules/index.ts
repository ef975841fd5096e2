import type { DefinitionModule } from './modele';

// The five modules, always in this order.
export const MODULES: DefinitionModule[] = [];
