import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';

vi.mock('../bridge/fichiers', () => ({
  enregistrerFichier: vi.fn(async (nom: string) => ({ ok: true, chemin: '/docs/' + nom, message: 'Fichier enregistré dans : /docs/' + nom })),
  ouvrirWhatsApp: vi.fn(async () => ({ ok: true, url: '', message: '' })),
}));

import { enregistrerFichier } from '../bridge/fichiers';
import { MODULES, moduleParId } from '../modules';
import type { EntreeJournal } from '../store/journal';
import { fermerDocument, ouvrirDocumentCompose, ouvrirDocumentModule } from './documents-module';
import { composerDocumentJournal, composerRapportSynthese, nomFichierJournal, nomFichierSynthese } from './rapports';
import { structureEssai, versements } from './documents.fixtures';

afterEach(() => {
  act(() => fermerDocument());
  cleanup();
});

const entree = (i: number): EntreeJournal => ({
  id: 'j' + i,
  horodatage: `2027-03-05T10:0${i}:07.123Z`,
  utilisateur: 'admin',
  action: 'CREATION',
  cible: 'versements_recettes/x' + i,
  details: '',
  hash_precedent: '0'.repeat(64),
  hash_courant: 'abcdef0123456789' + 'f'.repeat(48),
});

describe('shell documents', () => {
  it('synthesis report: boxes, one row per module, examples and training records', () => {
    const m3 = moduleParId('module3')!;
    const fiches = [...versements(2), { ...versements(1)[0], id: 'ex', est_exemple: true, montant_verse: 999999 }, { id: 'fo', est_formation: true }];
    const d = composerRapportSynthese({ [m3.table]: fiches }, structureEssai(), false);
    expect(d).toMatchObject({ titre: 'Rapport de synthèse — Transports Test', sousTitre: 'TALMEK Flotix (v2.1.0)', reference: 'SYN-FXT', orientation: 'portrait', signable: true });
    expect(d.pairesFiche!.map((p) => p.valeur)).toEqual(['Transports Test', 'Local', '3 dossier(s)']);
    expect(d.lignes).toHaveLength(MODULES.length);
    const ligne = d.lignes[2];
    expect(ligne.slice(0, 3)).toEqual([m3.nom, m3.objetCentral, '3']);
    expect(ligne[3]).not.toContain('999');
    expect(d.ligneTotaux).toEqual(['TOTAL GÉNÉRAL', '', '3', '']);
    expect(d.alignements).toEqual(['left', 'left', 'right', 'left']);
    expect(composerRapportSynthese({}, structureEssai(), true).pairesFiche![1].valeur).toBe('Équipe Wi-Fi');
    expect(nomFichierSynthese('portrait')).toBe('Synthese-fxt-portrait.pdf');
  });

  it('journal document: subtitle, rows as on screen, short digests', () => {
    const d = composerDocumentJournal([entree(1), entree(2)], '', structureEssai());
    expect(d).toMatchObject({ titre: "Journal d'audit chaîné SHA-256", sousTitre: '2 opération(s) horodatées et scellées', reference: 'AUD-FXT', orientation: 'landscape' });
    expect(d.lignes[0]).toEqual(['2027-03-05 10:01:07', 'admin', 'CREATION', 'versements_recettes/x1', 'abcdef0123456789']);
    expect(composerDocumentJournal([], 'Chaîne SHA-256 intacte (2 entrées).', structureEssai()).sousTitre).toBe('Chaîne SHA-256 intacte (2 entrées).');
    expect(nomFichierJournal('landscape')).toBe('Journal-Audit-SHA256-fxt-landscape.pdf');
  });
});

describe('viewer host', { timeout: 30_000 }, () => {
  it('module documents follow the remembered orientation and re-render on change', async () => {
    const m2 = moduleParId('module2')!;
    act(() => ouvrirDocumentModule({ module: m2, cibles: [], titre: 'Fiche de saisie vierge — ' + m2.nom, type: 'vierge' }));
    expect(screen.getByTestId('apercu-feuille-a4').getAttribute('data-orientation')).toBe('landscape');
    act(() => {
      fireEvent.click(screen.getByTestId('orientation-apercu-portrait'));
    });
    expect(screen.getByTestId('apercu-feuille-a4').getAttribute('data-orientation')).toBe('portrait');
    expect(JSON.parse(localStorage.getItem('talmek-doc-orientation-v1')!).vierge).toBe('portrait');
    expect(screen.getAllByText(/Repère/).length).toBeGreaterThan(0);
  });

  it('a composed document saves under its own name and reports the save message', async () => {
    act(() =>
      ouvrirDocumentCompose({
        composer: (o) => composerDocumentJournal([entree(1)], '', structureEssai(), o),
        nomFichier: nomFichierJournal,
        orientation: 'landscape',
      }),
    );
    fireEvent.click(screen.getByTestId('orientation-apercu-portrait'));
    fireEvent.click(screen.getByTestId('apercu-telecharger-pdf'));
    await waitFor(() => expect(vi.mocked(enregistrerFichier)).toHaveBeenCalled(), { timeout: 20_000 });
    expect(vi.mocked(enregistrerFichier).mock.calls[0].slice(0, 2)).toEqual(['Journal-Audit-SHA256-fxt-portrait.pdf', 'application/pdf']);
    await waitFor(() => expect(screen.getByRole('status').textContent).toBe('Fichier enregistré dans : /docs/Journal-Audit-SHA256-fxt-portrait.pdf'));
  });
});
