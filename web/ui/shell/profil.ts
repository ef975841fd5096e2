// Window profile: phone / tablet / wide, the phone class and the on-screen keyboard class.
import { useEffect, useState } from 'preact/hooks';

export interface Profil {
  largeur: number;
  telephone: boolean;
  /** 640–1023 px and not a phone. */
  tablette: boolean;
  /** 1024 px and wider. */
  large: boolean;
}

export function calculerProfil(largeur: number, hauteur: number, pointeurGrossier: boolean): Profil {
  const telephone = largeur <= 639 || (pointeurGrossier && hauteur <= 500 && largeur <= 920);
  return { largeur, telephone, tablette: !telephone && largeur < 1024, large: !telephone && largeur >= 1024 };
}

function pointeurGrossier(): boolean {
  try {
    return window.matchMedia?.('(pointer: coarse)').matches ?? false;
  } catch {
    return false;
  }
}

function profilCourant(): Profil {
  return calculerProfil(window.innerWidth, window.innerHeight, pointeurGrossier());
}

const CLASSE_TELEPHONE = 'talmek-apk-phone';
const CLASSE_CLAVIER = 'talmek-kb-open';

/** Text boxes, text areas and drop-downs bring up the keyboard; check boxes, sliders, files do not. */
export function estChampClavier(el: Element | null): boolean {
  if (!el) return false;
  if (el instanceof HTMLTextAreaElement || el instanceof HTMLSelectElement) return true;
  if (el instanceof HTMLInputElement) {
    return !['checkbox', 'radio', 'range', 'file', 'button', 'submit', 'reset', 'image', 'color'].includes(el.type);
  }
  return false;
}

export function clavierOuvert(largeur: number, hauteurFenetre: number, hauteurVisible: number, focus: Element | null): boolean {
  return largeur < 640 && (hauteurVisible < 0.78 * hauteurFenetre || estChampClavier(focus));
}

/** Follows resizes and orientation changes; keeps the root classes up to date. */
export function useProfil(): Profil {
  const [profil, setProfil] = useState<Profil>(profilCourant);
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
