import { afterEach, describe, expect, it, vi } from 'vitest';
import { depiler, historiqueApres, memeEntree, place, TAILLE_HISTORIQUE, type EntreeHistorique } from './historique';
import { CLES_ECRANS, REGISTRE_ECRANS } from './registre';
import { appliquerTheme, ecrireTheme, lireTheme } from './theme';
import { traiterRetour, type ActionsRetour, type EtatRetour } from './retour';

describe('registry', () => {
  it('has the nine screens with their bars, then the money screens', () => {
    expect(CLES_ECRANS).toEqual([
      'accueil', 'module', 'parametres', 'mises_a_jour', 'equipe', 'journal', 'formation', 'aide', 'apropos',
      'versements_jour', 'releve_conducteur', 'rentabilite',
    ]);
    const barres = CLES_ECRANS.map((c) => {
      const e = REGISTRE_ECRANS[c];
      return [e.afficherBarreContextuelle, e.afficherBarreInferieure, e.afficherBoutonAccueil];
    });
    expect(barres).toEqual([
      [false, true, false],
      [false, true, true],
      ...Array(10).fill([true, false, true]),
    ]);
    expect(REGISTRE_ECRANS.journal.titreDefaut).toBe("Journal d'audit SHA-256");
  });
});

describe('history', () => {
  const m = (id: string): EntreeHistorique => ({ ecran: 'module', moduleId: id });
  it('compares places by screen and module, missing module as empty', () => {
    expect(memeEntree({ ecran: 'journal' }, { ecran: 'journal', moduleId: '' })).toBe(true);
    expect(memeEntree(m('module1'), m('module2'))).toBe(false);
    expect(place('journal', 'module3')).toEqual({ ecran: 'journal' });
  });

  it('module 1 → module 2 → journal → back ×3 → accueil, then nothing', () => {
    let pile: EntreeHistorique[] = [];
    let courant: EntreeHistorique = { ecran: 'accueil' };
    for (const cible of [m('module1'), m('module2'), { ecran: 'journal' } as EntreeHistorique]) {
      pile = historiqueApres(pile, courant, cible);
      courant = cible;
    }
    const vus: (EntreeHistorique | null)[] = [];
    for (let i = 0; i < 4; i++) {
      const r = depiler(pile, courant.ecran);
      pile = r.pile;
      vus.push(r.cible);
      if (r.cible) courant = r.cible;
    }
    expect(vus).toEqual([m('module2'), m('module1'), { ecran: 'accueil' }, null]);
  });

  it('pushes nothing when opening the same place twice; reset and accueil empty it', () => {
    expect(historiqueApres([{ ecran: 'aide' }], m('module1'), m('module1'))).toEqual([{ ecran: 'aide' }]);
    expect(historiqueApres([{ ecran: 'aide' }], m('module1'), { ecran: 'journal' }, true)).toEqual([]);
    expect(historiqueApres([{ ecran: 'aide' }], m('module1'), { ecran: 'accueil' })).toEqual([]);
  });

  it('keeps the 40 newest places', () => {
    let pile: EntreeHistorique[] = [];
    let courant: EntreeHistorique = m('m0');
    for (let i = 1; i <= 41; i++) {
      pile = historiqueApres(pile, courant, m('m' + i));
      courant = m('m' + i);
    }
    expect(pile).toHaveLength(TAILLE_HISTORIQUE);
    expect(pile[0]).toEqual(m('m1'));
    expect(pile.at(-1)).toEqual(m('m40'));
  });
});

describe('theme storage', () => {
  afterEach(() => localStorage.clear());
  it.each([
    ['nothing stored', {}, 'clair'],
    ['device key wins over the account key', { 'talmek-theme': 'sombre', 'talmek-theme-u1': 'clair' }, 'sombre'],
    ['account key when the device key is invalid', { 'talmek-theme': 'bleu', 'talmek-theme-u1': 'sombre' }, 'sombre'],
  ])('%s', (_n, stock, attendu) => {
    for (const [k, v] of Object.entries(stock)) localStorage.setItem(k, v);
    expect(lireTheme('u1')).toBe(attendu);
  });

  it('writes both keys and applies the attribute', () => {
    ecrireTheme('sombre', 'u2');
    expect([localStorage.getItem('talmek-theme'), localStorage.getItem('talmek-theme-u2')]).toEqual(['sombre', 'sombre']);
    appliquerTheme('sombre');
    expect(document.documentElement.getAttribute('data-theme')).toBe('sombre');
    appliquerTheme('clair');
  });

  it('reads "clair" when storage fails', () => {
    const espion = vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('refus');
    });
    expect(lireTheme('u1')).toBe('clair');
    espion.mockRestore();
  });
});

describe('back handler', () => {
  const rien: EtatRetour = {
    visionneuseCoquilleOuverte: false,
    calendrierOuvert: false,
    gardeOuverte: false,
    sauvegardeOuverte: false,
    conflitsEnAttente: false,
    menuOuvert: false,
  };
  function actions(depile = true): ActionsRetour & Record<string, ReturnType<typeof vi.fn>> {
    return {
      fermerVisionneuseCoquille: vi.fn(),
      fermerGarde: vi.fn(),
      fermerSauvegarde: vi.fn(),
      viderConflits: vi.fn(),
      fermerMenus: vi.fn(),
      depilerHistorique: vi.fn(() => depile),
    };
  }
  const ecouter = (nom: string, annuler: boolean) => {
    const f = vi.fn((e: Event) => annuler && e.preventDefault());
    window.addEventListener(nom, f);
    return { f, retirer: () => window.removeEventListener(nom, f) };
  };

  it.each([
    ['visionneuseCoquilleOuverte', 'visionneuse-coquille', 'fermerVisionneuseCoquille'],
    ['gardeOuverte', 'garde', 'fermerGarde'],
    ['sauvegardeOuverte', 'sauvegarde', 'fermerSauvegarde'],
    ['conflitsEnAttente', 'conflits', 'viderConflits'],
    ['menuOuvert', 'menu', 'fermerMenus'],
  ] as const)('%s closes only that and stops', (drapeau, etape, action) => {
    const a = actions();
    expect(traiterRetour({ ...rien, [drapeau]: true }, a)).toBe(etape);
    expect(a[action]).toHaveBeenCalledOnce();
    expect(a.depilerHistorique).not.toHaveBeenCalled();
  });

  it('closes the shell viewer before any other viewer, then lets a viewer handle back', () => {
    const v = ecouter('talmek-back-viewer', true);
    try {
      const a = actions();
      expect(traiterRetour({ ...rien, visionneuseCoquilleOuverte: true }, a)).toBe('visionneuse-coquille');
      expect(v.f).not.toHaveBeenCalled();
      expect(traiterRetour({ ...rien, gardeOuverte: true }, a)).toBe('visionneuse');
      expect(v.f).toHaveBeenCalledOnce();
      expect(a.fermerGarde).not.toHaveBeenCalled();
    } finally {
      v.retirer();
    }
  });

  it('raises the calendar event and stops when a calendar is open', () => {
    const c = ecouter('talmek-back-cal', false);
    const a = actions();
    expect(traiterRetour({ ...rien, calendrierOuvert: true, menuOuvert: true }, a)).toBe('calendrier');
    expect(c.f).toHaveBeenCalledOnce();
    expect(a.fermerMenus).not.toHaveBeenCalled();
    c.retirer();
  });

  it.each([
    [true, 'module'],
    [false, 'historique'],
  ] as const)('module screen handling back (%s) → %s', (gere, etape) => {
    const mod = ecouter('talmek-back-module', gere);
    const a = actions();
    expect(traiterRetour(rien, a)).toBe(etape);
    expect(mod.f).toHaveBeenCalledOnce();
    expect(a.depilerHistorique).toHaveBeenCalledTimes(gere ? 0 : 1);
    mod.retirer();
  });

  it('reports nothing done when there is nowhere to go', () => {
    expect(traiterRetour(rien, actions(false))).toBe('aucune');
  });
});
