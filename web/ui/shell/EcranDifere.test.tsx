import { afterEach, describe, expect, it } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { ecranDifere, MSG_ECRAN_EN_CHARGEMENT, MSG_ECRAN_INDISPONIBLE } from './EcranDifere';

afterEach(cleanup);

/** A loader whose answers the test gives one at a time; counts its calls. */
function chargeurManuel() {
  const attentes: { ok: (c: () => unknown) => void; ko: (e: Error) => void }[] = [];
  const charger = () =>
    new Promise<() => unknown>((ok, ko) => {
      attentes.push({ ok, ko });
    });
  return { charger: charger as never, attentes };
}

describe('screens loaded on first display', () => {
  it('shows a status line while loading, then the screen; later mounts reuse the loaded code', async () => {
    const m = chargeurManuel();
    const Ecran = ecranDifere(m.charger);
    const premier = render(<Ecran />);
    expect(screen.getByRole('status').textContent).toBe(MSG_ECRAN_EN_CHARGEMENT);
    m.attentes[0].ok(() => <h1>Journal</h1>);
    await screen.findByRole('heading', { name: 'Journal' });
    expect(screen.queryByRole('status')).toBeNull();
    premier.unmount();

    render(<Ecran />);
    // Shown at once, without a second load.
    expect(screen.getByRole('heading', { name: 'Journal' })).toBeTruthy();
    expect(m.attentes).toHaveLength(1);
  });

  it('a failed load shows a French message with its cause, and "Réessayer" loads again', async () => {
    const m = chargeurManuel();
    const Ecran = ecranDifere(m.charger);
    render(<Ecran />);
    m.attentes[0].ko(new Error('Failed to fetch dynamically imported module'));
    const alerte = await screen.findByRole('alert');
    expect(alerte.textContent).toBe(MSG_ECRAN_INDISPONIBLE);
    expect(screen.getByText(/Détail : Failed to fetch/)).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: 'Réessayer' }));
    await waitFor(() => expect(m.attentes).toHaveLength(2));
    expect(screen.getByRole('status').textContent).toBe(MSG_ECRAN_EN_CHARGEMENT);
    m.attentes[1].ok(() => <h1>Paramètres</h1>);
    await screen.findByRole('heading', { name: 'Paramètres' });
    expect(screen.queryByRole('alert')).toBeNull();
  });
});
