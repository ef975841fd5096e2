import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';

vi.mock('../bridge/fichiers', async (original) => ({
  ...(await original<typeof import('../bridge/fichiers')>()),
  enregistrerFichier: vi.fn(async (nom: string) => ({ ok: true, chemin: '/docs/' + nom, message: '' })),
}));

import { enregistrerFichier } from '../bridge/fichiers';
import { EDITEUR, titreCertificat } from '../formation';
import { moduleParId } from '../modules';
import { fermerDocument } from './documents-module';
import { ouvrirEvaluation, ouvrirTitreOfficiel } from './ouverture-formation';

const m1 = moduleParId('module1')!;
const id = (t: string) => screen.getByTestId(t);

afterEach(() => {
  act(() => fermerDocument());
  cleanup();
  vi.mocked(enregistrerFichier).mockClear();
});

describe('training document openers', { timeout: 30_000 }, () => {
  it('certificate viewer: maker header, learner, viewer wording, signature box and footer; save and orientation', async () => {
    const t = titreCertificat(m1, 'Awa Diallo', { ligne: { reference: 'CERT-FXT-MODULE1-0042', date_reussite: '01/03/2027', date_delivrance: '02/03/2027' }, note: 16 });
    act(() => ouvrirTitreOfficiel(t));
    const visu = await screen.findByTestId('visualiseur-a4-interne');
    expect(visu.getAttribute('aria-label')).toBe('Visualiseur PDF A4 : CERTIFICAT OFFICIEL DE RÉUSSITE DE MODULE');
    const feuille = within(id('apercu-feuille-a4'));
    expect(id('entete-titre-officiel').textContent).toBe(
      `TALMEK${EDITEUR.slogan}WhatsApp officiel : ${EDITEUR.numeroSupport}Réf. : CERT-FXT-MODULE1-0042Réussite : 01/03/2027Délivré le : 02/03/2027`,
    );
    expect(feuille.getByText('Format Portrait (A4 vertical) (210 × 297 mm)')).toBeTruthy();
    expect(id('corps-titre-officiel').textContent).toBe(
      `Décerné àAwa DialloTALMEK certifie que Awa Diallo a réussi le module « ${m1.nom} » de TALMEK Flotix avec la note vérifiée de 16/20.`,
    );
    for (const alt of ['Logo officiel TALMEK', 'Signature Manager TALMEK', 'Cachet officiel TALMEK']) expect(feuille.getByAltText(alt)).toBeTruthy();
    expect(feuille.getByText('Fait à Brazzaville, le 02/03/2027')).toBeTruthy();
    expect(feuille.getByText(EDITEUR.nomManager)).toBeTruthy();
    expect(feuille.getByText(`TALMEK — ${EDITEUR.slogan}`)).toBeTruthy();
    expect(feuille.getByText('A4 Portrait · Page 1 sur 1')).toBeTruthy();

    fireEvent.click(id('apercu-telecharger-pdf'));
    await waitFor(() => expect(within(visu).getByRole('status').textContent).toBe('Titre PDF enregistré.'), { timeout: 20_000 });
    const [nom, type, base64, ouvrir] = vi.mocked(enregistrerFichier).mock.lastCall!;
    expect([nom, type, ouvrir]).toEqual(['Certificat-TALMEK-CERT-FXT-MODULE1-0042.pdf', 'application/pdf', false]);
    expect(Buffer.from(base64, 'base64').subarray(0, 5).toString('latin1')).toBe('%PDF-');

    fireEvent.click(id('orientation-apercu-landscape'));
    expect(id('apercu-feuille-a4').getAttribute('data-orientation')).toBe('landscape');
    expect(feuille.getByText('A4 Paysage · Page 1 sur 1')).toBeTruthy();
  });

  it('paper viewer: saves under its file name and reports the orientation chosen to the screen', async () => {
    const onChangerOrientation = vi.fn();
    act(() => ouvrirEvaluation({ nature: 'sujet', module: m1, apprenant: 'Awa', note: null, orientation: 'portrait', onChangerOrientation }));
    const visu = await screen.findByTestId('visualiseur-a4-interne');
    expect(visu.getAttribute('aria-label')).toBe("Visualiseur PDF A4 : Sujet d'évaluation officielle — " + m1.nom);
    expect(within(visu).getByText('Question 5/5 — ' + "Comment utiliser l'application sur le terrain en cas de coupure de courant ou de saisie papier ?")).toBeTruthy();
    fireEvent.click(id('orientation-apercu-landscape'));
    expect(onChangerOrientation).toHaveBeenCalledWith('landscape');
    expect(id('apercu-feuille-a4').getAttribute('data-orientation')).toBe('landscape');
    fireEvent.click(id('apercu-telecharger-pdf'));
    await waitFor(() => expect(within(visu).getByRole('status').textContent).toBe('Document PDF enregistré.'), { timeout: 20_000 });
    expect(vi.mocked(enregistrerFichier).mock.lastCall!.slice(0, 2)).toEqual(['sujet-module1-fxt.pdf', 'application/pdf']);
  });
});
