import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/preact';
import { MODULES } from '../../modules';
import { magasinEssai } from '../../store/magasin.fixtures';
import { ecrireEnregistrements, genererExemples, lireEnregistrement, lireTable } from '../../store';
import { permissionsDe, type Compte } from '../../accounts';
import { construireSauvegarde } from '../../backup/sauvegarde';
import { ajouterConflits, conflitsEnAttente, viderConflits, type EntreeConflit } from '../../sync/conflits';
import { CoquilleApplication } from '../shell/Coquille';
import { demanderRetour } from '../shell/retour';
import { COUCHES_DONNEES, OutilsDonnees, dialogueSauvegarde, fermerDialogueSauvegarde, lignesComparaison, ouvrirDialogueSauvegarde } from '.';
import { ModaleSauvegarde } from './ModaleSauvegarde';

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

function monterCoquille(role = 'proprietaire', collaborateur = false) {
  const rafraichirComptages = vi.fn(() => Promise.resolve());
  render(
    <CoquilleApplication
      compte={compte(role)}
      permissions={permissionsDe(role)}
      collaborateur={collaborateur}
      identite={{ nomOrganisme: 'Taxi Plus', nomPays: 'République du Congo', devise: 'FCFA' }}
      comptages={{}}
      rafraichirComptages={rafraichirComptages}
      onVerrouiller={vi.fn()}
      theme="clair"
      basculerTheme={vi.fn()}
      ecrans={{}}
      accueil={{ outils: [OutilsDonnees] }}
      couches={COUCHES_DONNEES}
    />,
  );
  return rafraichirComptages;
}

const locale = { id: 'ex-module1-10000', immatriculation: 'BZV-001-AA', kilometrage: 12000, version_enregistrement: 4, op_uuid: 'a', modifie_le: 'x', cree_le: 'c' };
const conflit = (extra: Partial<EntreeConflit> = {}): EntreeConflit => ({
  table: 'flotte_conducteurs',
  id: locale.id,
  local: locale,
  distant: { ...locale, kilometrage: 15000, conducteur_nom: 'Awa', op_uuid: 'b', modifie_le: 'y' },
  source: 'paquet',
  ...extra,
});

beforeEach(async () => {
  viderConflits();
  fermerDialogueSauvegarde();
  await magasinEssai({ modules: MODULES });
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('entry buttons', () => {
  it('are offered to the owner of the main device only', () => {
    monterCoquille('gestionnaire');
    expect(screen.queryByTestId('btn-exporter-sauvegarde')).toBeNull();
    cleanup();
    monterCoquille('proprietaire', true);
    expect(screen.queryByTestId('btn-exporter-sauvegarde')).toBeNull();
    cleanup();
    monterCoquille();
    expect(screen.getByTestId('btn-exporter-sauvegarde').textContent).toBe('Exporter sauvegarde AES-256-GCM');
    expect(screen.getByTestId('fichier-sauvegarde').getAttribute('accept')).toBe('application/json,.json');
    expect(screen.getByTestId('fichier-paquet').getAttribute('accept')).toBe('application/json');
  });
});

describe('backup dialog', () => {
  it('refuses a short pass phrase, clears the error on typing, and closes on the shell’s back action', async () => {
    monterCoquille();
    fireEvent.click(screen.getByTestId('btn-exporter-sauvegarde'));
    const dialogue = screen.getByRole('dialog', { name: 'Sauvegarde chiffrée AES-256-GCM' });
    expect(within(dialogue).getByRole('heading').textContent).toBe('Exporter une sauvegarde chiffrée');
    const phrase = screen.getByTestId('input-phrase-sauvegarde') as HTMLInputElement;
    expect([phrase.type, phrase.placeholder]).toEqual(['password', '6 caractères minimum']);
    fireEvent.input(phrase, { target: { value: 'abcde' } });
    fireEvent.submit(screen.getByTestId('modal-sauvegarde'));
    expect(screen.getByRole('alert').textContent).toBe('La phrase secrète doit contenir au moins 6 caractères.');
    fireEvent.input(phrase, { target: { value: 'abcdef' } });
    expect(screen.queryByRole('alert')).toBeNull();
    act(() => demanderRetour());
    expect(screen.queryByTestId('modal-sauvegarde')).toBeNull();
    expect(dialogueSauvegarde()).toBeNull();
  });

  it('restore: a wrong pass phrase is refused and changes nothing, the right one is applied and reported', async () => {
    await genererExemples('chef');
    const fichier = new Blob([(await construireSauvegarde('bonne phrase', { iterations: 1000 })).octets as BlobPart]);
    await ecrireEnregistrements('flotte_conducteurs', [{ id: 'intrus' }]);
    const avant = await lireTable('flotte_conducteurs');
    const onFermer = vi.fn();
    const onRestauree = vi.fn();
    render(<ModaleSauvegarde mode="restauration" fichier={fichier} utilisateur="chef" onFermer={onFermer} onRestauree={onRestauree} />);
    expect(screen.getByRole('heading').textContent).toBe('Restaurer une sauvegarde chiffrée');
    const phrase = screen.getByTestId('input-phrase-sauvegarde');
    fireEvent.input(phrase, { target: { value: 'mauvaise phrase' } });
    fireEvent.click(screen.getByTestId('confirmer-sauvegarde'));
    await screen.findByText('Phrase secrète incorrecte ou fichier de sauvegarde invalide.');
    expect(await lireTable('flotte_conducteurs')).toEqual(avant);
    fireEvent.input(phrase, { target: { value: 'bonne phrase' } });
    fireEvent.click(screen.getByTestId('confirmer-sauvegarde'));
    await waitFor(() => expect(onFermer).toHaveBeenCalledWith('Sauvegarde restaurée : 5 module(s), 19 fiche(s).'));
    expect(onRestauree).toHaveBeenCalledWith(expect.objectContaining({ tablesRestaurees: 5, lignesRestaurees: 19 }));
    expect(await lireEnregistrement('flotte_conducteurs', 'intrus')).toBeUndefined();
  });

  it('stays open, and cannot be closed, while it works', async () => {
    monterCoquille();
    fireEvent.click(screen.getByTestId('btn-exporter-sauvegarde'));
    fireEvent.input(screen.getByTestId('input-phrase-sauvegarde'), { target: { value: 'phrase secrète' } });
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => undefined);
    fireEvent.click(screen.getByTestId('confirmer-sauvegarde'));
    expect((screen.getByTestId('confirmer-sauvegarde') as HTMLButtonElement).disabled).toBe(true);
    act(() => demanderRetour());
    expect(screen.getByTestId('modal-sauvegarde')).toBeTruthy();
    const message = await screen.findByTestId('message-donnees', {}, { timeout: 20_000 });
    expect(message.textContent).toMatch(/^Sauvegarde chiffrée AES-256-GCM créée\. Fichier « fxt-sauvegarde-\d{13}\.talmek\.json » téléchargé\./);
    expect(screen.queryByTestId('modal-sauvegarde')).toBeNull();
  }, 30_000);
});

describe('conflict dialog', () => {
  it('compares field by field: module labels, local order then remote, metadata left out, differences marked', () => {
    expect(lignesComparaison(conflit())).toEqual([
      { cle: 'immatriculation', libelle: expect.any(String), local: 'BZV-001-AA', distant: 'BZV-001-AA', differente: false },
      { cle: 'kilometrage', libelle: expect.any(String), local: '12000', distant: '15000', differente: true },
      { cle: 'conducteur_nom', libelle: expect.any(String), local: '—', distant: 'Awa', differente: true },
    ]);
    const libelles = Object.fromEntries(MODULES[0]!.champs.map((c) => [c.cle, c.libelle]));
    expect(lignesComparaison(conflit()).map((l) => l.libelle)).toEqual([libelles.immatriculation, libelles.kilometrage ?? 'kilometrage', libelles.conducteur_nom]);
    expect(lignesComparaison(conflit({ table: 'inconnue', local: { id: 'a', x: null }, distant: { id: 'a', x: { o: 1 } as unknown as string } }))).toEqual([
      { cle: 'x', libelle: 'x', local: '—', distant: '{"o":1}', differente: true },
    ]);
  });

  it('shows the first entry, settles both ways, then « Reporter » empties the queue without writing', async () => {
    await ecrireEnregistrements('flotte_conducteurs', [locale, { ...locale, id: 'deux' }, { ...locale, id: 'trois' }]);
    const rafraichir = monterCoquille();
    act(() => ajouterConflits([conflit(), conflit({ id: 'deux', local: { ...locale, id: 'deux' }, source: 'saisie', distant: { ...locale, id: 'deux', kilometrage: 1 } }), conflit({ id: 'trois', local: { ...locale, id: 'trois' } })]));
    const dialogue = await screen.findByRole('dialog', { name: 'Résolution de conflit de synchronisation' });
    expect(within(dialogue).getByRole('heading').textContent).toBe('Conflit de synchronisation (3 restants)');
    expect(dialogue.textContent).toContain(`Module : ${MODULES[0]!.nom} · Fiche ex-module1-1 · Conflit paquet local (.json)`);
    expect(within(dialogue).getAllByRole('columnheader').map((c) => c.textContent)).toEqual(['Champ', 'Ma version locale (v4)', 'Version distante / Maître (v4)']);
    expect(dialogue.querySelectorAll('tr.ligne-differente')).toHaveLength(2);

    fireEvent.click(screen.getByTestId('conflit-prendre-distant'));
    expect((screen.getByTestId('conflit-garder-local') as HTMLButtonElement).disabled).toBe(true);
    await screen.findByText('Conflit résolu sur ex-module1 (version distante appliquée).');
    expect(await lireEnregistrement('flotte_conducteurs', locale.id)).toMatchObject({ kilometrage: 15000, version_enregistrement: 5 });
    expect(rafraichir).toHaveBeenCalled();
    expect(screen.getByRole('heading', { name: 'Conflit de synchronisation (2 restants)' })).toBeTruthy();
    expect(screen.getByTestId('badge-conflit').textContent).toBe("Conflit d'enregistrement (fiche modifiée entre-temps)");

    fireEvent.click(screen.getByTestId('conflit-garder-local'));
    await screen.findByRole('heading', { name: 'Conflit de synchronisation (1 restant)' });
    expect(await lireEnregistrement('flotte_conducteurs', 'deux')).toMatchObject({ kilometrage: 12000, version_enregistrement: 5 });

    const avant = await lireTable('flotte_conducteurs');
    fireEvent.click(screen.getByTestId('conflit-reporter'));
    expect(screen.queryByTestId('modal-conflits-sync')).toBeNull();
    expect(conflitsEnAttente()).toEqual([]);
    expect(await lireTable('flotte_conducteurs')).toEqual(avant);
  });

  it('the shell’s back action empties the queue; the backup dialog comes first', async () => {
    monterCoquille();
    act(() => ajouterConflits([conflit(), conflit({ id: 'b' })]));
    act(() => ouvrirDialogueSauvegarde({ mode: 'export' }));
    await screen.findByTestId('modal-sauvegarde');
    act(() => demanderRetour());
    expect(screen.queryByTestId('modal-sauvegarde')).toBeNull();
    expect(screen.getByTestId('modal-conflits-sync')).toBeTruthy();
    act(() => demanderRetour());
    expect(screen.queryByTestId('modal-conflits-sync')).toBeNull();
    expect(conflitsEnAttente()).toEqual([]);
  });
});
