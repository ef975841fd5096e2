// Whether the window is narrower than the list's wide layout, following resizes.
import { useEffect, useState } from 'preact/hooks';
import { fenetreEtroite } from '../../commun/profil';

export function useEtroit(): boolean {
  const [etroit, setEtroit] = useState(fenetreEtroite);
  useEffect(() => {
    const suivre = () => setEtroit(fenetreEtroite());
    window.addEventListener('resize', suivre);
    return () => window.removeEventListener('resize', suivre);
  }, []);
  return etroit;
}
