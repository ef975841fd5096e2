// Automatic lock: inactivity (pointer press or key press only) checked every 15 s,
// and time spent with the document hidden.
import { RAISON_ARRIERE_PLAN, RAISON_INACTIVITE } from './session';

export const INTERVALLE_CONTROLE_MS = 15_000;

export interface OptionsSurveillance {
  /** Called once per lock; the owner decides what locking means. */
  onVerrouiller: (raison: string) => void;
  limiteSecondes?: number;
  raisonInactivite?: string;
  raisonArrierePlan?: string;
  cible?: Window;
  doc?: Document;
}

/** Starts watching; returns the function that stops it. */
export function surveillerInactivite(options: OptionsSurveillance): () => void {
  const limiteMs = (options.limiteSecondes ?? 900) * 1000;
  const cible = options.cible ?? window;
  const doc = options.doc ?? document;
  let derniereActivite = Date.now();
  let masqueDepuis: number | null = null;
  let fini = false;

  const verrouiller = (raison: string) => {
    if (fini) return;
    fini = true;
    arreter();
    options.onVerrouiller(raison);
  };
  const activite = () => {
    derniereActivite = Date.now();
  };
  const controle = () => {
    if (Date.now() - derniereActivite >= limiteMs) {
      verrouiller(options.raisonInactivite ?? RAISON_INACTIVITE);
    }
  };
  const visibilite = () => {
    if (doc.visibilityState === 'hidden') {
      masqueDepuis = Date.now();
      return;
    }
    if (masqueDepuis !== null && Date.now() - masqueDepuis >= limiteMs) {
      masqueDepuis = null;
      verrouiller(options.raisonArrierePlan ?? RAISON_ARRIERE_PLAN);
      return;
    }
    masqueDepuis = null;
  };

  cible.addEventListener('pointerdown', activite, true);
  cible.addEventListener('keydown', activite, true);
  doc.addEventListener('visibilitychange', visibilite);
  const minuterie = setInterval(controle, INTERVALLE_CONTROLE_MS);

  function arreter() {
    clearInterval(minuterie);
    cible.removeEventListener('pointerdown', activite, true);
    cible.removeEventListener('keydown', activite, true);
    doc.removeEventListener('visibilitychange', visibilite);
  }
  return () => {
    fini = true;
    arreter();
  };
}
