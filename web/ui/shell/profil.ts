// The window profile as a hook: follows resizes and keeps the phone and keyboard classes of the
// document root up to date.
import { useEffect, useState } from 'preact/hooks';
import { clavierOuvert, profilCourant, type Profil } from '../../commun/profil';

const CLASSE_TELEPHONE = 'talmek-apk-phone';
const CLASSE_CLAVIER = 'talmek-kb-open';

/** Follows resizes and orientation changes; keeps the root classes up to date. */
export function useProfil(): Profil {
  const [profil, setProfil] = useState<Profil>(() => profilCourant());
  useEffect(() => {
    const racine = document.documentElement;
    const vv = window.visualViewport;
    let delai: ReturnType<typeof setTimeout> | null = null;
    const clavier = () => {
      const ouvert = clavierOuvert(
        window.innerWidth,
        window.innerHeight,
        vv ? vv.height : window.innerHeight,
        document.activeElement,
      );
      racine.classList.toggle(CLASSE_CLAVIER, ouvert);
    };
    const taille = () => {
      const p = profilCourant();
      racine.classList.toggle(CLASSE_TELEPHONE, p.telephone);
      setProfil((ancien) =>
        ancien.largeur === p.largeur && ancien.telephone === p.telephone ? ancien : p,
      );
      clavier();
    };
    const sortie = () => {
      if (delai) clearTimeout(delai);
      delai = setTimeout(clavier, 40);
    };
    taille();
    window.addEventListener('resize', taille);
    window.addEventListener('orientationchange', taille);
    vv?.addEventListener('resize', clavier);
    document.addEventListener('focusin', clavier);
    document.addEventListener('focusout', sortie);
    return () => {
      if (delai) clearTimeout(delai);
      window.removeEventListener('resize', taille);
      window.removeEventListener('orientationchange', taille);
      vv?.removeEventListener('resize', clavier);
      document.removeEventListener('focusin', clavier);
      document.removeEventListener('focusout', sortie);
    };
  }, []);
  return profil;
}
