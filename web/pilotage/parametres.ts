// Module parameters as these rules read them: the value set on this device, or the declared default.
import { lireParametreModule } from '../settings/parametres-modules';

export function parametreModule(moduleId: string, cle: string): boolean | number {
  return lireParametreModule(moduleId, cle);
}
