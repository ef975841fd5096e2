// The join and login screen: its checks before anything is sent, the join then the first-access
// personalisation, the direct login, and the offline-queue notice.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { EcranRejoindre, MSG_CODE_FORMAT, MSG_NOUVEAU_PIN_IDENTIQUE, MSG_PREMIER_ACCES, verifierSaisieConnexion } from './EcranRejoindre';
import { CLE_FILE_HORS_LIGNE } from './file';
import { clientEssai, compteServeurEssai, ServeurEssai } from './serveur.fixtures';

let serveur: ServeurEssai;
beforeEach(() => {
  serveur = new ServeurEssai();
  serveur.comptes = [compteServeurEssai('awa', 'operateur', '444444', 'initial-a', true), compteServeurEssai('kofi', 'gestionnaire', '111111', 'mdp-kofi')];
  serveur.invitations = [{ code: '048213', collaborateur_id: 'id-awa', statut: 'active' }];
});
afterEach(cleanup);

const saisir = (testid: string, valeur: string) => fireEvent.input(screen.getByTestId(testid), { target: { value: valeur } });
const logins = () => serveur.requetes.filter((q) => q.chemin === '/api/wifi/login');

function monter(code = '048213', client = clientEssai(serveur).client) {
  const onConnecte = vi.fn();
  render(<EcranRejoindre client={client} nomStructure="Taxi Plus" codeInvitation={code} messageInitial="Session révoquée par le Propriétaire." onConnecte={onConnecte} />);
  return { onConnecte, client };
}

describe('EcranRejoindre', () => {
  it('joins with the code from the link, then a first access personalises; a new PIN equal to the initial one is stopped before anything is sent', async () => {
    const { onConnecte } = monter();
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe("Rejoindre l'équipe");
    expect(screen.getByText('TALMEK Flotix · Taxi Plus')).toBeTruthy();
    expect(screen.getByTestId('erreur-rejoindre').textContent).toBe('Session révoquée par le Propriétaire.');
    expect((screen.getByTestId('wifi-input-code') as HTMLInputElement).value).toBe('048213');
    fireEvent.click(screen.getByTestId('btn-verifier-invitation-wifi'));
    await screen.findByTestId('form-connexion-collaborateur');
    expect(screen.getByTestId('info-rejoindre').textContent).toBe(
      'Invitation validée pour AWA. Connectez-vous et personnalisez immédiatement votre mot de passe et votre PIN.',
    );
    expect(screen.getByTestId('erreur-rejoindre').hidden).toBe(true);
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Connexion collaborateur');
    expect((screen.getByTestId('wifi-login-identifiant') as HTMLInputElement).readOnly).toBe(true);
    expect(screen.getByText('Mot de passe initial (remis par le Propriétaire) *')).toBeTruthy();
    expect(screen.getByTestId('bloc-personnalisation-premier-acces')).toBeTruthy();
    expect(screen.getByTestId('btn-connexion-collaborateur-wifi').textContent).toBe("Enregistrer mes accès et ouvrir l'application");

    saisir('wifi-login-mdp', 'initial-a');
    saisir('wifi-login-pin', '44a4444');
    expect((screen.getByTestId('wifi-login-pin') as HTMLInputElement).value).toBe('444444');
    saisir('wifi-new-mdp', 'personnel-a');
    saisir('wifi-new-mdp-confirm', 'personnel-a');
    saisir('wifi-new-pin', '444444');
    saisir('wifi-new-pin-confirm', '444444');
    fireEvent.click(screen.getByTestId('btn-connexion-collaborateur-wifi'));
    await waitFor(() => expect(screen.getByTestId('erreur-rejoindre').textContent).toBe(MSG_NOUVEAU_PIN_IDENTIQUE));
    expect(logins()).toEqual([]);

    saisir('wifi-new-pin', '909090');
    saisir('wifi-new-pin-confirm', '909090');
    fireEvent.click(screen.getByTestId('btn-connexion-collaborateur-wifi'));
    await waitFor(() => expect(onConnecte).toHaveBeenCalled());
    expect(logins()[0]!.corps).toMatchObject({ identifiant: 'awa', code_invite: '048213', nouveau_pin_hash_hex: 'h(909090,nouveau-sel)' });
  });

  it('a code that is not six digits is refused on the spot', async () => {
    monter('');
    saisir('wifi-input-code', '12a45');
    fireEvent.click(screen.getByTestId('btn-verifier-invitation-wifi'));
    await waitFor(() => expect(screen.getByTestId('erreur-rejoindre').textContent).toBe(MSG_CODE_FORMAT));
    expect(serveur.requetes).toEqual([]);
  });

  it('a direct login of a first-access account asks for the new secrets before sending them', async () => {
    monter('');
    fireEvent.click(screen.getByTestId('onglet-connexion-directe'));
    expect(screen.getByTestId('erreur-rejoindre').textContent).toBe('Session révoquée par le Propriétaire.');
    saisir('wifi-login-identifiant', ' AWA ');
    saisir('wifi-login-mdp', 'initial-a');
    saisir('wifi-login-pin', '444444');
    fireEvent.click(screen.getByTestId('btn-connexion-collaborateur-wifi'));
    await waitFor(() => expect(screen.getByTestId('erreur-rejoindre').textContent).toBe(MSG_PREMIER_ACCES));
    expect(screen.getByTestId('bloc-personnalisation-premier-acces')).toBeTruthy();
    expect(serveur.requetes.map((q) => q.chemin)).toEqual(['/api/wifi/salt']);
    // Back on the first tab the error is cleared.
    fireEvent.click(screen.getByTestId('onglet-rejoindre-invite'));
    expect(screen.getByTestId('erreur-rejoindre').hidden).toBe(true);
  });

  it('says which offline changes wait in this browser and that each goes out only with its author', () => {
    const { client, local } = clientEssai(serveur);
    local.setItem(
      CLE_FILE_HORS_LIGNE,
      JSON.stringify([
        { op_uuid: '1', type: 'upsert', table: 't', record: { id: 'a' }, auteur: 'id-ama', auteur_identifiant: 'ama', cree_le: '' },
        { op_uuid: '2', type: 'delete', table: 't', id: 'b', auteur: 'id-kofi', auteur_identifiant: 'kofi', cree_le: '' },
        { op_uuid: '3', type: 'upsert', table: 't', record: { id: 'c' }, auteur: 'id-ama', auteur_identifiant: 'ama', cree_le: '' },
      ]),
    );
    monter('', client);
    expect(screen.getByTestId('info-file-attente').textContent).toBe(
      "Modifications hors ligne en attente dans ce navigateur : ama (2), kofi (1). Chacune ne sera envoyée à l'appareil maître qu'à la connexion de son auteur, avec son propre compte.",
    );
  });

  it.each([
    ['no password typed', { motDePasse: '' }, 'Saisissez votre mot de passe.'],
    ['a short new password', { nouveauMdp: 'abcde', nouveauMdpConfirme: 'abcde' }, 'Votre nouveau mot de passe personnel doit contenir au moins 6 caractères.'],
    ['a confirmation that differs', { nouveauMdpConfirme: 'autre-chose' }, 'La confirmation du nouveau mot de passe ne correspond pas.'],
    ['the initial password again', { nouveauMdp: 'initial-a', nouveauMdpConfirme: 'initial-a' }, 'Choisissez un mot de passe différent du mot de passe initial.'],
    ['a five-digit new PIN', { nouveauPin: '90909', nouveauPinConfirme: '90909' }, 'Votre nouveau PIN personnel doit comporter exactement 6 chiffres.'],
    ['a PIN confirmation that differs', { nouveauPinConfirme: '909091' }, 'La confirmation du nouveau PIN ne correspond pas.'],
    ['everything right', {}, null],
  ])('first-access checks: %s', (_cas, changes, attendu) => {
    const saisie = {
      identifiant: 'awa',
      pin: '444444',
      motDePasse: 'initial-a',
      nouveauMdp: 'personnel-a',
      nouveauMdpConfirme: 'personnel-a',
      nouveauPin: '909090',
      nouveauPinConfirme: '909090',
      ...changes,
    };
    expect(verifierSaisieConnexion(saisie, true, true)).toBe(attendu);
  });
});
