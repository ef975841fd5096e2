// The bar shown while records are ticked: their count, grouped deletion and the actions plugged
// in by the document layer.
import type { ComponentChildren } from 'preact';

export interface PropsBarreSelection {
  nombre: number;
  peutSupprimer: boolean;
  onSupprimer(): void;
  extra?: ComponentChildren;
}

export function BarreSelection(p: PropsBarreSelection) {
  if (p.nombre === 0) return null;
  return (
    <div class="barre-selection" data-testid="barre-selection">
      <span>{p.nombre} sélectionné(s)</span>
      {p.peutSupprimer && (
        <button type="button" class="bouton bouton-danger" onClick={p.onSupprimer}>
          Supprimer ({p.nombre})
        </button>
      )}
      {p.extra}
    </div>
  );
}
