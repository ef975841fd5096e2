import { cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it } from 'vitest';
import { moduleParId } from '../modules';
import type { Fiche } from '../modules/modele';
import { BarreAlignementModule, BoutonAlignement, rechargerAlignement, useCellulesAlignees } from './alignement-module';
import { CLE_MISES_EN_PAGE } from './page';
import { versements } from './documents.fixtures';

const m3 = moduleParId('module3')!;
const colonnes = m3.colonnes.slice(0, 3);

function Liste({ fiches }: { fiches: Fiche[] }) {
  const cel = useCellulesAlignees(m3);
  return (
    <>
      <BoutonAlignement module={m3} fiches={fiches} />
      <BarreAlignementModule module={m3} fiches={fiches} />
      <table>
        <thead>
          <tr>
            {colonnes.map((c) => (
              <th {...cel.entete(c)}>
                <button type="button" data-testid={'tri-' + c}>
                  {c}
                </button>
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {fiches.map((f, n) => (
            <tr>
              {colonnes.map((c) => (
                <td {...cel.cellule(f, c, n + 1)}>{String(f[c])}</td>
              ))}
            </tr>
          ))}
        </tbody>
      </table>
    </>
  );
}

afterEach(() => {
  cleanup();
  localStorage.clear();
  rechargerAlignement(m3.id);
});

const cellule = (id: string, col: string) => document.querySelector(`[data-cell-key="${id}::${col}"]`) as HTMLElement;

describe('cell alignment on the module list', () => {
  it('toggle selects the first cell; column and cell choices apply at once and are stored', () => {
    const fiches = versements(2);
    render(<Liste fiches={fiches} />);
    expect(screen.queryByTestId('barre-alignement-cellules')).toBeNull();
    fireEvent.click(screen.getByTestId('alignement-cellules-module3'));
    expect(screen.getByText('Ligne 1 · ' + m3.champs.find((c) => c.cle === colonnes[0])!.libelle)).toBeTruthy();
    const col = colonnes[1];
    fireEvent.click(screen.getByTestId('tri-' + col)); // in alignment mode a header click selects the column
    expect(screen.getByTestId('align-portee-colonne').getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(screen.getByTestId('align-h-right'));
    expect(cellule(fiches[0].id as string, col).getAttribute('data-align-h')).toBe('right');
    expect(cellule(fiches[1].id as string, col).style.textAlign).toBe('right');
    fireEvent.click(cellule(fiches[1].id as string, col));
    fireEvent.click(screen.getByTestId('align-h-center'));
    fireEvent.click(screen.getByTestId('align-pad-confort'));
    expect(cellule(fiches[1].id as string, col).getAttribute('data-align-h')).toBe('center');
    expect(cellule(fiches[1].id as string, col).getAttribute('data-align-pad')).toBe('confort');
    expect(cellule(fiches[1].id as string, col).style.padding).toBe('14px 16px');
    expect(cellule(fiches[0].id as string, col).getAttribute('data-align-h')).toBe('right');
    expect(screen.getByTestId('alignement-cellules-module3').textContent).toBe('Alignement (2)');
    expect(Object.keys(JSON.parse(localStorage.getItem(CLE_MISES_EN_PAGE)!).module3.cellules)).toEqual([`${fiches[1].id}::${col}`]);
    fireEvent.click(screen.getByTestId('align-reset'));
    expect(screen.getByTestId('alignement-cellules-module3').textContent).toBe('Alignement');
    expect(cellule(fiches[1].id as string, col).getAttribute('data-align-h')).not.toBe('center');
  });

  it('outside alignment mode a double-click selects the cell and turns the mode on', () => {
    const fiches = versements(1);
    render(<Liste fiches={fiches} />);
    fireEvent.dblClick(cellule(fiches[0].id as string, colonnes[2]));
    expect(screen.getByTestId('barre-alignement-cellules')).toBeTruthy();
    expect(screen.getByTestId('align-portee-cellule').getAttribute('aria-pressed')).toBe('true');
  });
});
