import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';

vi.mock('../bridge/fichiers', () => ({
  enregistrerFichier: vi.fn(async (nom: string) => ({ ok: true, chemin: '/docs/' + nom, message: 'ok' })),
  ouvrirWhatsApp: vi.fn(async () => ({ ok: true, url: '', message: '' })),
}));

import { ouvrirWhatsApp } from '../bridge/fichiers';
import { moduleParId } from '../modules';
import { extensionsDocumentsModule, fermerDocument } from './documents-module';
import { versements } from './documents.fixtures';

afterEach(() => {
  act(() => fermerDocument());
  cleanup();
  localStorage.clear();
});

const module3 = moduleParId('module3')!;
const ecranEssai = () => ({ afficher: vi.fn(), fermerOutils: vi.fn() });
const titreVisualiseur = () => screen.getByTestId('visualiseur-a4-interne').getAttribute('aria-label');

describe('module screen document buttons', () => {
  it('list tools: statement of the displayed list, blank form, disabled when empty, list orientation stored', () => {
    const ecran = ecranEssai();
    const { rerender } = render(extensionsDocumentsModule.outilsListe(module3, versements(30), ecran));
    fireEvent.click(screen.getByTestId('orientation-liste-portrait'));
    expect(JSON.parse(localStorage.getItem('talmek-doc-orientation-v1')!).liste).toBe('portrait');
    fireEvent.click(screen.getByTestId('apercu-module3'));
    expect(titreVisualiseur()).toBe('Visualiseur PDF A4 : État — Versements, répartitions et arriérés');
    expect(screen.getByTestId('doc-page-ind').textContent).toBe('Page 1 sur 2');
    act(() => fermerDocument());
    fireEvent.click(screen.getByTestId('fiche-vierge-module3'));
    expect(titreVisualiseur()).toMatch(/Fiche de saisie vierge — /);
    act(() => fermerDocument());
    rerender(<>{extensionsDocumentsModule.outilsListe(module3, [], ecran)}</>);
    expect((screen.getByTestId('apercu-module3') as HTMLButtonElement).disabled).toBe(true);
  });

  it('selection and record sheet: titles, and sharing one record goes to WhatsApp', async () => {
    render(extensionsDocumentsModule.actionsSelection(module3, versements(2), ecranEssai()));
    expect(screen.getByTestId('apercu-selection-module3').textContent).toBe('PDF / Imprimer la sélection (2)');
    fireEvent.click(screen.getByTestId('apercu-selection-module3'));
    expect(titreVisualiseur()).toBe('Visualiseur PDF A4 : Versements, répartitions et arriérés — Sélection (2)');
    expect(screen.queryByTestId('apercu-partager')).not.toBeNull();
    act(() => fermerDocument());
    cleanup();
    render(extensionsDocumentsModule.actionsFiche(module3, versements(1)[0], ecranEssai()));
    fireEvent.click(screen.getByTestId('pdf-module3'));
    expect(screen.getByTestId('apercu-feuille-a4').getAttribute('data-orientation')).toBe('portrait');
    expect(screen.getByTestId('doc-a4-fiche-structuree')).toBeTruthy();
    fireEvent.click(screen.getByTestId('apercu-partager'));
    expect(vi.mocked(ouvrirWhatsApp)).toHaveBeenCalledOnce();
    // The viewer is open: the share's message goes to its status line.
    expect((await screen.findByRole('status')).textContent).toBe('WhatsApp ouvert avec le récapitulatif de la fiche.');
  });

  it('the orientation selectors follow a change made in the viewer, and a direct print uses it', async () => {
    const ecran = ecranEssai();
    render(
      <>
        {extensionsDocumentsModule.actionsFiche(module3, versements(1)[0], ecran)}
        {extensionsDocumentsModule.outilsListe(module3, versements(3), ecran)}
      </>,
    );
    const choisi = (id: string) => screen.getByTestId(id).getAttribute('aria-checked');
    expect([choisi('orientation-fiche-portrait'), choisi('orientation-liste-landscape')]).toEqual(['true', 'true']);
    fireEvent.click(screen.getByTestId('pdf-module3'));
    fireEvent.click(screen.getByTestId('orientation-apercu-landscape'));
    act(() => fermerDocument());
    expect([choisi('orientation-fiche-landscape'), choisi('orientation-fiche-portrait')]).toEqual(['true', 'false']);
    // Without the viewer the print's message goes to the screen's banner, in the orientation shown.
    fireEvent.click(screen.getByTestId('imprimer-module3'));
    await waitFor(() => expect(ecran.afficher).toHaveBeenCalledOnce());
    expect(ecran.afficher.mock.calls[0]![0]).toMatch(/\(Paysage \(A4 horizontal\)\)$/);
    expect(screen.queryByTestId('visualiseur-a4-interne')).toBeNull();
    // A change in another window of the device reaches the selectors too.
    localStorage.setItem('talmek-doc-orientation-v1', JSON.stringify({ liste: 'portrait' }));
    act(() => void window.dispatchEvent(new StorageEvent('storage', { key: 'talmek-doc-orientation-v1' })));
    expect(choisi('orientation-liste-portrait')).toBe('true');
  });

  it('choosing a list tool closes the tools drawer; the orientation choice does not', () => {
    const ecran = ecranEssai();
    render(extensionsDocumentsModule.outilsListe(module3, versements(3), ecran));
    fireEvent.click(screen.getByTestId('orientation-liste-portrait'));
    expect(ecran.fermerOutils).not.toHaveBeenCalled();
    for (const id of ['apercu-module3', 'fiche-vierge-module3', 'alignement-cellules-module3']) {
      fireEvent.click(screen.getByTestId(id));
      act(() => fermerDocument());
    }
    expect(ecran.fermerOutils).toHaveBeenCalledTimes(3);
    fireEvent.click(screen.getByTestId('alignement-cellules-module3'));
  });
});
