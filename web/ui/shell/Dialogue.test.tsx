import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { useState } from 'preact/hooks';
import { Dialogue, Panneau } from './Dialogue';

afterEach(cleanup);

/** A button that opens a dialog with two buttons; `panneau` opens a panel instead. */
function Banc({ onEchap, panneau = false }: { onEchap?: () => void; panneau?: boolean }) {
  const [ouvert, setOuvert] = useState(false);
  const fermer = () => setOuvert(false);
  return (
    <>
      <button type="button" onClick={() => setOuvert(true)}>
        Ouvrir
      </button>
      <button type="button">Derrière</button>
      {ouvert &&
        (panneau ? (
          <Panneau titre="Plus" testid="panneau" onRetour={fermer} onFermer={fermer}>
            <button type="button">Entrée</button>
          </Panneau>
        ) : (
          <Dialogue titre="Confirmer" testid="dialogue" alerte onEchap={onEchap ? () => (onEchap(), fermer()) : undefined}>
            <button type="button" onClick={fermer}>
              Annuler
            </button>
            <button type="button">Confirmer</button>
          </Dialogue>
        ))}
    </>
  );
}

const bouton = (nom: string) => screen.getByRole('button', { name: nom });

describe('modal dialogs and panels', () => {
  it('take the focus, keep Tab inside, answer Escape as cancel, and give the focus back', () => {
    const onEchap = vi.fn();
    render(<Banc onEchap={onEchap} />);
    bouton('Ouvrir').focus();
    fireEvent.click(bouton('Ouvrir'));
    expect(document.activeElement).toBe(bouton('Annuler'));
    // Tab from the last control comes back to the first, Shift+Tab from the first goes to the last.
    bouton('Confirmer').focus();
    fireEvent.keyDown(bouton('Confirmer'), { key: 'Tab' });
    expect(document.activeElement).toBe(bouton('Annuler'));
    fireEvent.keyDown(bouton('Annuler'), { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(bouton('Confirmer'));
    fireEvent.keyDown(bouton('Confirmer'), { key: 'Escape' });
    expect(onEchap).toHaveBeenCalledOnce();
    expect(screen.queryByTestId('dialogue')).toBeNull();
    expect(document.activeElement).toBe(bouton('Ouvrir'));
  });

  it('a dialog without a cancel answer leaves Escape alone; closing by its button gives the focus back', () => {
    render(<Banc />);
    bouton('Ouvrir').focus();
    fireEvent.click(bouton('Ouvrir'));
    fireEvent.keyDown(bouton('Annuler'), { key: 'Escape' });
    expect(screen.getByTestId('dialogue')).toBeTruthy();
    fireEvent.click(bouton('Annuler'));
    expect(document.activeElement).toBe(bouton('Ouvrir'));
  });

  it('a panel closes on Escape and gives the focus back', () => {
    render(<Banc panneau />);
    bouton('Ouvrir').focus();
    fireEvent.click(bouton('Ouvrir'));
    expect(screen.getByTestId('panneau').contains(document.activeElement)).toBe(true);
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(screen.queryByTestId('panneau')).toBeNull();
    expect(document.activeElement).toBe(bouton('Ouvrir'));
  });
});
