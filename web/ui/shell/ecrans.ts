// The screens the shell can show besides the dashboard. Screens added later register here.
import type { EcransDisponibles } from './contexte';
import { EcranJournal } from './EcranJournal';
import { EcranModuleCoquille } from '../module/EcranModuleCoquille';

export const ECRANS: EcransDisponibles = {
  module: EcranModuleCoquille,
  journal: EcranJournal,
};
