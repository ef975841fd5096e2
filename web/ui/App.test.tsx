import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/preact';
import { IDBFactory } from 'fake-indexeddb';
import { App } from './App';
import { TACHES_PERIODIQUES } from './ecrans';
import { ouvrirMagasin, utiliserMagasin } from '../store';

beforeEach(async () => {
  window.innerWidth = 1280;
  await utiliserMagasin(await ouvrirMagasin({ fabrique: new IDBFactory() }));
});
afterEach(async () => {
  cleanup();
  sessionStorage.clear();
  localStorage.clear();
  await utiliserMagasin(null);
});

async function creerProprietaire() {
  render(<App />);
  expect(screen.getByTestId('chargement').textContent).toBe('Chargement de TALMEK Flotix...');
  await screen.findByTestId('ecran-installation', {}, { timeout: 15_000 });
  fireEvent.input(screen.getByTestId('champ-identifiant'), { target: { value: 'Chef' } });
  fireEvent.input(screen.getByTestId('champ-pin'), { target: { value: '482615' } });
  fireEvent.click(screen.getByTestId('bouton-creer-proprietaire'));
  await screen.findByTestId('ecran-accueil', {}, { timeout: 15_000 });
}

// PBKDF2 at 600,000 iterations runs for real here: give it time on a busy machine.
describe('App start-up', { timeout: 60_000 }, () => {
  it('set-up → dashboard; examples; a reload in the same session stays unlocked; a new session asks the PIN', async () => {
    await creerProprietaire();
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Tableau de bord — Mon Entreprise');
    expect(screen.getByText(/Session : Chef \(Propriétaire\)/)).toBeTruthy();
    fireEvent.click(screen.getByText('Charger des exemples (5 modules)'));
    await waitFor(() => expect(within(screen.getByTestId('chiffre-total')).getByText('19')).toBeTruthy());
    expect(screen.queryByText('Charger des exemples (5 modules)')).toBeNull();

    cleanup();
    render(<App />);
    await screen.findByTestId('ecran-accueil', {}, { timeout: 15_000 });

    cleanup();
    sessionStorage.clear();
    render(<App />);
    await screen.findByTestId('ecran-connexion', {}, { timeout: 15_000 });
    expect(screen.getByText('Saisissez votre code PIN à 6 chiffres pour accéder à vos données locales.')).toBeTruthy();
    fireEvent.input(screen.getByTestId('login-pin'), { target: { value: '482615' } });
    fireEvent.click(screen.getByTestId('bouton-deverrouiller'));
    await screen.findByTestId('ecran-accueil', {}, { timeout: 15_000 });
  });

  it('the padlock locks with its reason and the PIN brings back the dashboard, whatever screen was open', async () => {
    await creerProprietaire();
    fireEvent.click(screen.getByTestId('nav-journal'));
    await screen.findByTestId('ecran-journal');
    fireEvent.click(screen.getByTestId('bouton-verrouiller'));
    await screen.findByTestId('ecran-connexion', {}, { timeout: 15_000 });
    expect(screen.getByText('Session verrouillée manuellement.')).toBeTruthy();
    expect(sessionStorage.getItem('talmek-session-uid')).toBeNull();
    fireEvent.input(screen.getByTestId('login-pin'), { target: { value: '482615' } });
    fireEvent.click(screen.getByTestId('bouton-deverrouiller'));
    await screen.findByTestId('ecran-accueil', {}, { timeout: 15_000 });
    expect(sessionStorage.getItem('talmek-session-uid')).not.toBeNull();
  });

  it('locks after 15 minutes without a key or pointer press', async () => {
    // Only the interval and the clock are simulated; the store keeps its real timers.
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'Date'] });
    try {
      await creerProprietaire();
      // wait for the dashboard's effects to start the lock watch (its interval), beside the
      // shell's periodic tasks (one interval each)
      const intervalles = 1 + TACHES_PERIODIQUES.length;
      for (let i = 0; i < 200 && vi.getTimerCount() < intervalles; i++) await new Promise((r) => setTimeout(r, 10));
      expect(vi.getTimerCount()).toBe(intervalles);
      await act(() => {
        vi.advanceTimersByTime(14 * 60_000);
        window.dispatchEvent(new Event('pointerdown'));
        vi.advanceTimersByTime(14 * 60_000 + 45_000);
      });
      expect(screen.queryByTestId('ecran-accueil')).not.toBeNull();
      await act(() => {
        vi.advanceTimersByTime(30_000);
      });
      await screen.findByTestId('ecran-connexion');
      expect(screen.getByText("Verrouillage automatique après 15 minutes d'inactivité.")).toBeTruthy();
      expect(sessionStorage.getItem('talmek-session-uid')).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it('the theme switch applies and stores the theme', async () => {
    await creerProprietaire();
    fireEvent.click(screen.getByTestId('bouton-theme'));
    expect(document.documentElement.getAttribute('data-theme')).toBe('sombre');
    expect(localStorage.getItem('talmek-theme')).toBe('sombre');
    fireEvent.click(screen.getByTestId('bouton-theme'));
    expect(document.documentElement.getAttribute('data-theme')).toBe('clair');
  });
});
