import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen, waitFor } from '@testing-library/preact';
import { MODULES } from '../../modules';
import { magasinEssai } from '../../store/magasin.fixtures';
import { Coquille } from '../shell/contexte';
import { contexteEssai } from '../shell/contexte.fixtures';
import { CartesPilotage } from './CartesAccueil';

// The figures' computation fails: the cards say so instead of waiting for ever.
vi.mock('../../pilotage', async (original) => ({
  ...(await original<typeof import('../../pilotage')>()),
  synthesePilotageDifferee: () => Promise.reject(new Error('Montant illisible')),
}));

const contexte = contexteEssai();

afterEach(cleanup);

describe('dashboard cards', () => {
  it('show why their figures could not be worked out, announced once, and are no longer busy', async () => {
    await magasinEssai({ modules: MODULES });
    render(
      <Coquille.Provider value={contexte}>
        <CartesPilotage />
      </Coquille.Provider>,
    );
    const alerte = await screen.findByRole('alert');
    expect(alerte.textContent).toBe('Calcul impossible : Montant illisible');
    for (const id of ['carte-finances', 'carte-alertes']) {
      const carte = screen.getByTestId(id);
      await waitFor(() => expect(carte.dataset.etat).toBe('erreur'));
      expect(carte.getAttribute('aria-busy')).toBe('false');
      expect(carte.textContent).toContain('Calcul impossible : Montant illisible');
    }
    expect(screen.queryByText('Calcul des montants…')).toBeNull();
  });
});
