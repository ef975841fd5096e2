import { act, cleanup, fireEvent, render, screen } from '@testing-library/preact';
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
const titreVisualiseur = () => screen.getByTestId('visualiseur-a4-interne').getAttribute('aria-label');

describe('module screen document buttons', () => {
  it('list tools: statement of the displayed list, blank form, disabled when empty, list orientation stored', () => {
    const { rerender } = render(extensionsDocumentsModule.outilsListe(module3, versements(30)));
    fireEvent.click(screen.getByTestId('orientation-liste-portrait'));
    expect(JSON.parse(localStorage.getItem('talmek-doc-orientation-v1')!).liste).toBe('portrait');
    fireEvent.click(screen.getByTestId('apercu-module3'));
    expect(titreVisualiseur()).toBe('Visualiseur PDF A4 : État — Versements, répartitions et arriérés');
    expect(screen.getByTestId('doc-page-ind').textContent).toBe('Page 1 sur 2');
    act(() => fermerDocument());
    fireEvent.click(screen.getByTestId('fiche-vierge-module3'));
    expect(titreVisualiseur()).toMatch(/Fiche de saisie vierge — /);
    act(() => fermerDocument());
    rerender(<>{extensionsDocumentsModule.outilsListe(module3, [])}</>);
    expect((screen.getByTestId('apercu-module3') as HTMLButtonElement).disabled).toBe(true);
  });

  it('selection and record sheet: titles, and sharing one record goes to WhatsApp', () => {
    render(extensionsDocumentsModule.actionsSelection(module3, versements(2)));
    expect(screen.getByTestId('apercu-selection-module3').textContent).toBe('PDF / Imprimer la sélection (2)');
    fireEvent.click(screen.getByTestId('apercu-selection-module3'));
    expect(titreVisualiseur()).toBe('Visualiseur PDF A4 : Versements, répartitions et arriérés — Sélection (2)');
    expect(screen.queryByTestId('apercu-partager')).not.toBeNull();
    act(() => fermerDocument());
    cleanup();
    render(extensionsDocumentsModule.actionsFiche(module3, versements(1)[0]));
    fireEvent.click(screen.getByTestId('pdf-module3'));
    expect(screen.getByTestId('apercu-feuille-a4').getAttribute('data-orientation')).toBe('portrait');
    expect(screen.getByTestId('doc-a4-fiche-structuree')).toBeTruthy();
    fireEvent.click(screen.getByTestId('apercu-partager'));
    expect(vi.mocked(ouvrirWhatsApp)).toHaveBeenCalledOnce();
  });
});
