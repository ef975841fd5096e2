// Interim module view: the module's name and its record count, until the module screen exists.
import { moduleParId } from '../../modules';
import { useCoquille } from './contexte';
import { Icone } from './Icone';

export function ModuleProvisoire() {
  const c = useCoquille();
  const m = moduleParId(c.moduleId);
  if (!m) return null;
  const n = c.comptages[m.id] ?? 0;
  return (
    <section class="ecran ecran-module" data-testid="ecran-module" data-module={m.id}>
      <h1 class="titre-module">
        <Icone nom={m.icone} taille={26} /> {m.nom}
      </h1>
      <p class="texte-discret" data-testid="compte-module">
        {n} fiche(s) · {m.objetCentral}
      </p>
    </section>
  );
}
