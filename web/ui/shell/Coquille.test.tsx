import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/preact';
import { useEffect } from 'preact/hooks';
import { CoquilleApplication, type PropsCoquille } from './Coquille';
import { useCoquille, type EcransDisponibles } from './contexte';
import { permissionsDe, type Compte } from '../../accounts';
import { demanderRetour } from './retour';
import { brancherDocumentsCoquille, type DocumentsCoquille } from './extensions';
import { acquitterRappelMaj, evaluerRappelMaj } from '../../settings/rappels';

const compte = (role: string): Compte => ({
  id: 'u-' + role,
  identifiant: 'chef',
  nom_affiche: 'chef',
  nom_complet: 'Marie Kaya',
  role,
  sel_hex: '00',
  pin_hash_hex: '',
  actif: true,
  cree_le: '2026-01-01T00:00:00.000Z',
});

// Stand-in module screen: shows its module and lets the test mark its form dirty.
function ModuleEssai() {
  const c = useCoquille();
  return (
    <div data-testid="ecran-module">
      <span data-testid="module-courant">{c.moduleId}</span>
      <button onClick={() => c.onDirtyChange(true)}>salir</button>
    </div>
  );
}
function JournalEssai() {
  return <div data-testid="ecran-journal">journal</div>;
}
function EquipeEssai() {
  return <div data-testid="ecran-equipe">equipe</div>;
}
const ECRANS: EcransDisponibles = { module: ModuleEssai, journal: JournalEssai, equipe: EquipeEssai };

function monter(role = 'proprietaire', extra: Partial<PropsCoquille> = {}) {
  const props: PropsCoquille = {
    compte: compte(role),
    permissions: permissionsDe(role),
    identite: { nomOrganisme: 'Taxi Plus', nomPays: 'République du Congo', devise: 'FCFA' },
    comptages: { module1: 2, module2: 0, module3: 1, module4: 0, module5: 0 },
    rafraichirComptages: vi.fn(() => Promise.resolve()),
    onVerrouiller: vi.fn(),
    theme: 'clair',
    basculerTheme: vi.fn(),
    ecrans: ECRANS,
    ...extra,
  };
  render(<CoquilleApplication {...props} />);
  return props;
}

// Exposes the shell's navigation functions to the test.
let nav: ReturnType<typeof useCoquille> | null = null;
function Espion() {
  const c = useCoquille();
  useEffect(() => {
    nav = c;
  });
  return null;
}

const ecranAffiche = () => {
  if (screen.queryByTestId('ecran-accueil')) return 'accueil';
  if (screen.queryByTestId('ecran-journal')) return 'journal';
  if (screen.queryByTestId('ecran-equipe')) return 'equipe';
  return 'module:' + screen.getByTestId('module-courant').textContent;
};
const retour = () => act(() => demanderRetour());

beforeEach(() => {
  window.innerWidth = 1280;
  nav = null;
});
afterEach(cleanup);

describe('CoquilleApplication', () => {
  it('module 1 → module 2 → journal → back ×3 → accueil; back on accueil stays', async () => {
    monter();
    fireEvent.click(screen.getByTestId('nav-module1'));
    fireEvent.click(screen.getByTestId('nav-module2'));
    fireEvent.click(screen.getByTestId('nav-module2'));
    fireEvent.click(screen.getByTestId('nav-journal'));
    expect(ecranAffiche()).toBe('journal');
    expect(screen.getByTestId('barre-contextuelle').textContent).toContain("Journal d'audit SHA-256");
    const vus: string[] = [];
    for (let i = 0; i < 4; i++) {
      await retour();
      vus.push(ecranAffiche());
    }
    expect(vus).toEqual(['module:module2', 'module:module1', 'accueil', 'accueil']);
  });

  it('shows the dashboard with session line, counts and no example button once records exist', () => {
    monter();
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Tableau de bord — Taxi Plus');
    expect(screen.getByText(/République du Congo · FCFA · Session : Marie Kaya \(Propriétaire\)/)).toBeTruthy();
    expect(screen.getByTestId('chiffre-total').textContent).toContain('3');
    expect(within(screen.getByTestId('acces-module1')).getByText('2')).toBeTruthy();
    expect(screen.queryByText('Charger des exemples (5 modules)')).toBeNull();
  });

  it('draws every icon of the dashboard and menus inline, none as an image file', () => {
    monter();
    fireEvent.click(screen.getByRole('button', { name: /menu/i }));
    const icones = [...document.querySelectorAll('svg.icone')];
    expect(icones.length).toBeGreaterThan(5);
    const vides = icones.filter((i) => i.childElementCount === 0).map((i) => i.getAttribute('data-icone'));
    expect(vides).toEqual([]);
    expect(document.querySelectorAll('img[src$=".svg"]')).toHaveLength(0);
    expect(document.querySelector('.entete-icone svg')).not.toBeNull();
  });

  it.each([
    ['proprietaire', 0, true],
    ['lecteur', 0, false],
    ['operateur', 1, false],
  ])('example button for %s with %i records: %s', (role, n, visible) => {
    monter(role, { comptages: { module1: n } });
    expect(screen.queryByText('Charger des exemples (5 modules)') !== null).toBe(visible);
  });

  it('a lecteur sees neither Équipe nor Audit nor settings, and opening them by any path does nothing', () => {
    window.innerWidth = 800;
    monterAvecEspion('lecteur');
    expect(screen.queryByText('Audit')).toBeNull();
    expect(screen.queryByText('Équipe')).toBeNull();
    expect(screen.queryByTestId('bouton-parametres')).toBeNull();
    fireEvent.click(screen.getByTestId('bouton-menu-modules'));
    expect(within(screen.getByTestId('panneau-modules')).queryByText('Journal SHA-256')).toBeNull();
    for (const cle of ['journal', 'equipe', 'parametres'] as const) act(() => nav!.ouvrirEcran(cle));
    expect(ecranAffiche()).toBe('module:module1');
  });

  it('shows Équipe and Audit to the owner; never on a collaborator device', () => {
    monter('proprietaire');
    expect(screen.getByText('Audit')).toBeTruthy();
    expect(screen.getByText('Équipe')).toBeTruthy();
    cleanup();
    monter('proprietaire', { collaborateur: true });
    expect(screen.queryByText('Audit')).toBeNull();
    expect(screen.queryByText('Équipe')).toBeNull();
    expect(screen.getByTestId('bouton-verrouiller').title).toBe('Déconnexion (chef)');
  });

  it('asks before leaving a dirty form; "Continuer la saisie" stays, "Quitter sans enregistrer" goes', () => {
    monter();
    fireEvent.click(screen.getByTestId('nav-module1'));
    fireEvent.click(screen.getByText('salir'));
    fireEvent.click(screen.getByTestId('nav-module3'));
    const dialogue = screen.getByRole('alertdialog', { name: 'Quitter le formulaire en cours' });
    expect(within(dialogue).getByText('Modifications non enregistrées')).toBeTruthy();
    fireEvent.click(within(dialogue).getByText('Continuer la saisie'));
    expect(ecranAffiche()).toBe('module:module1');
    fireEvent.click(screen.getByTestId('nav-module3'));
    fireEvent.click(screen.getByText('Quitter sans enregistrer'));
    expect(ecranAffiche()).toBe('module:module3');
    // the flag was cleared: the next navigation does not ask
    fireEvent.click(screen.getByTestId('nav-module1'));
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });

  it('back closes the guard dialog first, then the menu, and lets the module screen handle back', async () => {
    window.innerWidth = 800;
    monter();
    fireEvent.click(screen.getByTestId('nav-module1'));
    fireEvent.click(screen.getByText('salir'));
    fireEvent.click(screen.getByTestId('nav-module2'));
    await retour();
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(ecranAffiche()).toBe('module:module1');
    fireEvent.click(screen.getByTestId('bouton-menu-modules'));
    expect(screen.getByTestId('panneau-modules')).toBeTruthy();
    await retour();
    expect(screen.queryByTestId('panneau-modules')).toBeNull();
    const gere = (e: Event) => e.preventDefault();
    window.addEventListener('talmek-back-module', gere);
    await retour();
    window.removeEventListener('talmek-back-module', gere);
    expect(ecranAffiche()).toBe('module:module1');
    await retour();
    expect(ecranAffiche()).toBe('accueil');
  });

  it('manual lock from the padlock and from the menu', () => {
    window.innerWidth = 360;
    const p = monter();
    expect(screen.getByTestId('bouton-verrouiller').title).toBe('Verrouiller (chef)');
    fireEvent.click(screen.getByTestId('bouton-verrouiller'));
    fireEvent.click(screen.getByTestId('bouton-plus'));
    fireEvent.click(within(screen.getByTestId('panneau-plus')).getByText('Verrouiller la session'));
    expect(p.onVerrouiller).toHaveBeenNthCalledWith(1, 'Session verrouillée manuellement.');
    expect(p.onVerrouiller).toHaveBeenNthCalledWith(2, 'Session verrouillée manuellement.');
    expect(screen.queryByTestId('panneau-plus')).toBeNull();
  });

  it('phone bottom bar: three modules and Plus with modules 4 and 5', () => {
    window.innerWidth = 360;
    monter();
    const barre = screen.getByTestId('barre-inferieure');
    expect([...barre.querySelectorAll('button')].map((b) => b.textContent)).toEqual(['Flotte', 'Contrats', 'Versements', 'Plus']);
    fireEvent.click(screen.getByTestId('bouton-plus'));
    const plus = screen.getByTestId('panneau-plus');
    expect(within(plus).getByText('Entretiens, pannes et immobilisations')).toBeTruthy();
    expect(within(plus).getByText('Audit SHA-256')).toBeTruthy();
    fireEvent.click(within(plus).getByText('Audit SHA-256'));
    expect(ecranAffiche()).toBe('journal');
    expect(screen.queryByTestId('barre-inferieure')).toBeNull();
  });

  it('offers "Guide interactif" only once the help screen exists', () => {
    monter();
    expect(screen.queryByText('Guide interactif')).toBeNull();
    expect(screen.queryByText('Aide')).toBeNull();
    cleanup();
    monter('lecteur', { ecrans: { ...ECRANS, aide: () => <div data-testid="ecran-aide" /> } });
    fireEvent.click(screen.getByText('Guide interactif'));
    expect(screen.getByTestId('ecran-aide')).toBeTruthy();
    expect(screen.getByTestId('barre-contextuelle').textContent).toContain('Aide interactive');
  });

  it('dashboard: the synthesis report button only with the document openers plugged in, plus the plugged tools and cards', () => {
    monter();
    expect(screen.queryByTestId('bouton-rapport-synthese')).toBeNull();
    cleanup();
    const documents: DocumentsCoquille = {
      ouvrirRapportSynthese: vi.fn(() => Promise.resolve()),
      ouvrirDocumentJournal: vi.fn(),
      imprimerDocumentJournal: vi.fn(() => Promise.resolve('')),
    };
    brancherDocumentsCoquille(documents);
    try {
      const Outil = () => <button type="button">{'Outil de ' + useCoquille().identite.nomOrganisme}</button>;
      const Carte = () => <p data-testid="carte-essai">carte</p>;
      monter('proprietaire', { collaborateur: true, accueil: { outils: [Outil], cartes: [Carte] } });
      fireEvent.click(screen.getByTestId('bouton-rapport-synthese'));
      expect(documents.ouvrirRapportSynthese).toHaveBeenCalledWith(true);
      expect(screen.getByText('Outil de Taxi Plus')).toBeTruthy();
      // Cards sit between the key figures and the quick access.
      const ordre = [...screen.getByTestId('ecran-accueil').children].map((e) => e.className || e.getAttribute('data-testid'));
      expect(ordre.indexOf('carte-essai')).toBe(ordre.indexOf('chiffres-cles') + 1);
    } finally {
      brancherDocumentsCoquille(undefined);
    }
  });

  it('update entries: the reminder dot beside each, and no update screen on a collaborator device', () => {
    const MisesAJour = () => <div data-testid="ecran-maj" />;
    const avecMaj = { ...ECRANS, mises_a_jour: MisesAJour };
    localStorage.setItem('talmek-update-anchor-init-ms', '1');
    act(() => void evaluerRappelMaj());
    try {
      window.innerWidth = 800;
      monterAvecEspion('proprietaire', avecMaj);
      const entree = screen.getByTestId('nav-mises-a-jour');
      expect(within(entree).getByTestId('point-rappel-maj').getAttribute('title')).toBe('Pensez à vérifier les mises à jour si vous le souhaitez');
      expect(within(entree).getByTestId('point-rappel-maj').getAttribute('aria-hidden')).toBe('true');
      fireEvent.click(screen.getByTestId('bouton-menu-modules'));
      const menu = within(screen.getByTestId('panneau-modules')).getByText('Mises à jour & Nouveautés');
      expect(within(menu).getByTestId('point-rappel-maj')).toBeTruthy();
      act(() => acquitterRappelMaj());
      expect(screen.queryAllByTestId('point-rappel-maj')).toEqual([]);
      cleanup();
      monterAvecEspion('proprietaire', avecMaj, true);
      expect(screen.queryByTestId('nav-mises-a-jour')).toBeNull();
      act(() => nav!.ouvrirEcran('mises_a_jour'));
      expect(screen.queryByTestId('ecran-maj')).toBeNull();
    } finally {
      localStorage.clear();
      acquitterRappelMaj();
    }
  });

  it('training banner turns training off', () => {
    monterAvecEspion('proprietaire');
    act(() => nav!.onEntrainerFormulaire('module2'));
    expect(screen.getByText('Mode formation — Données fictives isolées')).toBeTruthy();
    fireEvent.click(screen.getByText('Revenir au mode opérationnel'));
    expect(screen.queryByTestId('bandeau-formation')).toBeNull();
  });
});

function monterAvecEspion(role: string, base: EcransDisponibles = ECRANS, collaborateur = false) {
  const ecrans: EcransDisponibles = {
    ...base,
    module: () => (
      <>
        <Espion />
        <ModuleEssai />
      </>
    ),
  };
  // The dashboard is the first screen: put the spy there through the module registry entry
  // by opening a module, then go back home.
  const props = monter(role, { ecrans, collaborateur });
  fireEvent.click(screen.getByTestId('nav-module1'));
  return props;
}
