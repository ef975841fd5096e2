import { afterEach, describe, expect, it } from 'vitest';
import { act, cleanup, render, screen } from '@testing-library/preact';
import { EVT_TIRAGE, type AttenteEquipe, type BilanTirage } from '../../bridge/equipe';
import { AlerteEquipe } from './AlerteEquipe';

afterEach(cleanup);

const bilan = (attente?: AttenteEquipe): BilanTirage => ({
  appliquees: 0,
  enAttente: attente?.enAttente ?? 0,
  comptesModifies: 0,
  invitationsModifiees: 0,
  sessions: [],
  revision: 1,
  ...(attente ? { attente } : {}),
});
const annoncer = (b: BilanTirage) => act(() => void window.dispatchEvent(new CustomEvent(EVT_TIRAGE, { detail: b })));

describe("owner's message about collaborators' changes waiting", () => {
  it('says what waits and why, stays over cycles that still wait, and goes once nothing waits', () => {
    render(<AlerteEquipe />);
    expect(screen.queryByTestId('alerte-equipe')).toBeNull();
    const attente: AttenteEquipe = {
      enAttente: 7,
      ecartees: 2,
      enMemoireSeulement: true,
      raison: "Modification d'équipe ni enregistrée ni mise de côté : quota dépassé",
      apercu: ['Flotte — BZ-9 (ama)', 'Versements — CTR-1 (kofi)'],
    };
    annoncer(bilan(attente));
    const alerte = screen.getByRole('alert');
    expect([...alerte.querySelectorAll('p')].map((p) => p.textContent)).toEqual([
      '7 modifications reçues des collaborateurs ne sont pas encore enregistrées sur cet appareil.',
      "Elles n'ont pas pu être écrites sur cet appareil : libérez de l'espace de stockage. Elles restent sur le serveur d'équipe jusqu'à leur enregistrement, même si l'application est fermée.",
      "2 modifications d'équipe sont mises de côté sur cet appareil (enregistrement impossible après plusieurs essais).",
      "Raison : Modification d'équipe ni enregistrée ni mise de côté : quota dépassé",
    ]);
    expect([...screen.getByTestId('alerte-equipe-apercu').querySelectorAll('li')].map((l) => l.textContent)).toEqual([
      'Flotte — BZ-9 (ama)',
      'Versements — CTR-1 (kofi)',
      '… et 5 autre(s)',
    ]);
    annoncer(bilan({ ...attente, enAttente: 1, enMemoireSeulement: false, ecartees: 0, apercu: ['Flotte — BZ-9 (ama)'] }));
    expect(screen.getByRole('alert').querySelector('p')!.textContent).toBe("1 modification reçue d'un collaborateur n'est pas encore enregistrée sur cet appareil.");
    annoncer(bilan());
    expect(screen.queryByTestId('alerte-equipe')).toBeNull();
  });
});
