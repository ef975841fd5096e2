import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { IDBFactory } from 'fake-indexeddb';
import { ajouterJournal, ecrireEnregistrements, lireTable, magasin, ouvrirMagasin, utiliserMagasin } from '../../store';
import { EcranJournal, horodatageAffiche } from './EcranJournal';
import { brancherDocumentsCoquille, type DocumentsCoquille } from './extensions';

beforeEach(async () => {
  await utiliserMagasin(await ouvrirMagasin({ fabrique: new IDBFactory(), modules: [] }));
});
afterEach(async () => {
  cleanup();
  vi.useRealTimers();
  await utiliserMagasin(null);
});

const lignes = () => screen.getByTestId('table-journal').querySelectorAll('tbody tr');

describe('EcranJournal', { timeout: 30_000 }, () => {
  it('shows the 80 newest entries, newest first, and verifies the whole chain', async () => {
    for (let i = 1; i <= 83; i++) await ajouterJournal('chef', 'CREATION', 'flotte_conducteurs:' + i, 'version=1');
    render(<EcranJournal />);
    await waitFor(() => expect(lignes()).toHaveLength(80));
    const premiere = [...lignes()[0]!.querySelectorAll('td')].map((td) => td.textContent);
    expect(premiere.slice(1, 4)).toEqual(['chef', 'CREATION', 'flotte_conducteurs:83']);
    expect(premiere[0]).toMatch(/^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/);
    expect(lignes()[79]!.querySelectorAll('td')[3]!.textContent).toBe('flotte_conducteurs:4');

    fireEvent.click(screen.getByRole('button', { name: "Vérifier l'intégrité SHA-256" }));
    expect((await screen.findByTestId('info-journal')).textContent).toBe('Chaîne SHA-256 intacte (83 entrées).');
    const progression = screen.getByTestId('progression-journal');
    expect(progression.dataset.pourcent).toBe('100');
    expect(progression.textContent).toBe('Vérification terminée : 100 %');
    expect(screen.getByRole('progressbar', { name: 'Progression de la vérification' }).getAttribute('value')).toBe('100');
  });

  it('shows the progress of a long check in French while it runs', async () => {
    const { ecrireEnregistrements: ecrire } = await import('../../store');
    const { EMPREINTE_INITIALE, empreinte } = await import('../../store/journal');
    const entrees = [];
    let precedent = EMPREINTE_INITIALE;
    for (let i = 0; i < 4500; i++) {
      const e = { hash_precedent: precedent, horodatage: new Date(Date.UTC(2026, 0, 1) + i).toISOString(), utilisateur: 'u', action: 'A', cible: 'c', details: String(i) };
      precedent = empreinte(e);
      entrees.push({ id: `e${String(i).padStart(5, '0')}`, ...e, hash_courant: precedent });
    }
    await ecrire('journal', entrees);
    render(<EcranJournal />);
    await waitFor(() => expect(lignes()).toHaveLength(80));
    const vus = new Set<string>();
    const observateur = new MutationObserver(() => {
      const p = document.querySelector('[data-testid="progression-journal"]');
      if (p) vus.add(p.textContent ?? '');
    });
    observateur.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
    fireEvent.click(screen.getByRole('button', { name: "Vérifier l'intégrité SHA-256" }));
    expect((await screen.findByTestId('info-journal')).textContent).toBe('Chaîne SHA-256 intacte (4500 entrées).');
    observateur.disconnect();
    const enCours = [...vus].filter((t) => t.startsWith('Vérification en cours… '));
    // After 2,000 and 4,000 of the 4,500 entries.
    expect(enCours).toEqual(expect.arrayContaining(['Vérification en cours… 44 %', 'Vérification en cours… 88 %']));
    expect(vus.has('Vérification terminée : 100 %')).toBe(true);
  });

  it('hands the shown entries and the check message to the plugged-in journal document', async () => {
    await ajouterJournal('chef', 'CREATION', 'flotte_conducteurs:1', 'version=1');
    render(<EcranJournal />);
    await waitFor(() => expect(lignes()).toHaveLength(1));
    expect(screen.queryByTestId('bouton-journal-pdf')).toBeNull();
    cleanup();
    const documents: DocumentsCoquille = {
      ouvrirRapportSynthese: vi.fn(() => Promise.resolve()),
      ouvrirDocumentJournal: vi.fn(),
      imprimerDocumentJournal: vi.fn(() => Promise.resolve('Impression prête.')),
    };
    brancherDocumentsCoquille(documents);
    try {
      render(<EcranJournal />);
      await waitFor(() => expect(lignes()).toHaveLength(1));
      fireEvent.click(screen.getByRole('button', { name: "Vérifier l'intégrité SHA-256" }));
      await screen.findByTestId('info-journal');
      fireEvent.click(screen.getByTestId('bouton-journal-pdf'));
      fireEvent.click(screen.getByTestId('bouton-journal-imprimer'));
      for (const f of [documents.ouvrirDocumentJournal, documents.imprimerDocumentJournal]) {
        expect(f).toHaveBeenCalledWith([expect.objectContaining({ cible: 'flotte_conducteurs:1' })], 'Chaîne SHA-256 intacte (1 entrées).');
      }
      // The print's message shows in the screen's information box.
      await waitFor(() => expect(screen.getByTestId('info-journal').textContent).toBe('Impression prête.'));
    } finally {
      brancherDocumentsCoquille(undefined);
    }
  });

  it('never hands a read error to the journal document as its verification message', async () => {
    await ajouterJournal('chef', 'CREATION', 'flotte_conducteurs:1', 'version=1');
    const documents: DocumentsCoquille = {
      ouvrirRapportSynthese: vi.fn(() => Promise.resolve()),
      ouvrirDocumentJournal: vi.fn(),
      imprimerDocumentJournal: vi.fn(() => Promise.resolve('Impression prête.')),
    };
    brancherDocumentsCoquille(documents);
    try {
      render(<EcranJournal />);
      await waitFor(() => expect(lignes()).toHaveLength(1));
      fireEvent.click(screen.getByRole('button', { name: "Vérifier l'intégrité SHA-256" }));
      await screen.findByText('Chaîne SHA-256 intacte (1 entrées).');
      // The store goes away: the next check fails with a read error.
      (await magasin()).db.close();
      fireEvent.click(screen.getByRole('button', { name: "Vérifier l'intégrité SHA-256" }));
      await waitFor(() => expect(screen.getByTestId('info-journal').textContent).toMatch(/impossible/));
      fireEvent.click(screen.getByTestId('bouton-journal-pdf'));
      fireEvent.click(screen.getByTestId('bouton-journal-imprimer'));
      for (const f of [documents.ouvrirDocumentJournal, documents.imprimerDocumentJournal]) {
        expect(f).toHaveBeenCalledWith([expect.objectContaining({ cible: 'flotte_conducteurs:1' })], '');
      }
    } finally {
      brancherDocumentsCoquille(undefined);
    }
  });

  it('reports the position of a tampered entry', async () => {
    for (let i = 0; i < 4; i++) await ajouterJournal('chef', 'MAJ_PARAMETRES', 'structure', 'Org ' + i);
    const toutes = (await lireTable<{ horodatage: string; details: string }>('journal')).sort((a, b) =>
      a.horodatage.localeCompare(b.horodatage),
    );
    await ecrireEnregistrements('journal', [{ ...toutes[2]!, details: 'falsifié' }]);
    render(<EcranJournal />);
    await waitFor(() => expect(lignes()).toHaveLength(4));
    fireEvent.click(screen.getByRole('button', { name: "Vérifier l'intégrité SHA-256" }));
    expect((await screen.findByTestId('info-journal')).textContent).toBe("Anomalie détectée à l'index 2.");
  });

  it('copies the full digest and shows "Copié" for 1.8 s', async () => {
    const e = await ajouterJournal('chef', 'INITIALISATION', 'appareil_maitre', 'Taxi Plus');
    const ecrire = vi.fn(() => Promise.resolve());
    Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { writeText: ecrire } });
    render(<EcranJournal />);
    const bouton = await screen.findByTitle("Copier l'empreinte intégrale : " + e.hash_courant);
    expect(bouton.textContent).toBe(e.hash_courant.slice(0, 10));
    vi.useFakeTimers();
    await act(async () => {
      fireEvent.click(bouton);
    });
    expect(ecrire).toHaveBeenCalledWith(e.hash_courant);
    expect(bouton.textContent).toBe(e.hash_courant.slice(0, 10) + 'Copié');
    await act(async () => {
      vi.advanceTimersByTime(1799);
    });
    expect(bouton.textContent).toContain('Copié');
    await act(async () => {
      vi.advanceTimersByTime(1);
    });
    expect(bouton.textContent).toBe(e.hash_courant.slice(0, 10));
  });

  it('formats the instant to the second', () => {
    expect(horodatageAffiche('2026-11-21T09:14:03.512Z')).toBe('2026-11-21 09:14:03');
  });
});
