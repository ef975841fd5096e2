// Orientation choice shown before printing or exporting.
import type { JSX } from 'preact';
import { libelleCourtOrientation, orientationRecommandee, type Orientation, type TypeDocument } from './page';

export interface ProprietesSelecteurOrientation {
  valeur: Orientation;
  typeDocument: TypeDocument;
  onChange: (o: Orientation) => void;
  compact?: boolean;
  testIdPrefix?: string;
}

export function SelecteurOrientation({ valeur, typeDocument, onChange, compact, testIdPrefix = 'orientation' }: ProprietesSelecteurOrientation): JSX.Element {
  return (
    <div role="radiogroup" aria-label="Orientation du document A4 (impression et PDF)" data-testid={testIdPrefix + '-selecteur'} class="selecteur-orientation">
      <span class="selecteur-orientation-legende">Orientation :</span>
      {(['portrait', 'landscape'] as const).map((o) => (
        <button
          type="button"
          role="radio"
          aria-checked={valeur === o}
          class={'bouton' + (valeur === o ? ' bouton-principal' : '')}
          data-testid={`${testIdPrefix}-${o}`}
          onClick={() => onChange(o)}
        >
          {libelleCourtOrientation(o)}
        </button>
      ))}
      {compact ? null : <span class="selecteur-orientation-conseil">{`(Recommandé : ${libelleCourtOrientation(orientationRecommandee(typeDocument))})`}</span>}
    </div>
  );
}
