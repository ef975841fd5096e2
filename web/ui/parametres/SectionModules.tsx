// The module parameters declared by the module definitions, as set on this device: a switch for
// each yes/no parameter, a whole-number box for each numeric one (stored when it is left or on
// Enter, refused with a message when it does not fit), and a reset to the declared defaults.
import { useEffect, useState } from 'preact/hooks';
import type { DefinitionModule, ParametreModule } from '../../modules/modele';
import {
  EVENEMENT_PARAMETRES_MODULES,
  bornesParametre,
  ecrireParametreModule,
  lireParametreModule,
  modulesAvecParametres,
  retablirParametresModules,
} from '../../settings/parametres-modules';
import { libelleEnDevise } from '../../commun/libelles';
import { useCoquille } from '../shell/contexte';
import type { PropsSection } from './EcranParametres';

export const MESSAGE_PARAMETRES_RETABLIS = 'Paramètres des modules rétablis à leurs valeurs par défaut.';

/** A counter that changes whenever any module parameter is written. */
function useVersionParametres(): number {
  const [n, setN] = useState(0);
  useEffect(() => {
    const suivre = () => setN((x) => x + 1);
    window.addEventListener(EVENEMENT_PARAMETRES_MODULES, suivre);
    return () => window.removeEventListener(EVENEMENT_PARAMETRES_MODULES, suivre);
  }, []);
  return n;
}

function ChampNombre({ module, p, afficherMessage, version }: { module: DefinitionModule; p: ParametreModule; afficherMessage(m: string): void; version: number }) {
  const devise = useCoquille().identite.devise;
  const valeur = lireParametreModule(module, p.cle) as number;
  const [texte, setTexte] = useState(String(valeur));
  useEffect(() => setTexte(String(lireParametreModule(module, p.cle))), [version]);
  const { min, max } = bornesParametre(p);
  const valider = () => {
    if (texte.trim() === String(valeur)) return;
    const r = ecrireParametreModule(module, p.cle, texte.replace(/[\s\u00a0\u202f]/g, ''));
    afficherMessage(r.message);
    setTexte(String(r.valeur));
  };
  return (
    <label class="champ">
      <span class="champ-libelle">{libelleEnDevise(p.libelle, devise)}</span>
      <input
        type="text"
        inputMode="numeric"
        value={texte}
        aria-description={`Nombre entier de ${min} à ${max}`}
        data-testid={`param-module-${module.id}-${p.cle}`}
        onInput={(e) => setTexte(e.currentTarget.value)}
        onBlur={valider}
        onKeyDown={(e) => {
          if (e.key === 'Enter') {
            e.preventDefault();
            valider();
          }
        }}
      />
    </label>
  );
}

export function SectionModules({ afficherMessage }: PropsSection) {
  const version = useVersionParametres();
  return (
    <section class="carte carte-parametres" id="param-section-modules" aria-labelledby="titre-param-modules">
      <h2 id="titre-param-modules">Paramètres des modules (cet appareil)</h2>
      <p class="texte-discret">Rappels et valeurs proposées par défaut dans les modules ; ils ne changent aucune fiche déjà enregistrée.</p>
      {modulesAvecParametres().map((m) => (
        <fieldset key={m.id} class="groupe-parametres-module">
          <legend>{m.nom}</legend>
          <div class="grille-parametres">
            {m.parametres.map((p) =>
              typeof p.defaut === 'boolean' ? (
                <label key={p.cle} class="case-parametre">
                  <input
                    type="checkbox"
                    checked={lireParametreModule(m, p.cle) === true}
                    data-testid={`param-module-${m.id}-${p.cle}`}
                    onChange={(e) => afficherMessage(ecrireParametreModule(m, p.cle, e.currentTarget.checked).message)}
                  />
                  {p.libelle}
                </label>
              ) : (
                <ChampNombre key={p.cle} module={m} p={p} afficherMessage={afficherMessage} version={version} />
              ),
            )}
          </div>
        </fieldset>
      ))}
      <div class="actions">
        <button
          type="button"
          class="bouton"
          data-testid="btn-reset-parametres-modules"
          onClick={() => {
            afficherMessage(retablirParametresModules() ? MESSAGE_PARAMETRES_RETABLIS : "Le réglage n'a pas pu être mémorisé sur cet appareil.");
          }}
        >
          Rétablir les valeurs par défaut des modules
        </button>
      </div>
    </section>
  );
}
