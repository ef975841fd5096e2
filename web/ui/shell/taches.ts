// Runs the shell's periodic tasks while the working layout is mounted.
import { useEffect, useRef } from 'preact/hooks';
import type { ContexteCoquille } from './contexte';
import type { TachePeriodique } from './extensions';

/** One timer per task; each run sees the shell context of the latest render. */
export function useTachesPeriodiques(taches: readonly TachePeriodique[], contexte: ContexteCoquille): void {
  const courant = useRef(contexte);
  courant.current = contexte;
  useEffect(() => {
    const minuteries = taches.map((tache) => {
      let enCours = false;
      const lancer = () => {
        if (enCours) return;
        if (tache.active && !tache.active(courant.current)) return;
        enCours = true;
        Promise.resolve()
          .then(() => tache.executer(courant.current))
          .catch(() => {
            // reported by the task itself
          })
          .finally(() => {
            enCours = false;
          });
      };
      if (tache.auDemarrage) lancer();
      return setInterval(lancer, tache.intervalleMs);
    });
    return () => minuteries.forEach((m) => clearInterval(m));
  }, [taches]);
}
