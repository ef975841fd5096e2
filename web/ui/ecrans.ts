// The screens the shell can show besides the dashboard. Screens added later register here.
import type { EcransDisponibles } from './shell/contexte';
import { EcranJournal } from './shell/EcranJournal';
import { EcranModuleCoquille } from './module/EcranModuleCoquille';

export const ECRANS: EcransDisponibles = {
  module: EcranModuleCoquille,
  journal: EcranJournal,
};
