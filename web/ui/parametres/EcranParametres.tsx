// Settings screen: organisation identity, document images, remembered orientations, form display
// and tools, and the module parameters of this device. Tabs show one section or all of them.
import type { ComponentType } from 'preact';
import { useState } from 'preact/hooks';
import { useCoquille } from '../shell/contexte';
import { SectionAffichage } from './SectionAffichage';
import { SectionIdentite } from './SectionIdentite';
import { SectionModules } from './SectionModules';
import { SectionOrientation } from './SectionOrientation';
import { SectionVisuels } from './SectionVisuels';
import './parametres.css';

export type CleSection = 'identite' | 'visuels' | 'orientation' | 'affichage' | 'modules';

export const SECTIONS: readonly { cle: CleSection; libelle: string }[] = [
  { cle: 'identite', libelle: 'Identité' },
  { cle: 'visuels', libelle: 'Visuels A4' },
  { cle: 'orientation', libelle: 'Orientation' },
  { cle: 'affichage', libelle: 'Affichage' },
  { cle: 'modules', libelle: 'Modules' },
];

/** What every section uses: the shell's account and the screen's message line. */
export interface PropsSection {
  utilisateur: string;
  afficherMessage(message: string): void;
}

export interface PropsEcranParametres {
  /**
   * Backup tools (encrypted backup export and restore) shown in the "Affichage" section's tools.
   * Plugged in by ui/ecrans.ts; nothing is shown while none is given.
   */
  outilsSauvegarde?: readonly ComponentType[];
}

export function EcranParametres({ outilsSauvegarde = [] }: PropsEcranParametres) {
  const c = useCoquille();
  const [section, setSection] = useState<CleSection | null>(null);
  const [message, setMessage] = useState('');
  const utilisateur = c.compte?.identifiant ?? '';
  const visible = (cle: CleSection) => section === null || section === cle;
  const choisir = (cle: CleSection) => setSection((s) => (s === cle ? null : cle));
  const props: PropsSection = { utilisateur, afficherMessage: setMessage };

  return (
    <section class="ecran ecran-parametres" data-testid="ecran-parametres">
      <h1 class="titre-parametres">Paramètres</h1>
      <div class="onglets-parametres">
        <div role="tablist" aria-label="Rubriques des paramètres" class="liste-onglets">
          {SECTIONS.map((s) => (
            <button
              key={s.cle}
              type="button"
              role="tab"
              id={'param-tab-' + s.cle}
              aria-selected={section === s.cle}
              aria-controls={'param-section-' + s.cle}
              class={'onglet-parametres' + (section === s.cle ? ' actif' : '')}
              data-testid={'param-tab-' + s.cle}
              onClick={() => choisir(s.cle)}
            >
              {s.libelle}
            </button>
          ))}
        </div>
        {section !== null && (
          <button type="button" class="bouton bouton-discret" data-testid="param-tab-tous" onClick={() => setSection(null)}>
            Tout afficher
          </button>
        )}
      </div>

      <div class="message-parametres" data-testid="message-parametres" role="status">
        {message && (
          <p class="boite-info">
            <span>{message}</span>
            <button type="button" class="bouton bouton-discret" onClick={() => setMessage('')}>
              Fermer
            </button>
          </p>
        )}
      </div>

      {visible('identite') && <SectionIdentite {...props} />}
      {visible('visuels') && <SectionVisuels {...props} />}
      {visible('orientation') && <SectionOrientation {...props} />}
      {visible('affichage') && <SectionAffichage {...props} outilsSauvegarde={outilsSauvegarde} />}
      {visible('modules') && <SectionModules {...props} />}
    </section>
  );
}
