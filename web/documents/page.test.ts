import { beforeEach, describe, expect, it } from 'vitest';
import type { DefinitionModule } from '../modules/modele';
import { MODULES } from '../modules';
import {
  CLE_MISES_EN_PAGE,
  CLE_ORIENTATIONS,
  alignementParDefaut,
  changerDensite,
  colonnesDocument,
  compterReglages,
  enregistrerMiseEnPage,
  lireMiseEnPage,
  lireOrientations,
  memoriserOrientation,
  miseEnPageParDefaut,
  modelePage,
  modifierCellule,
  modifierColonne,
  orientationRecommandee,
  reinitialiserMiseEnPage,
  resoudreAlignement,
  retablirOrientations,
} from './page';

beforeEach(() => localStorage.clear());

describe('orientations', () => {
  it('page models and recommended orientations', () => {
    expect(modelePage('landscape')).toMatchObject({ largeurUtilePt: 786, maxColonnes: 9, maxChampsVierge: 8, margeCssMm: 10 });
    expect(modelePage('n’importe')).toMatchObject({ orientation: 'portrait', largeurUtilePt: 539, maxColonnes: 6 });
    expect(['fiche', 'liste', 'vierge', 'contrat'].map((t) => orientationRecommandee(t))).toEqual(['portrait', 'landscape', 'landscape', 'portrait']);
  });

  it('defaults, memory, invalid stored values and reset', () => {
    expect(lireOrientations()).toEqual({ fiche: 'portrait', liste: 'landscape', vierge: 'landscape', contrat: 'portrait', derniere: 'portrait' });
    expect(memoriserOrientation('fiche', 'landscape')).toMatchObject({ fiche: 'landscape', derniere: 'landscape' });
    localStorage.setItem(CLE_ORIENTATIONS, JSON.stringify({ fiche: 'landscape', liste: 'Portrait', vierge: 'portrait' }));
    expect(lireOrientations()).toMatchObject({ fiche: 'landscape', liste: 'landscape', vierge: 'portrait' });
    localStorage.setItem(CLE_ORIENTATIONS, '{pas du json');
    expect(lireOrientations().liste).toBe('landscape');
    retablirOrientations();
    expect(localStorage.getItem(CLE_ORIENTATIONS)).toBeNull();
  });
});

describe('alignments', () => {
  it.each([
    ['reste_a_verser', 'calcule', 'right'],
    ['montant_verse', 'montant', 'right'],
    ['tarif_journalier', 'texte', 'right'],
    ['numero_contrat', 'texte', 'center'],
    ['statut', 'statut', 'center'],
    ['date_debut', 'date', 'center'],
    ['date_versement', 'date', 'right'],
    ['id', 'texte', 'center'],
    ['idee', 'texte', 'left'],
    ['observations', 'texte', 'left'],
    ['conducteur_nom', 'calcule', 'left'],
  ])('%s (%s) is %s', (cle, type, attendu) => {
    expect(alignementParDefaut(cle, type)).toBe(attendu);
  });

  it('cell override wins over the column override, which wins over the default', () => {
    let mep = modifierColonne(miseEnPageParDefaut(), 'conducteur_nom', { h: 'right' });
    mep = modifierCellule(mep, 'f1', 'conducteur_nom', { h: 'center' });
    expect(resoudreAlignement(mep, 'f1', 'conducteur_nom', 'texte')).toEqual({ h: 'center', v: 'middle', pad: 'normal' });
    expect(resoudreAlignement(mep, 'f2', 'conducteur_nom', 'texte').h).toBe('right');
    expect(resoudreAlignement(mep, '__header__', 'conducteur_nom', 'texte').h).toBe('right');
    mep = changerDensite(mep, 'confort');
    expect(resoudreAlignement(mep, 'f2', 'statut', 'statut')).toEqual({ h: 'center', v: 'middle', pad: 'confort' });
    expect(compterReglages(mep)).toBe(3);
    expect(compterReglages(changerDensite(mep, 'normal'))).toBe(2);
  });

  it('normalises stored layouts and keeps other modules on save', () => {
    localStorage.setItem(
      CLE_MISES_EN_PAGE,
      JSON.stringify({
        module2: { densiteGlobale: 'geant', colonnes: { a: { h: 'middle', x: 1 }, b: { v: 'bottom', pad: 'compact' } }, cellules: [] },
        module4: 'rien',
      }),
    );
    expect(lireMiseEnPage('module2')).toEqual({ densiteGlobale: 'normal', colonnes: { b: { v: 'bottom', pad: 'compact' } }, cellules: {} });
    expect(lireMiseEnPage('module4')).toEqual(miseEnPageParDefaut());
    enregistrerMiseEnPage('module1', changerDensite(miseEnPageParDefaut(), 'compact'));
    const stocke = JSON.parse(localStorage.getItem(CLE_MISES_EN_PAGE)!);
    expect(Object.keys(stocke).sort()).toEqual(['module1', 'module2', 'module4']);
    expect(reinitialiserMiseEnPage('module1')).toEqual(miseEnPageParDefaut());
    localStorage.setItem(CLE_MISES_EN_PAGE, 'corrompu');
    expect(lireMiseEnPage('module2')).toEqual(miseEnPageParDefaut());
  });
});

describe('list document columns', () => {
  const petit = { ...MODULES[0], colonnes: ['a', 'b'], champs: ['a', 'b', 'c', 'd'].map((cle) => ({ cle, libelle: cle, type: 'texte' as const })) } as DefinitionModule;

  it.each(MODULES.map((m) => [m.id, m] as const))('%s: list columns first, then fields in landscape, cut to 9 / 6', (_, m) => {
    const paysage = colonnesDocument(m, 'landscape');
    const portrait = colonnesDocument(m, 'portrait');
    expect(paysage.slice(0, Math.min(9, m.colonnes.length))).toEqual(m.colonnes.slice(0, 9));
    expect(paysage).toHaveLength(Math.min(9, new Set([...m.colonnes, ...m.champs.filter((c) => c.type !== 'textarea').map((c) => c.cle)]).size));
    expect(paysage.every((cle) => m.champs.find((c) => c.cle === cle)?.type !== 'textarea' || m.colonnes.includes(cle))).toBe(true);
    expect(portrait).toEqual(m.colonnes.slice(0, 6));
  });

  it('a module with four fields gives four columns in landscape and two in portrait', () => {
    expect(colonnesDocument(petit, 'landscape')).toEqual(['a', 'b', 'c', 'd']);
    expect(colonnesDocument(petit, 'portrait')).toEqual(['a', 'b']);
  });
});
