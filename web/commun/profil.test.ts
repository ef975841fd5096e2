import { describe, expect, it } from 'vitest';
import { calculerProfil, clavierOuvert } from './profil';

describe('window profile', () => {
  it.each([
    [360, 740, false, 'telephone'],
    [639, 900, false, 'telephone'],
    [640, 900, false, 'tablette'],
    [1023, 800, false, 'tablette'],
    [1024, 800, false, 'large'],
    [900, 420, true, 'telephone'],
    [900, 420, false, 'tablette'],
    [1000, 420, true, 'tablette'],
  ])('%i × %i, coarse pointer %s → %s', (l, h, grossier, attendu) => {
    const p = calculerProfil(l, h, grossier);
    expect(p.telephone ? 'telephone' : p.tablette ? 'tablette' : 'large').toBe(attendu);
  });

  it('detects the on-screen keyboard on narrow windows only', () => {
    const texte = document.createElement('input');
    const caseACocher = Object.assign(document.createElement('input'), { type: 'checkbox' });
    const liste = document.createElement('select');
    expect(clavierOuvert(360, 740, 740, texte)).toBe(true);
    expect(clavierOuvert(360, 740, 740, liste)).toBe(true);
    expect(clavierOuvert(360, 740, 740, caseACocher)).toBe(false);
    expect(clavierOuvert(360, 740, 500, null)).toBe(true);
    expect(clavierOuvert(360, 740, 700, null)).toBe(false);
    expect(clavierOuvert(800, 740, 300, texte)).toBe(false);
  });
});
