import { describe, expect, it } from 'vitest';
import {
  appliquerPreferencesAffichage,
  enregistrerPreferencesAffichage,
  lirePreferencesAffichage,
  profilPour,
  suivrePreferencesAffichage,
  type ProfilAffichage,
} from './preferences';

class StockageMemoire implements Storage {
  m = new Map<string, string>();
  get length() {
    return this.m.size;
  }
  clear() {
    this.m.clear();
  }
  getItem(k: string) {
    return this.m.get(k) ?? null;
  }
  key(i: number) {
    return [...this.m.keys()][i] ?? null;
  }
  removeItem(k: string) {
    this.m.delete(k);
  }
  setItem(k: string, v: string) {
    this.m.set(k, v);
  }
}

function stockage(valeurs: Record<string, unknown> = {}): StockageMemoire {
  const s = new StockageMemoire();
  for (const [k, v] of Object.entries(valeurs)) s.setItem(k, typeof v === 'string' ? v : JSON.stringify(v));
  return s;
}

describe('profile', () => {
  it.each([
    [639, 900, false, 'telephone'],
    [640, 900, false, 'bureau'],
    [900, 500, true, 'telephone'],
    [921, 500, true, 'bureau'],
    [900, 501, true, 'bureau'],
    [900, 500, false, 'bureau'],
  ])('%i × %i, coarse pointer %s → %s', (l, h, g, attendu) => {
    expect(profilPour(l, h, g)).toBe(attendu);
  });
});

describe('reading the preferences', () => {
  const B = 'talmek-form-affichage';
  const T = 'talmek-form-affichage-android';
  it.each<[string, ProfilAffichage, Record<string, unknown>, string | null, [number, number]]>([
    ['desktop defaults', 'bureau', {}, null, [44, 8]],
    ['phone defaults', 'telephone', {}, null, [40, 2]],
    ['values clamped', 'bureau', { [B]: { hauteurChampPx: 80, espacementLibellePx: 0 } }, null, [56, 2]],
    ['lower bounds', 'telephone', { [T]: { hauteurChampPx: 12, espacementLibellePx: 30 } }, null, [40, 16]],
    ['non-numeric value', 'bureau', { [B]: { hauteurChampPx: 'grand', espacementLibellePx: 10 } }, null, [44, 10]],
    ['unreadable text', 'bureau', { [B]: '{pas du json' }, null, [44, 8]],
    ['account key preferred', 'bureau', { [B]: { hauteurChampPx: 50 }, [`${B}-c1`]: { hauteurChampPx: 52 } }, 'c1', [52, 8]],
    ['plain key otherwise', 'bureau', { [B]: { hauteurChampPx: 50 } }, 'c2', [50, 8]],
    ['desktop keeps 44 / 8', 'bureau', { [B]: { hauteurChampPx: 44, espacementLibellePx: 8 } }, null, [44, 8]],
    ['44 / 8 not chosen on the phone', 'telephone', { [T]: { hauteurChampPx: 44, espacementLibellePx: 8 } }, null, [40, 2]],
    [
      '44 / 8 chosen on the phone',
      'telephone',
      { [T]: { hauteurChampPx: 44, espacementLibellePx: 8, personnaliseParUtilisateur: true } },
      null,
      [44, 8],
    ],
  ])('%s', (_cas, profil, valeurs, compte, [hauteur, espacement]) => {
    const p = lirePreferencesAffichage(profil, compte, stockage(valeurs));
    expect([p.hauteurChampPx, p.espacementLibellePx, p.versionSchema]).toEqual([hauteur, espacement, 2]);
  });

  it('writes the value carried over from the desktop back under both keys', () => {
    const s = stockage({ 'talmek-form-affichage-android-c1': { hauteurChampPx: 44, espacementLibellePx: 8 } });
    lirePreferencesAffichage('telephone', 'c1', s);
    const attendu = { hauteurChampPx: 40, espacementLibellePx: 2, personnaliseParUtilisateur: false, versionSchema: 2 };
    expect(JSON.parse(s.getItem('talmek-form-affichage-android-c1')!)).toEqual(attendu);
    expect(JSON.parse(s.getItem('talmek-form-affichage-android')!)).toEqual(attendu);
  });

  it('ignores unavailable storage', () => {
    const casse = stockage();
    casse.getItem = () => {
      throw new Error('refus');
    };
    casse.setItem = casse.getItem;
    expect(lirePreferencesAffichage('telephone', 'c1', casse).hauteurChampPx).toBe(40);
    expect(enregistrerPreferencesAffichage('bureau', { hauteurChampPx: 48 }, 'c1', casse).hauteurChampPx).toBe(48);
    expect(lirePreferencesAffichage('bureau', null, null).hauteurChampPx).toBe(44);
  });
});

describe('writing and applying', () => {
  it('writes under the plain key and the account key, clamped', () => {
    const s = stockage();
    enregistrerPreferencesAffichage('bureau', { hauteurChampPx: 60, espacementLibellePx: 10, personnaliseParUtilisateur: true }, 'c1', s);
    const attendu = { hauteurChampPx: 56, espacementLibellePx: 10, personnaliseParUtilisateur: true, versionSchema: 2 };
    expect(JSON.parse(s.getItem('talmek-form-affichage')!)).toEqual(attendu);
    expect(JSON.parse(s.getItem('talmek-form-affichage-c1')!)).toEqual(attendu);
  });

  it('sets the style variables on the document root', () => {
    appliquerPreferencesAffichage({ hauteurChampPx: 48, espacementLibellePx: 6, personnaliseParUtilisateur: true, versionSchema: 2 });
    const style = document.documentElement.style;
    expect(style.getPropertyValue('--talmek-field-height')).toBe('48px');
    expect(style.getPropertyValue('--talmek-label-gap')).toBe('6px');
  });

  it('reads the preferences again when the account changes and when the window crosses profiles', () => {
    localStorage.clear();
    localStorage.setItem('talmek-form-affichage-c1', JSON.stringify({ hauteurChampPx: 50, espacementLibellePx: 12 }));
    localStorage.setItem('talmek-form-affichage-c2', JSON.stringify({ hauteurChampPx: 54, espacementLibellePx: 4 }));
    const fenetre = window as unknown as { innerWidth: number; innerHeight: number };
    const largeur = fenetre.innerWidth;
    Object.defineProperty(window, 'innerWidth', { value: 1200, configurable: true });
    const hauteur = () => document.documentElement.style.getPropertyValue('--talmek-field-height');
    const suivi = suivrePreferencesAffichage('c1');
    try {
      expect(hauteur()).toBe('50px');
      suivi.changerCompte('c2');
      expect(hauteur()).toBe('54px');
      Object.defineProperty(window, 'innerWidth', { value: 400, configurable: true });
      window.dispatchEvent(new Event('resize'));
      expect(suivi.profil()).toBe('telephone');
      expect(hauteur()).toBe('40px');
      suivi.modifier({ hauteurChampPx: 46, personnaliseParUtilisateur: true });
      expect(JSON.parse(localStorage.getItem('talmek-form-affichage-android-c2')!).hauteurChampPx).toBe(46);
      expect(hauteur()).toBe('46px');
    } finally {
      suivi.arreter();
      Object.defineProperty(window, 'innerWidth', { value: largeur, configurable: true });
      localStorage.clear();
    }
  });
});
