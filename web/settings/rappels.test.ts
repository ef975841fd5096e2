import { beforeEach, describe, expect, it } from 'vitest';
import {
  CLE_ANCRE_RAPPEL,
  CLE_AVIS_VERSION,
  CLE_DERNIERE_VERIFICATION,
  CLE_DERNIERE_VERSION_VUE,
  PERIODE_RAPPEL_MS,
  acquitterRappelMaj,
  avisMiseAJourEnAttente,
  ecouterRappelMaj,
  evaluerAvisMiseAJour,
  evaluerRappelMaj,
  fermerAvisMiseAJour,
  noterVerificationMaj,
  oublierAvisMiseAJour,
  pointRappelVisible,
  rappelMajDu,
} from './rappels';

const T0 = 1_790_000_000_000;
const HEURE = 3_600_000;

beforeEach(() => {
  localStorage.clear();
  oublierAvisMiseAJour();
  acquitterRappelMaj();
});

describe('update reminder', () => {
  it('on a fresh device stays hidden for 720 hours, then shows', () => {
    expect(rappelMajDu(T0)).toBe(false);
    expect(localStorage.getItem(CLE_ANCRE_RAPPEL)).toBe(String(T0));
    expect(rappelMajDu(T0 + 719 * HEURE)).toBe(false);
    expect(rappelMajDu(T0 + PERIODE_RAPPEL_MS)).toBe(false);
    expect(rappelMajDu(T0 + PERIODE_RAPPEL_MS + 1)).toBe(true);
    expect(localStorage.getItem(CLE_ANCRE_RAPPEL)).toBe(String(T0));
  });

  it('an answered check hides it for another 720 hours, whatever the anchor says', () => {
    localStorage.setItem(CLE_ANCRE_RAPPEL, String(T0 - 5000 * HEURE));
    noterVerificationMaj(T0);
    expect(rappelMajDu(T0 + 720 * HEURE)).toBe(false);
    expect(rappelMajDu(T0 + 721 * HEURE)).toBe(true);
  });

  it.each([
    ['a last check that is not a number', { [CLE_DERNIERE_VERIFICATION]: 'hier' }, false, true],
    ['a last check of zero', { [CLE_DERNIERE_VERIFICATION]: '0' }, false, true],
    ['an anchor that is not a number', { [CLE_ANCRE_RAPPEL]: 'x' }, false, false],
    ['a negative anchor', { [CLE_ANCRE_RAPPEL]: '-5' }, false, false],
  ])('%s falls through the rules', (_cas, stocke, dueAuDebut, ancreEcrite) => {
    for (const [k, v] of Object.entries(stocke)) localStorage.setItem(k, v);
    const ancre = localStorage.getItem(CLE_ANCRE_RAPPEL);
    expect(rappelMajDu(T0 + 10_000 * HEURE)).toBe(dueAuDebut);
    expect(localStorage.getItem(CLE_ANCRE_RAPPEL) !== ancre).toBe(ancreEcrite);
  });

  it('is never due when storage fails', () => {
    const cassé = { getItem: () => { throw new Error('x'); } } as unknown as Storage;
    expect(rappelMajDu(T0, cassé)).toBe(false);
    expect(rappelMajDu(T0, null)).toBe(false);
  });

  it('the dot: shown by an evaluation, hidden by an acknowledgement until the next evaluation', () => {
    const vus: boolean[] = [];
    const arreter = ecouterRappelMaj((v) => vus.push(v));
    localStorage.setItem(CLE_ANCRE_RAPPEL, String(T0));
    expect(evaluerRappelMaj(T0 + 721 * HEURE)).toBe(true);
    acquitterRappelMaj();
    expect(pointRappelVisible()).toBe(false);
    // A check without network recorded nothing: the next minute shows the dot again.
    expect(evaluerRappelMaj(T0 + 721 * HEURE + 60_000)).toBe(true);
    // A check that got an answer keeps it hidden.
    noterVerificationMaj(T0 + 722 * HEURE);
    acquitterRappelMaj();
    expect(evaluerRappelMaj(T0 + 723 * HEURE)).toBe(false);
    arreter();
    expect(vus).toEqual([true, false, true, false, false]);
  });
});

describe('post-update notice', () => {
  it.each([
    ['a first installation', {}, null, '2.1.0'],
    ['the same version again', { [CLE_DERNIERE_VERSION_VUE]: '2.1.0' }, null, '2.1.0'],
    ['an update from 2.0.9', { [CLE_DERNIERE_VERSION_VUE]: '2.0.9' }, '2.1.0', '2.1.0'],
    ['a downgrade from 2.2.0', { [CLE_DERNIERE_VERSION_VUE]: '2.2.0' }, null, '2.1.0'],
    ['a notice still pending', { [CLE_DERNIERE_VERSION_VUE]: '2.1.0', [CLE_AVIS_VERSION]: '2.1.0' }, '2.1.0', '2.1.0'],
    ['a notice pending for an older version', { [CLE_DERNIERE_VERSION_VUE]: '2.1.0', [CLE_AVIS_VERSION]: '2.0.9' }, null, '2.1.0'],
  ])('%s', (_cas, stocke, attendu, vue) => {
    for (const [k, v] of Object.entries(stocke)) localStorage.setItem(k, v);
    expect(evaluerAvisMiseAJour('2.1.0')).toBe(attendu);
    expect(localStorage.getItem(CLE_DERNIERE_VERSION_VUE)).toBe(vue);
  });

  it('shows at every start until dismissed, then never again for that version', () => {
    localStorage.setItem(CLE_DERNIERE_VERSION_VUE, '2.0.9');
    expect(evaluerAvisMiseAJour('2.1.0')).toBe('2.1.0');
    expect(evaluerAvisMiseAJour('2.1.0')).toBe('2.1.0');
    fermerAvisMiseAJour('2.1.0');
    expect(localStorage.getItem(CLE_AVIS_VERSION)).toBeNull();
    expect(evaluerAvisMiseAJour('2.1.0')).toBeNull();
  });

  it('is evaluated once per page load; dismissing clears it at once', () => {
    localStorage.setItem(CLE_DERNIERE_VERSION_VUE, '0.9.0');
    expect(avisMiseAJourEnAttente()).toBe('2.1.0');
    localStorage.clear();
    expect(avisMiseAJourEnAttente()).toBe('2.1.0');
    fermerAvisMiseAJour();
    expect(avisMiseAJourEnAttente()).toBeNull();
  });
});
