import { describe, expect, it } from 'vitest';
import { dessus, etatInitial, reduireVue, type ActionVue, type EtatVue } from './vue';

const appliquer = (e: EtatVue, ...actions: ActionVue[]) => actions.reduce(reduireVue, e);
const a = { id: 'a', version_enregistrement: 3, immatriculation: 'AB-1' };
const b = { id: 'b', immatriculation: 'AB-2' };

describe('module screen view reducer', () => {
  it('back closes the row panel, then the leave dialog, the tools, the deletion dialog and the quick creation, one at a time', () => {
    let e = appliquer(
      etatInitial(),
      { type: 'creationRapide', cle: 'conducteur_nom' },
      { type: 'suppression', suppression: { ids: ['a'], libelle: 'AB-1' } },
      { type: 'outils', ouverts: true },
      { type: 'quitter', ouvert: true },
      { type: 'actionsLigne', fiche: a },
    );
    const fermes: string[] = [];
    while (dessus(e)) {
      fermes.push(dessus(e)!);
      e = reduireVue(e, { type: 'fermerDessus' });
    }
    expect(fermes).toEqual(['actionsLigne', 'quitter', 'outilsOuverts', 'suppression', 'creationRapide']);
    expect(reduireVue(e, { type: 'fermerDessus' })).toBe(e);
  });

  it('editing keeps the stored version, a change marks the form, going back to the list clears it', () => {
    const e = appliquer(etatInitial(), { type: 'actionsLigne', fiche: a }, { type: 'modifier', fiche: a, valeurs: { immatriculation: 'AB-1' } });
    expect(e).toMatchObject({ vue: 'formulaire', edition: { id: 'a', version: 3 }, sale: false, actionsLigne: null });
    const change = reduireVue(e, { type: 'valeur', cle: 'immatriculation', valeur: 'AB-9' });
    expect(change).toMatchObject({ sale: true, valeurs: { immatriculation: 'AB-9' } });
    expect(appliquer(change, { type: 'quitter', ouvert: true }, { type: 'retourListe' })).toMatchObject({
      vue: 'liste',
      edition: null,
      sale: false,
      quitter: false,
    });
    // A record without a version counts as version 1.
    expect(reduireVue(etatInitial(), { type: 'modifier', fiche: b, valeurs: {} }).edition).toEqual({ id: 'b', version: 1 });
  });

  it('the open sheet follows its stored record after a reading, and stays when the record is gone', () => {
    const e = reduireVue(etatInitial(), { type: 'ouvrirFiche', fiche: a });
    const relue = { ...a, version_enregistrement: 4 };
    expect(reduireVue(e, { type: 'donnees', fiches: [b, relue] }).ficheOuverte).toBe(relue);
    expect(reduireVue(e, { type: 'donnees', fiches: [b] }).ficheOuverte).toBe(a);
  });

  it('"tick all" ticks the shown records, or unticks them when all are ticked; deletion unticks the deleted', () => {
    const e = reduireVue(etatInitial(), { type: 'cocher', id: 'a' });
    const tous = reduireVue(e, { type: 'toutCocher', affichees: [a, b] });
    expect([...tous.selection]).toEqual(['a', 'b']);
    expect(reduireVue(tous, { type: 'toutCocher', affichees: [a, b] }).selection.size).toBe(0);
    expect(reduireVue(etatInitial(), { type: 'toutCocher', affichees: [] }).selection.size).toBe(0);
    expect([...reduireVue(tous, { type: 'decocher', ids: ['a'] }).selection]).toEqual(['b']);
    expect([...reduireVue(tous, { type: 'cocher', id: 'b' }).selection]).toEqual(['a']);
  });
});
