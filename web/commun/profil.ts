// The window profile rule (phone / tablet / wide) and the on-screen keyboard rule, shared by the
// shell's layout and the form display preferences.

/** Below this width (in CSS pixels) lists, tools, the viewer and forms take their narrow layout. */
export const LARGEUR_ETROITE = 640;

/** Whether the window is narrower than LARGEUR_ETROITE (false where there is no window). */
export function fenetreEtroite(): boolean {
  return typeof window !== 'undefined' && window.innerWidth < LARGEUR_ETROITE;
}

export interface Profil {
  largeur: number;
  telephone: boolean;
  /** From LARGEUR_ETROITE to 1023 px and not a phone. */
  tablette: boolean;
  /** 1024 px and wider. */
  large: boolean;
}

/** Phone: at most 639 px wide, or a coarse pointer in a window at most 500 high and 920 wide. */
export function calculerProfil(largeur: number, hauteur: number, pointeurGrossier: boolean): Profil {
  const telephone = largeur < LARGEUR_ETROITE || (pointeurGrossier && hauteur <= 500 && largeur <= 920);
  return { largeur, telephone, tablette: !telephone && largeur < 1024, large: !telephone && largeur >= 1024 };
}

/** Whether the window's primary pointer is coarse (a finger); false where it cannot be told. */
export function pointeurGrossier(fenetre: Window = window): boolean {
  try {
    return fenetre.matchMedia?.('(pointer: coarse)').matches ?? false;
  } catch {
    return false;
  }
}

/** The profile of a window as it is now. */
export function profilCourant(fenetre: Window = window): Profil {
  return calculerProfil(fenetre.innerWidth, fenetre.innerHeight, pointeurGrossier(fenetre));
}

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
  return largeur < LARGEUR_ETROITE && (hauteurVisible < 0.78 * hauteurFenetre || estChampClavier(focus));
}
