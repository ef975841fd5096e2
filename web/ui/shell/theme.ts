// Light and dark themes: stored per device and per account, applied on the root element.

export type Theme = 'clair' | 'sombre';
export const CLE_THEME = 'talmek-theme';

function estTheme(v: unknown): v is Theme {
  return v === 'clair' || v === 'sombre';
}

/** The device key when it holds a theme, else the account's key, else "clair". */
export function lireTheme(compteId?: string | null): Theme {
  try {
    const general = localStorage.getItem(CLE_THEME);
    if (estTheme(general)) return general;
    if (compteId) {
      const propre = localStorage.getItem(CLE_THEME + '-' + compteId);
      if (estTheme(propre)) return propre;
    }
  } catch {
    return 'clair';
  }
  return 'clair';
}

export function ecrireTheme(theme: Theme, compteId?: string | null): void {
  try {
    localStorage.setItem(CLE_THEME, theme);
    if (compteId) localStorage.setItem(CLE_THEME + '-' + compteId, theme);
  } catch {
    /* storage refused: the theme lasts for this session only */
  }
}

export function appliquerTheme(theme: Theme, racine: HTMLElement = document.documentElement): void {
  racine.setAttribute('data-theme', theme);
}
