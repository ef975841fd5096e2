// A save or a deletion started by a click must run once, however fast the second click comes: a
// state flag is only seen after the next render, so the guard is a ref, set before anything waits.
import { useCallback, useRef } from 'preact/hooks';

/**
 * Returns `lancer(action)`: runs `action` unless the previous one has not finished, in which case
 * it does nothing and answers undefined.
 */
export function useActionUnique(): <T>(action: () => Promise<T>) => Promise<T | undefined> {
  const enCours = useRef(false);
  return useCallback(async <T>(action: () => Promise<T>): Promise<T | undefined> => {
    if (enCours.current) return undefined;
    enCours.current = true;
    try {
      return await action();
    } finally {
      enCours.current = false;
    }
  }, []);
}
