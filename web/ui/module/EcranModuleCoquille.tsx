// The module screen as the shell shows it: the current module and account, taken from the shell.
import { moduleParId } from '../../modules';
import { useCoquille } from '../shell/contexte';
import { EcranModule } from './EcranModule';
import { documentsBranches, sectionsFicheBranchees } from './extensions';

export function EcranModuleCoquille() {
  const c = useCoquille();
  const config = moduleParId(c.moduleId);
  if (!config) return null;
  return (
    <EcranModule
      // A new module or world starts afresh: views and dialogs reset, remembered list state taken.
      key={config.id + (c.modeFormation ? '-form' : '-op')}
      config={config}
      utilisateur={c.compte?.identifiant ?? ''}
      role={c.compte?.role ?? 'lecteur'}
      devise={c.identite.devise}
      structure={{ nomOrganisme: c.identite.nomOrganisme }}
      modeFormation={c.modeFormation}
      tablesExternes={c.liaison?.tables}
      onMutationExterne={c.liaison?.envoyerMutation}
      onEntrainerFormulaire={() => c.onEntrainerFormulaire(config.id)}
      onDonneesModifiees={c.onDonneesModifiees}
      onDirtyChange={c.onDirtyChange}
      onVueChange={(vue) => c.onVueChange(vue)}
      documents={documentsBranches()}
      sectionsFiche={sectionsFicheBranchees()}
    />
  );
}
