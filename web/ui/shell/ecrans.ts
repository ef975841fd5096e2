// The screens the shell can show besides the dashboard. Screens added later register here.
import type { EcransDisponibles } from './contexte';
import { EcranJournal } from './EcranJournal';
import { ModuleProvisoire } from './ModuleProvisoire';

export const ECRANS: EcransDisponibles = {
  module: ModuleProvisoire,
  journal: EcranJournal,
};
