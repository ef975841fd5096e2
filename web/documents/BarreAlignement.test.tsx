import { cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { BarreAlignement, appliquerChoix, libelleCible, type SelectionAlignement } from './BarreAlignement';
import { SelecteurOrientation } from './SelecteurOrientation';
import { compterReglages, miseEnPageParDefaut, resoudreAlignement } from './page';

afterEach(cleanup);

const cellule: SelectionAlignement = { ligneId: 'f1', colCle: 'statut', estEntete: false, libelleCol: 'Statut', indexLigne: 3 };
const entete: SelectionAlignement = { ...cellule, ligneId: '__header__', estEntete: true, indexLigne: 0 };

describe('alignment bar', () => {
  it('target labels', () => {
    expect([libelleCible(null), libelleCible(cellule), libelleCible(entete)]).toEqual([
      'Cliquez sur une cellule du tableau',
      'Ligne 3 · Statut',
      'En-tête · Statut',
    ]);
  });

  it('choices by scope; density with nothing selected', () => {
    const base = miseEnPageParDefaut();
    expect(appliquerChoix(base, null, 'cellule', { h: 'right' })).toBe(base);
    const confort = appliquerChoix(base, null, 'cellule', { pad: 'confort' });
    expect(compterReglages(confort)).toBe(1);
    expect(compterReglages(appliquerChoix(confort, null, 'cellule', { pad: 'normal' }))).toBe(0);
    const col = appliquerChoix(base, cellule, 'colonne', { h: 'right' });
    expect(col.colonnes).toEqual({ statut: { h: 'right' } });
    const cel = appliquerChoix(col, entete, 'cellule', { v: 'top' });
    expect(cel.cellules).toEqual({ '__header__::statut': { v: 'top' } });
    expect(resoudreAlignement(cel, '__header__', 'statut', 'statut')).toEqual({ h: 'right', v: 'top', pad: 'normal' });
  });

  it('groups disabled without a selection, highlighted effective values, changes passed up', () => {
    const onChange = vi.fn();
    const { rerender } = render(
      <BarreAlignement miseEnPage={miseEnPageParDefaut()} selection={null} portee="cellule" onPortee={vi.fn()} onChange={onChange} onReinitialiser={vi.fn()} />,
    );
    expect((screen.getByTestId('align-h-left') as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByTestId('align-h-left').getAttribute('aria-pressed')).toBe('true');
    expect(screen.getByTestId('align-pad-normal').getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(screen.getByTestId('align-pad-compact'));
    expect(onChange.mock.calls[0][0].densiteGlobale).toBe('compact');
    rerender(
      <BarreAlignement miseEnPage={miseEnPageParDefaut()} selection={cellule} typeColonne="statut" portee="colonne" onPortee={vi.fn()} onChange={onChange} onReinitialiser={vi.fn()} />,
    );
    expect(screen.getByTestId('align-h-center').getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(screen.getByTestId('align-v-bottom'));
    expect(onChange.mock.calls[1][0].colonnes).toEqual({ statut: { v: 'bottom' } });
  });

  it('orientation selector', () => {
    const onChange = vi.fn();
    render(<SelecteurOrientation valeur="portrait" typeDocument="liste" onChange={onChange} testIdPrefix="orientation-liste" />);
    expect(screen.getByTestId('orientation-liste-portrait').getAttribute('aria-checked')).toBe('true');
    expect(screen.getByText('(Recommandé : Paysage)')).toBeTruthy();
    fireEvent.click(screen.getByTestId('orientation-liste-landscape'));
    expect(onChange).toHaveBeenCalledWith('landscape');
  });
});
