import type { DefinitionModule } from './modele';
import { module1 } from './module1';
import { module2 } from './module2';
import { module3 } from './module3';
import { module4 } from './module4';
import { module5 } from './module5';

// The five modules, always in this order.
export const MODULES: DefinitionModule[] = [module1, module2, module3, module4, module5];

/** The module with this id ("module1" … "module5"), if any. */
export function moduleParId(id: string): DefinitionModule | undefined {
  return MODULES.find((m) => m.id === id);
}

/** The module whose store table has this name, if any. */
export function moduleParTable(table: string): DefinitionModule | undefined {
  return MODULES.find((m) => m.table === table);
}
