import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/preact';
import { MODULES } from '../../modules';
import type { DefinitionModule } from '../../modules/modele';
import { clesEssai, configurationEssai, manifesteEssai, pontEssai, EMPREINTE_ESSAI } from '../../maj/maj.fixtures';
import {
  CLE_AVIS_VERSION,
  CLE_DERNIERE_VERIFICATION,
  CLE_DERNIERE_VERSION_VUE,
  acquitterRappelMaj,
  evaluerRappelMaj,
  oublierAvisMiseAJour,
  pointRappelVisible,
} from '../../settings/rappels';
import { magasinEssai } from '../../store/magasin.fixtures';
import { Coquille } from '../shell/contexte';
import { contexteEssai } from '../shell/contexte.fixtures';
import { brancherDocumentsCoquille } from '../shell/extensions';
import { CarteVersionInstallee } from './CarteVersionInstallee';
import { EcranAide, champsEtape2 } from './EcranAide';
import { EcranAPropos } from './EcranAPropos';
import { EcranMisesAJour } from './EcranMisesAJour';


const contexte = contexteEssai;

function monter(enfant: preact.ComponentChild, ctx = contexte()) {
  render(<Coquille.Provider value={ctx}>{enfant}</Coquille.Provider>);
  return ctx;
}
const id = (t: string) => screen.getByTestId(t);

beforeEach(async () => {
  localStorage.clear();
  oublierAvisMiseAJour();
  acquitterRappelMaj();
  await magasinEssai({ modules: MODULES });
});
afterEach(() => {
  cleanup();
  brancherDocumentsCoquille(undefined);
});

describe('update screen', () => {
  const { secrete, publique } = clesEssai();
  const configuration = configurationEssai(publique);

  it('shows the installed version and no check yet, then the date of the last answered check', async () => {
    monter(<EcranMisesAJour options={{ configuration, pont: null, requete: vi.fn(async () => new Response(JSON.stringify({ ok: true, latest_version: '2.1.0' }))) as unknown as typeof fetch }} />);
    expect(id('ligne-version-installee').textContent).toBe('Version installée : 2.1.0 · 100 % hors ligne par défaut');
    expect(id('garantie-maj-sans-perte').textContent).toMatch(/ Aucune connexion Internet automatique n'est jamais lancée sans votre accord\.$/);
    fireEvent.click(id('btn-verifier-mises-a-jour'));
    await waitFor(() => expect(id('statut-verification-maj').textContent).toBe('Votre application est à jour (version 2.1.0). Vos données restent 100 % hors ligne.'));
    const jour = new Date(Number(localStorage.getItem(CLE_DERNIERE_VERIFICATION)));
    const attendu = String(jour.getDate()).padStart(2, '0') + '/' + String(jour.getMonth() + 1).padStart(2, '0') + '/' + jour.getFullYear();
    expect(id('ligne-version-installee').textContent).toBe('Version installée : 2.1.0 · Dernière vérification : ' + attendu);
    expect(screen.queryByTestId('carte-maj-disponible')).toBeNull();
  });

  it('check → available card → install through the host → success; the reminder is acknowledged', async () => {
    localStorage.setItem('talmek-update-anchor-init-ms', '1');
    expect(evaluerRappelMaj()).toBe(true);
    const m = manifesteEssai(secrete, { size_bytes: 3 * 1024 * 1024 + 200_000 });
    let fin: (v: string) => void = () => {};
    const pont = pontEssai((commande) =>
      commande === 'verifier_manifeste_maj_http'
        ? JSON.stringify({ status: 200, body: JSON.stringify(m), error: '' })
        : new Promise<string>((ok) => (fin = ok)),
    );
    monter(<EcranMisesAJour options={{ configuration, pont, systeme: 'windows' }} />);
    fireEvent.click(id('btn-verifier-mises-a-jour'));
    expect(id('btn-verifier-mises-a-jour').textContent).toBe('Vérification…');
    await screen.findByTestId('carte-maj-disponible');
    expect(pointRappelVisible()).toBe(false);
    const carte = id('carte-maj-disponible');
    expect(within(carte).getByRole('heading').textContent).toBe('Nouvelle version 2.2.0 prête à installer');
    expect(carte.textContent).toContain('Empreinte vérifiée : ' + EMPREINTE_ESSAI.slice(0, 16) + '… · Taille : 3.2 Mo');
    fireEvent.click(id('btn-installer-maj'));
    await waitFor(() => expect(id('btn-installer-maj').textContent).toBe('Téléchargement sécurisé…'));
    await waitFor(() => expect(id('barre-progression-maj').textContent).toContain('Téléchargement en cours (20 %)… 20 %'));
    expect(id('btn-verifier-mises-a-jour').hasAttribute('disabled')).toBe(true);
    await act(async () => fin(JSON.stringify({ ok: true, path: '/tmp/x.exe', sha256: EMPREINTE_ESSAI, message: 'Installeur vérifié et lancé.' })));
    await waitFor(() => expect(id('statut-verification-maj').textContent).toBe('Installeur vérifié et lancé.'));
    expect(screen.queryByTestId('barre-progression-maj')).toBeNull();
  });

  it('a failed check shows the error with "Réessayer", which checks again', async () => {
    let appels = 0;
    const requete = vi.fn(async () => {
      appels++;
      if (appels <= 2) throw new TypeError('hors ligne');
      return new Response(JSON.stringify({ ok: false, message: 'Rien de neuf.' }));
    }) as unknown as typeof fetch;
    monter(<EcranMisesAJour options={{ configuration, pont: null, requete }} />);
    fireEvent.click(id('btn-verifier-mises-a-jour'));
    await screen.findByTestId('erreur-maj');
    expect(id('erreur-maj').textContent).toContain('Connexion Internet indisponible pour le moment.');
    expect(id('statut-verification-maj').textContent).toBe('');
    fireEvent.click(id('btn-reessayer-maj'));
    await waitFor(() => expect(id('statut-verification-maj').textContent).toBe('Rien de neuf.'));
    expect(screen.queryByTestId('erreur-maj')).toBeNull();
  });

  it('change log: the first version open and current, filters count the points shown', () => {
    monter(<EcranMisesAJour options={{ configuration, pont: null }} />);
    const bloc = id('version-2.1.0') as HTMLDetailsElement;
    expect(bloc.open).toBe(true);
    expect(bloc.querySelector('summary')!.textContent).toBe('Version 2.1.0 — 01/12/2026 (Version actuelle)5 points');
    fireEvent.click(id('filtre-maj-corrections'));
    expect(within(bloc).getByTestId('compte-points').textContent).toBe('1 point');
    expect(bloc.querySelectorAll('li')).toHaveLength(1);
    fireEvent.click(id('filtre-maj-nouveautes'));
    expect(within(bloc).getByTestId('compte-points').textContent).toBe('2 points');
    expect(id('filtre-maj-nouveautes').getAttribute('aria-pressed')).toBe('true');
  });
});

describe('help screen', () => {
  it('names the required fields in step 2, or the first four fields when none is required', () => {
    const optionnel: DefinitionModule = { ...MODULES[0]!, champs: MODULES[0]!.champs.map((c) => ({ ...c, obligatoire: false })) };
    expect(champsEtape2(optionnel)).toEqual(MODULES[0]!.champs.slice(0, 4).map((c) => c.libelle));
    expect(champsEtape2(MODULES[0]!)).toEqual(MODULES[0]!.champs.filter((c) => c.obligatoire).map((c) => c.libelle));
  });

  it('starts on "Prise en main", shows a module topic with its button, and opens the guide', () => {
    const ouvrirGuideAide = vi.fn((f?: (m: string) => void) => f?.('Guide PDF enregistré.'));
    brancherDocumentsCoquille({ ouvrirRapportSynthese: vi.fn(), ouvrirDocumentJournal: vi.fn(), imprimerDocumentJournal: vi.fn(), ouvrirGuideAide });
    const ctx = monter(<EcranAide />);
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Aide interactive hors ligne — TALMEK Flotix');
    expect(screen.getByText(/^Guide pas-à-pas disponible sans Internet · Assistance WhatsApp : \+\d+$/)).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Prise en main' }).getAttribute('aria-pressed')).toBe('true');
    expect(screen.getAllByRole('heading', { level: 2 }).map((h) => h.textContent)).toEqual([
      '1. Travail 100 % hors ligne et données locales',
      '2. Mises à jour ponctuelles et journal des nouveautés',
      '3. Sauvegardes chiffrées et sécurité',
    ]);
    fireEvent.click(screen.getByRole('button', { name: 'Ouvrir Mises à jour & Nouveautés' }));
    expect(ctx.ouvrirEcran).toHaveBeenCalledWith('mises_a_jour');
    const m3 = MODULES[2]!;
    fireEvent.click(id('sujet-aide-module3'));
    const carte = id('aide-module3');
    expect(carte.textContent).toContain('Objet géré : ' + m3.objetCentral + ' · Document associé : ' + m3.documents[0]!.nom + '.');
    expect(carte.textContent).toContain('Renseignez les champs obligatoires : ' + champsEtape2(m3).join(', ') + '.');
    fireEvent.click(within(carte).getByRole('button', { name: 'Ouvrir ' + m3.nom }));
    expect(ctx.ouvrirModule).toHaveBeenCalledWith('module3');
    fireEvent.click(id('btn-pdf-aide'));
    expect(ouvrirGuideAide).toHaveBeenCalledTimes(1);
    expect(id('resultat-guide-aide').textContent).toBe('Guide PDF enregistré.');
  });

  it('on a collaborator device offers no update entry', () => {
    monter(<EcranAide />, contexte({ collaborateur: true, ecranDisponible: (e) => e !== 'mises_a_jour' }));
    expect(screen.queryByRole('button', { name: 'Ouvrir Mises à jour & Nouveautés' })).toBeNull();
  });
});

describe('About screen', () => {
  it('shows version, purpose, support, portal and the publisher card', () => {
    const ctx = monter(<EcranAPropos />);
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('À propos — TALMEK Flotix');
    const ecran = id('ecran-apropos');
    for (const t of ['Version publique 2.1.0', 'Éditeur officiel', 'POUR TALMEK', 'Le Manager', 'Portail officiel :', 'https://www.talmek.com/']) {
      expect(ecran.textContent).toContain(t);
    }
    expect(ecran.textContent).toContain('Système intégral hors ligne');
    fireEvent.click(id('btn-apropos-mises-a-jour'));
    expect(ctx.ouvrirEcran).toHaveBeenCalledWith('mises_a_jour');
  });
});

describe('installed-version card', () => {
  it('shows after an update until dismissed; "Lire le journal" dismisses and opens the update screen', () => {
    localStorage.setItem(CLE_DERNIERE_VERSION_VUE, '2.0.9');
    const ctx = monter(<CarteVersionInstallee />);
    expect(within(id('carte-version-installee')).getByRole('heading').textContent).toBe('Version 2.1.0 installée');
    fireEvent.click(screen.getByRole('button', { name: 'Lire le journal des mises à jour' }));
    expect(ctx.ouvrirEcran).toHaveBeenCalledWith('mises_a_jour');
    expect(screen.queryByTestId('carte-version-installee')).toBeNull();
    expect(localStorage.getItem(CLE_AVIS_VERSION)).toBeNull();
    expect(localStorage.getItem(CLE_DERNIERE_VERSION_VUE)).toBe('2.1.0');
  });

  it('shows nothing on a first installation', () => {
    monter(<CarteVersionInstallee />);
    expect(screen.queryByTestId('carte-version-installee')).toBeNull();
  });
});
