// Remembered orientation per kind of document, read afresh each time the screen opens.
import { useState } from 'preact/hooks';
import {
  lireOrientations,
  memoriserOrientation,
  retablirOrientations,
  type Orientation,
  type OrientationsMemorisees,
} from '../../settings/orientations';
import type { PropsSection } from './EcranParametres';

type Sorte = 'fiche' | 'liste' | 'vierge';

const SORTES: readonly { cle: Sorte; libelle: string; message: string }[] = [
  { cle: 'fiche', libelle: 'Fiches individuelles', message: 'Orientation des fiches individuelles enregistrée : ' },
  { cle: 'liste', libelle: 'États récapitulatifs & tableaux', message: 'Orientation des états récapitulatifs enregistrée : ' },
  { cle: 'vierge', libelle: 'Fiches vierges terrain (PDF)', message: 'Orientation des fiches vierges enregistrée : ' },
];

const CHOIX: readonly { valeur: Orientation; libelle: string }[] = [
  { valeur: 'portrait', libelle: 'Portrait' },
  { valeur: 'landscape', libelle: 'Paysage' },
];

export const MESSAGE_ORIENTATIONS_RETABLIES =
  'Orientations recommandées rétablies (Portrait pour fiches, Paysage pour états et fiches vierges).';

export function SectionOrientation({ afficherMessage }: PropsSection) {
  const [o, setO] = useState<OrientationsMemorisees>(lireOrientations);

  const choisir = (sorte: (typeof SORTES)[number], valeur: Orientation) => {
    setO(memoriserOrientation(sorte.cle, valeur));
    afficherMessage(sorte.message + (valeur === 'landscape' ? 'Paysage' : 'Portrait') + '.');
  };

  return (
    <section
      class="carte carte-parametres"
      id="param-section-orientation"
      aria-labelledby="titre-param-orientation"
      data-testid="bloc-orientation-parametres"
    >
      <h2 id="titre-param-orientation">Orientation par défaut des impressions et exports PDF</h2>
      <p class="texte-discret">
        Choisissez l'orientation mémorisée (Portrait ou Paysage) pour vos impressions directes et fichiers PDF. Vous pouvez aussi la
        modifier à tout moment juste avant d'imprimer ou d'exporter.
      </p>
      {SORTES.map((sorte) => (
        <fieldset key={sorte.cle} class="choix-orientation" data-testid={'param-orientation-' + sorte.cle}>
          <legend>{sorte.libelle}</legend>
          <div class="bascule">
            {CHOIX.map((c) => (
              <label key={c.valeur} class={'bascule-option' + (o[sorte.cle] === c.valeur ? ' actif' : '')}>
                <input
                  type="radio"
                  name={'orientation-' + sorte.cle}
                  value={c.valeur}
                  checked={o[sorte.cle] === c.valeur}
                  data-testid={'param-orientation-' + sorte.cle + '-' + c.valeur}
                  onChange={() => choisir(sorte, c.valeur)}
                />
                {c.libelle}
              </label>
            ))}
          </div>
        </fieldset>
      ))}
      <div class="actions">
        <button
          type="button"
          class="bouton"
          data-testid="btn-reset-orientation"
          onClick={() => {
            setO(retablirOrientations());
            afficherMessage(MESSAGE_ORIENTATIONS_RETABLIES);
          }}
        >
          Rétablir les recommandations (Portrait / Paysage)
        </button>
      </div>
    </section>
  );
}
