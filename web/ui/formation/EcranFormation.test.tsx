import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/preact';
import { IDBFactory } from 'fake-indexeddb';
import { permissionsDe, type Compte } from '../../accounts';
import { questionsModule, type ResultatFormation } from '../../formation';
import { MODULES, moduleParId } from '../../modules';
import { ecrireEnregistrements, enregistrerFiche, lireTable, ouvrirMagasin, utiliserMagasin } from '../../store';
import { CoquilleApplication } from '../shell/Coquille';
import { useCoquille } from '../shell/contexte';
import { brancherDocumentsFormation, type DocumentsFormation } from './documents';
import { EcranFormation } from './EcranFormation';

const compte: Compte = {
  id: 'u1',
  identifiant: 'chef',
  nom_affiche: 'chef',
  nom_complet: 'Awa Diallo',
  role: 'proprietaire',
  sel_hex: '00',
  pin_hash_hex: '',
  actif: true,
  cree_le: '2026-01-01T00:00:00.000Z',
};

function ModuleEssai() {
  const c = useCoquille();
  return <div data-testid="ecran-module">{c.moduleId + (c.modeFormation ? ' formation' : ' réel')}</div>;
}

let documents: DocumentsFormation;

function monter() {
  render(
    <CoquilleApplication
      compte={compte}
      permissions={permissionsDe('proprietaire')}
      identite={{ nomOrganisme: 'Taxi Plus', nomPays: 'République du Congo', devise: 'FCFA' }}
      comptages={{}}
      rafraichirComptages={() => Promise.resolve()}
      onVerrouiller={vi.fn()}
      theme="clair"
      basculerTheme={vi.fn()}
      ecrans={{ module: ModuleEssai, formation: EcranFormation }}
    />,
  );
  fireEvent.click(screen.getByTestId('nav-formation'));
}

const id = (t: string) => screen.getByTestId(t);
/** Store reads and writes take longer on a loaded machine. */
const attendre = (f: () => void) => waitFor(f, { timeout: 10_000 });
const carte = (moduleId: string) => within(id('carte-formation-' + moduleId));

/** Ticks `bonnes` right answers (the first questions) and wrong ones after, then submits. */
async function repondre(moduleId: string, bonnes: number, sauf: number[] = []) {
  fireEvent.click(id('evaluer-' + moduleId));
  const quiz = within(await screen.findByTestId('quiz-formation', undefined, { timeout: 10_000 }));
  questionsModule(moduleParId(moduleId)!).forEach((q, i) => {
    if (sauf.includes(i)) return;
    const k = i < bonnes ? q.bonneIndex : (q.bonneIndex + 1) % 3;
    fireEvent.click(quiz.getByRole('radio', { name: q.options[k] }));
  });
  fireEvent.click(id('soumettre-quiz-formation'));
}

beforeEach(async () => {
  await utiliserMagasin(await ouvrirMagasin({ fabrique: new IDBFactory(), modules: MODULES }));
  documents = { ouvrirEvaluation: vi.fn(), ouvrirTitreOfficiel: vi.fn() };
  brancherDocumentsFormation(documents);
});
afterEach(async () => {
  cleanup();
  brancherDocumentsFormation(undefined);
  await utiliserMagasin(null);
});

describe('training screen', { timeout: 30_000 }, () => {
  it('passes a module at 16/20, fails another at 12/20, retakes it and keeps the better mark', async () => {
    monter();
    await attendre(() => expect(id('ecran-formation')).toBeTruthy());
    expect(screen.getByRole('heading', { name: 'Formation officielle — TALMEK Flotix' })).toBeTruthy();
    expect(id('progression-formation').textContent).toBe('Apprenant : Awa Diallo · Progression : 0 module(s) réussi(s) sur 5 (seuil de réussite : 14/20).');
    for (const m of MODULES) expect(id('etat-formation-' + m.id).textContent).toBe('À commencer');
    expect(carte('module1').getByText(/Note : À évaluer$/)).toBeTruthy();
    expect(screen.queryByTestId('corrige-pdf-module1')).toBeNull();

    // An incomplete quiz is refused and stays open.
    await repondre('module1', 5, [4]);
    expect((await screen.findByTestId('info-formation', undefined, { timeout: 10_000 })).textContent).toContain("Répondez à l'ensemble des 5 questions avant de valider votre évaluation.");
    expect(id('quiz-formation')).toBeTruthy();
    expect(await lireTable('formation')).toEqual([]);
    fireEvent.click(screen.getByRole('button', { name: 'Annuler' }));
    expect(screen.queryByTestId('quiz-formation')).toBeNull();
    await attendre(() => expect(document.activeElement).toBe(id('evaluer-module1')));

    await repondre('module1', 4);
    await attendre(() => expect(id('etat-formation-module1').textContent).toBe('Réussi'));
    expect(id('info-formation').textContent).toContain('Évaluation réussie pour « Flotte, conducteurs et conformité » : 16/20 (4/5 bonnes réponses).');
    expect(screen.queryByTestId('quiz-formation')).toBeNull();
    expect(carte('module1').getByText(/Note : 16\/20$/)).toBeTruthy();
    expect(id('corrige-pdf-module1')).toBeTruthy();

    await repondre('module3', 3);
    await attendre(() => expect(id('etat-formation-module3').textContent).toBe('À reprendre'));
    expect(id('info-formation').textContent).toMatch(/^Note obtenue : 12\/20 \(3\/5\)\./);
    expect(screen.queryByTestId('certificat-module3')).toBeNull();
    await repondre('module3', 5);
    await attendre(() => expect(id('etat-formation-module3').textContent).toBe('Réussi'));
    await repondre('module3', 1);
    await attendre(() => expect(id('info-formation').textContent).toMatch(/^Note obtenue : 4\/20/));
    expect(carte('module3').getByText(/Note : 20\/20$/)).toBeTruthy();
    expect(id('progression-formation').textContent).toContain('Progression : 2 module(s) réussi(s) sur 5');

    const [ligne] = (await lireTable<ResultatFormation>('formation')).filter((l) => l.module_id === 'module3');
    fireEvent.click(id('certificat-module3'));
    expect(documents.ouvrirTitreOfficiel).toHaveBeenCalledWith(
      expect.objectContaining({ typeTitre: 'certificat', apprenant: 'Awa Diallo', note: 20, reference: ligne!.reference, dateReussite: ligne!.date_reussite, orientation: 'portrait' }),
    );
    fireEvent.click(id('sujet-pdf-module3'));
    expect(documents.ouvrirEvaluation).toHaveBeenLastCalledWith(expect.objectContaining({ nature: 'sujet', note: 20, apprenant: 'Awa Diallo', orientation: 'portrait' }));
    expect(screen.queryByTestId('carte-diplome')).toBeNull();
  });

  it('shows the diploma card once every module is passed, and counts training records', async () => {
    await ecrireEnregistrements(
      'formation',
      MODULES.slice(0, 4).map((m) => ({ id: 'Awa Diallo::' + m.id, apprenant_id: 'Awa Diallo', module_id: m.id, etat: 'reussi', note: 16, reference: 'R' })),
    );
    // Another learner's passed module does not count for this one.
    await ecrireEnregistrements('formation', [{ id: 'Ben::module5', apprenant_id: 'Ben', module_id: 'module5', etat: 'reussi', note: 20, reference: 'R' }]);
    await enregistrerFiche(MODULES[0]!.table, { immatriculation: 'ESSAI' }, 'ben', true);
    await enregistrerFiche(MODULES[0]!.table, { immatriculation: 'REEL' }, 'ben');
    monter();
    // Until the count has answered, the card says so rather than showing 0.
    expect(id('ecran-formation').getAttribute('aria-busy')).toBe('true');
    expect(carte('module1').getByText(/Fiches d'entraînement créées : … ·/)).toBeTruthy();
    await attendre(() => expect(id('ecran-formation').dataset.etat).toBe('pret'));
    expect(id('etat-formation-module4').textContent).toBe('Réussi');
    expect(carte('module1').getByText(/Fiches d'entraînement créées : 1 ·/)).toBeTruthy();
    expect(screen.queryByTestId('carte-diplome')).toBeNull();

    await repondre('module5', 5);
    await screen.findByTestId('carte-diplome', undefined, { timeout: 10_000 });
    expect(id('carte-diplome').textContent).toContain('Tous les 5 modules ont atteint le seuil de 14/20.');
    fireEvent.click(id('ouvrir-diplome-officiel'));
    expect(documents.ouvrirTitreOfficiel).toHaveBeenCalledWith(expect.objectContaining({ typeTitre: 'diplome', apprenant: 'Awa Diallo', reference: expect.stringMatching(/^DIPL-FXT-\d{1,4}$/) }));
  });

  it('practice starts training mode on the module screen; the banner ends it', async () => {
    monter();
    await screen.findByTestId('carte-formation-module2', undefined, { timeout: 10_000 });
    fireEvent.click(carte('module2').getByRole('button', { name: "S'entraîner en mode formation" }));
    expect(id('ecran-module').textContent).toBe('module2 formation');
    expect(id('bandeau-formation').textContent).toContain('Mode formation — Données fictives isolées');
    fireEvent.click(screen.getByRole('button', { name: 'Revenir au mode opérationnel' }));
    expect(id('ecran-module').textContent).toBe('module2 réel');
  });

  it('without the document engine, no document button is shown', async () => {
    brancherDocumentsFormation(undefined);
    await ecrireEnregistrements('formation', [{ id: 'Awa Diallo::module1', apprenant_id: 'Awa Diallo', module_id: 'module1', etat: 'reussi', note: 20, reference: 'R' }]);
    monter();
    await attendre(() => expect(id('etat-formation-module1').textContent).toBe('Réussi'));
    expect(screen.queryByTestId('sujet-pdf-module1')).toBeNull();
    expect(screen.queryByTestId('certificat-module1')).toBeNull();
    expect(id('evaluer-module1')).toBeTruthy();
  });
});
