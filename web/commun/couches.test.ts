import { afterEach, describe, expect, it, vi } from 'vitest';
import { enregistrerCouche, fermerCouches, isolerHors } from './couches';

afterEach(() => {
  document.body.innerHTML = '';
});

describe('layers outside the application', () => {
  it('closes every registered layer, even after one fails, and forgets a removed one', () => {
    const a = vi.fn(() => {
      throw new Error('déjà fermée');
    });
    const b = vi.fn();
    const c = vi.fn();
    const oublierA = enregistrerCouche(a);
    const oublierB = enregistrerCouche(b);
    const oublierC = enregistrerCouche(c);
    oublierC();
    fermerCouches();
    expect([a.mock.calls.length, b.mock.calls.length, c.mock.calls.length]).toEqual([1, 1, 0]);
    oublierA();
    oublierB();
  });

  it("hides and disables everything but the application's own tree, later additions too, and restores it", async () => {
    document.body.innerHTML = '<div id="root"><main><button>PIN</button></main></div><div id="couche"></div><p id="deja" hidden></p>';
    const liberer = isolerHors(document.querySelector('main')!);
    const ajout = document.createElement('div');
    document.body.appendChild(ajout);
    await new Promise((r) => setTimeout(r, 0));
    const etat = (el: Element) => [el.hasAttribute('inert'), el.hasAttribute('hidden')];
    expect(etat(document.getElementById('root')!)).toEqual([false, false]);
    for (const el of [document.getElementById('couche')!, ajout]) expect(etat(el)).toEqual([true, true]);
    liberer();
    expect(etat(document.getElementById('couche')!)).toEqual([false, false]);
    expect(etat(ajout)).toEqual([false, false]);
    // An element hidden before keeps its own state.
    expect(etat(document.getElementById('deja')!)).toEqual([false, true]);
  });
});
