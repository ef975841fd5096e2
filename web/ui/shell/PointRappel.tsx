// The update reminder's dot, beside every entry that leads to the update screen.
import { useEffect, useState } from 'preact/hooks';
import { TEXTE_POINT_RAPPEL, ecouterRappelMaj, pointRappelVisible } from '../../settings/rappels';

/** Whether the reminder dot shows now; follows evaluations and acknowledgements. */
export function useRappelMaj(): boolean {
  const [visible, setVisible] = useState(pointRappelVisible);
  useEffect(() => {
    setVisible(pointRappelVisible());
    return ecouterRappelMaj(setVisible);
  }, []);
  return visible;
}

/** The dot itself: a hover text, hidden from assistive technology. Nothing when not due. */
export function PointRappel() {
  const visible = useRappelMaj();
  if (!visible) return null;
  return <span class="point-rappel" title={TEXTE_POINT_RAPPEL} aria-hidden="true" data-testid="point-rappel-maj" />;
}
