// Whether the window is narrower than the list's wide layout, following resizes.
import { useEffect, useState } from 'preact/hooks';

const LARGEUR_ETROITE = 640;
const estEtroit = () => typeof window !== 'undefined' && window.innerWidth < LARGEUR_ETROITE;

export function useEtroit(): boolean {
  const [etroit, setEtroit] = useState(estEtroit);
  useEffect(() => {
    const suivre = () => setEtroit(estEtroit());
    window.addEventListener('resize', suivre);
    return () => window.removeEventListener('resize', suivre);
  }, []);
  return etroit;
}
