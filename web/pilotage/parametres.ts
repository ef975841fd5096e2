// Module parameters as these rules read them.
import { moduleParId } from '../modules';

/** The parameter's value on this device, or its declared default. */
export function parametreModule(moduleId: string, cle: string): boolean | number {
  const p = moduleParId(moduleId)?.parametres.find((x) => x.cle === cle);
  if (!p) throw new Error(`Paramètre inconnu : ${moduleId}.${cle}`);
  return p.defaut;
}
