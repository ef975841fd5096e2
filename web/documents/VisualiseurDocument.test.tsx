import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';

vi.mock('../bridge/fichiers', () => ({
  enregistrerFichier: vi.fn(async (nom: string) => ({ ok: true, chemin: '/docs/' + nom, message: 'ok' })),
}));

import { enregistrerFichier } from '../bridge/fichiers';
import { VisualiseurDocument, type ProprietesVisualiseur } from './VisualiseurDocument';
import { structureEssai } from './documents.fixtures';

afterEach(cleanup);

const lignes = (n: number) => Array.from({ length: n }, (_, i) => [`L${i + 1}`, String(i)]);
function props(modifs: Partial<ProprietesVisualiseur> = {}): ProprietesVisualiseur {
  return {
    titre: 'État — Essai',
    dateDocument: '05/03/2027',
    structure: structureEssai(),
    orientation: 'portrait',
    entetes: ['Nom', 'Valeur'],
    lignes: lignes(30),
    ligneTotaux: ['TOTAL (30)', '435'],
    mentionSommeEnLettres: 'Dix francs CFA',
    typeDocument: 'liste',
    onFermer: vi.fn(),
    onImprimer: vi.fn(),
    onTelechargerPdf: vi.fn(),
    ...modifs,
  };
}

const id = (t: string) => screen.getByTestId(t);

describe('document viewer', () => {
  it('cuts 30 rows into 18 + 12 in portrait, totals and signature on the last page; landscape restarts at page 1', () => {
    const p = props();
    const { rerender } = render(<VisualiseurDocument {...p} />);
    expect(id('doc-page-ind').textContent).toBe('Page 1 sur 2');
    expect(id('apercu-feuille-a4').querySelectorAll('tbody tr')).toHaveLength(18);
    expect(screen.queryByText('TOTAL (30)')).toBeNull();
    expect(screen.queryByText('Signature et cachet')).toBeNull();
    expect((id('doc-page-prec') as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(id('doc-page-suiv'));
    expect(id('doc-page-ind').textContent).toBe('Page 2 sur 2');
    expect(id('apercu-feuille-a4').querySelectorAll('tbody tr')).toHaveLength(12);
    expect(screen.getByText('TOTAL (30)')).toBeTruthy();
    expect(screen.getByText('Signature et cachet')).toBeTruthy();
    expect(id('doc-a4-somme-lettres').textContent).toContain('Dix francs CFA.');
    expect(screen.getByText('A4 Portrait · Page 2 sur 2')).toBeTruthy();
    expect((id('doc-page-suiv') as HTMLButtonElement).disabled).toBe(true);
    rerender(<VisualiseurDocument {...p} orientation="landscape" />);
    expect(id('doc-page-ind').textContent).toBe('Page 1 sur 3');
    expect(id('apercu-feuille-a4').getAttribute('data-orientation')).toBe('landscape');
  });

  it('orientation buttons, zoom steps and modes', () => {
    const onChangerOrientation = vi.fn();
    render(<VisualiseurDocument {...props({ onChangerOrientation })} />);
    fireEvent.click(id('orientation-apercu-landscape'));
    expect(onChangerOrientation).toHaveBeenCalledWith('landscape');
    const pct = id('doc-zoom-pct').textContent;
    fireEvent.click(id('doc-zoom-plus'));
    expect(id('doc-zoom-fit').className).not.toContain('bouton-principal');
    expect(id('doc-zoom-pct').textContent).not.toBe(pct);
    fireEvent.click(id('doc-zoom-page'));
    expect(id('doc-zoom-page').className).toContain('bouton-principal');
    fireEvent.click(id('doc-plein-ecran'));
    expect(id('doc-plein-ecran').textContent).toBe('Réduire');
  });

  it('Escape closes the menu first, then the viewer; the back event is handled', () => {
    const p = props({ onOuvrirExterne: vi.fn() });
    render(<VisualiseurDocument {...p} />);
    fireEvent.click(id('doc-menu-plus-actions'));
    expect(screen.getByTestId('apercu-ouvrir-externe')).toBeTruthy();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByTestId('apercu-ouvrir-externe')).toBeNull();
    expect(p.onFermer).not.toHaveBeenCalled();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(p.onFermer).toHaveBeenCalledTimes(1);
    const e = new Event('talmek-back-viewer', { cancelable: true });
    expect(window.dispatchEvent(e)).toBe(false);
    expect(p.onFermer).toHaveBeenCalledTimes(2);
  });

  it('actions: print and save show their status, share saves under the viewer file name', async () => {
    let finir = () => {};
    const onImprimer = vi.fn(() => new Promise<void>((ok) => (finir = ok)));
    const genererPdfBase64 = vi.fn(async () => ({ ok: true, base64: 'JVBERi0=' }));
    render(<VisualiseurDocument {...props({ onImprimer, genererPdfBase64, nomFichierPdf: 'module3-landscape.pdf', statutOperation: 'Prêt.' })} />);
    expect(screen.getByRole('status').textContent).toBe('Prêt.');
    fireEvent.click(id('apercu-imprimer'));
    expect(screen.getByRole('status').textContent).toBe("Préparation de l'impression A4 Portrait…");
    finir();
    await waitFor(() => expect(screen.getByRole('status').textContent).toBe('Prêt.'));
    fireEvent.click(id('apercu-partager'));
    await waitFor(() => expect(screen.getByRole('status').textContent).toBe('Fichier prêt à partager : /docs/module3-landscape.pdf'));
    expect(vi.mocked(enregistrerFichier)).toHaveBeenCalledWith('module3-landscape.pdf', 'application/pdf', 'JVBERi0=', false);
    expect(screen.queryByTestId('doc-menu-plus-actions')).toBeNull();
  });

  it('a record sheet is one page whatever its size; subtitle fallback names the format', () => {
    render(
      <VisualiseurDocument
        {...props({ entetes: [], lignes: [], ligneTotaux: undefined, pairesFiche: Array.from({ length: 40 }, (_, i) => ({ libelle: 'C' + i, valeur: 'v' })) })}
      />,
    );
    expect(id('doc-page-ind').textContent).toBe('Page 1 sur 1');
    expect(id('doc-a4-fiche-structuree').children).toHaveLength(40);
    expect(screen.getByText('Format Portrait (A4 vertical) (210 × 297 mm)')).toBeTruthy();
  });
});
