import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { EcranConnexion } from './EcranConnexion';
import { hacherSecret } from './crypto';
import type { Compte } from './compte';

const SEL = '0f0e0d0c0b0a09080706050403020100';
let HASH = '';
beforeAll(async () => {
  HASH = await hacherSecret('135790', SEL);
});
afterEach(cleanup);

function compte(identifiant: string, role: string, actif = true, nom = identifiant): Compte {
  return {
    id: 'id-' + identifiant,
    identifiant,
    nom_affiche: identifiant,
    nom_complet: nom,
    role,
    sel_hex: SEL,
    pin_hash_hex: HASH,
    actif,
    cree_le: '2026-01-01T00:00:00.000Z',
  };
}

const pin = () => screen.getByTestId('login-pin') as HTMLInputElement;
const points = () => screen.getByTestId('points-pin');
const ok = () => screen.getByRole('button', { name: 'OK' }) as HTMLButtonElement;
const taper = (chiffres: string) => {
  for (const c of chiffres) fireEvent.click(screen.getByRole('button', { name: c }));
};

describe('EcranConnexion', { timeout: 60_000 }, () => {
  it('offers a drop-down of active accounts, owner first, with full names', () => {
    render(
      <EcranConnexion
        comptes={[compte('yannick', 'operateur', true, 'Yannick B.'), compte('ancien', 'lecteur', false), compte('Chef', 'proprietaire', true, 'Marie K.')]}
        onConnecte={() => {}}
      />,
    );
    const liste = screen.getByTestId('login-identifiant') as HTMLSelectElement;
    expect(liste.tagName).toBe('SELECT');
    expect([...liste.options].map((o) => o.textContent)).toEqual(['Marie K. (Chef)', 'Yannick B. (yannick)']);
    expect(liste.value).toBe('Chef');
    expect(screen.getByText('Session verrouillée — Déverrouillage local par PIN')).toBeTruthy();
  });

  it('follows the digits with dots and status lines; paste keeps six digits', () => {
    render(<EcranConnexion comptes={[compte('chef', 'proprietaire')]} raisonVerrouillage="Session verrouillée manuellement." onConnecte={() => {}} />);
    expect(screen.getByText('Session verrouillée manuellement.')).toBeTruthy();
    expect((screen.getByTestId('login-identifiant') as HTMLInputElement).type).toBe('text');
    expect(points().dataset.etat).toBe('vide');
    expect(screen.getByTestId('etat-pin').textContent).toBe('Saisissez vos 6 chiffres');
    taper('12');
    expect(points().dataset.etat).toBe('saisie');
    expect(points().querySelectorAll('.plein')).toHaveLength(2);
    expect(screen.getByTestId('etat-pin').textContent).toBe('Saisie en cours : 2 / 6 chiffres');
    fireEvent.click(screen.getByRole('button', { name: 'Effacer le dernier chiffre' }));
    expect(pin().value).toBe('1');
    fireEvent.input(pin(), { target: { value: 'a1b2c3d4e5f6g7h8' } });
    expect(pin().value).toBe('123456');
    expect(screen.getByTestId('etat-pin').textContent).toBe('6 / 6 chiffres saisis — prêt à déverrouiller');
  });

  it('keeps OK disabled with five digits; submitting anyway asks for six', async () => {
    const onConnecte = vi.fn();
    render(<EcranConnexion comptes={[compte('chef', 'proprietaire')]} onConnecte={onConnecte} />);
    taper('13579');
    expect(ok().disabled).toBe(true);
    fireEvent.click(screen.getByTestId('bouton-deverrouiller'));
    expect((await screen.findByRole('alert', {}, { timeout: 15_000 })).textContent).toBe('Saisissez votre code PIN personnel à 6 chiffres.');
    expect(onConnecte).not.toHaveBeenCalled();
  });

  it('empties the PIN on a wrong PIN, keeps the account, and the next key clears the error', async () => {
    const onConnecte = vi.fn();
    render(<EcranConnexion comptes={[compte('Chef', 'proprietaire'), compte('zoe', 'operateur')]} onConnecte={onConnecte} />);
    fireEvent.change(screen.getByTestId('login-identifiant'), { target: { value: 'zoe' } });
    taper('000000');
    fireEvent.click(ok());
    expect((await screen.findByRole('alert', {}, { timeout: 15_000 })).textContent).toBe('Code PIN incorrect. Veuillez réessayer.');
    expect(pin().value).toBe('');
    expect(points().dataset.etat).toBe('erreur');
    // The error is told once: the status line asks for the digits again.
    expect(screen.getByTestId('etat-pin').textContent).toBe('Saisissez vos 6 chiffres');
    expect(screen.getAllByText(/PIN (incorrect|erroné)/)).toHaveLength(1);
    expect(document.activeElement).toBe(pin());
    expect((screen.getByTestId('login-identifiant') as HTMLSelectElement).value).toBe('zoe');
    taper('1');
    expect(screen.queryByRole('alert')).toBeNull();
    expect(points().dataset.etat).toBe('saisie');
    expect(onConnecte).not.toHaveBeenCalled();
  });

  it.each([
    ['an identifier in another case', 'CHEF', null],
    ['a revoked account', 'ancien', 'Ce compte a été révoqué par le Propriétaire.'],
    ['an unknown identifier', 'personne', 'Identifiant introuvable sur cet appareil.'],
  ])('with one active account, typing %s', async (_n, saisi, message) => {
    const onConnecte = vi.fn();
    const comptes = [compte('Chef', 'proprietaire'), compte('ancien', 'operateur', false)];
    render(<EcranConnexion comptes={comptes} onConnecte={onConnecte} />);
    fireEvent.input(screen.getByTestId('login-identifiant'), { target: { value: saisi } });
    taper('135790');
    fireEvent.click(screen.getByTestId('bouton-deverrouiller'));
    if (message === null) {
      await waitFor(() => expect(onConnecte).toHaveBeenCalledExactlyOnceWith(comptes[0]), { timeout: 15_000 });
    } else {
      expect((await screen.findByRole('alert', {}, { timeout: 15_000 })).textContent).toBe(message);
      expect(onConnecte).not.toHaveBeenCalled();
    }
  });

  it('has the focus in the PIN box, and digits typed on a focused keypad key count', () => {
    render(<EcranConnexion comptes={[compte('chef', 'proprietaire')]} onConnecte={() => {}} />);
    expect(document.activeElement).toBe(pin());
    const cinq = screen.getByRole('button', { name: '5' });
    cinq.focus();
    for (const key of ['1', '2', 'a', 'Backspace', '3']) fireEvent.keyDown(cinq, { key });
    expect(pin().value).toBe('13');
  });

  it('shows the hashing state and disables the buttons meanwhile', async () => {
    render(<EcranConnexion comptes={[compte('chef', 'proprietaire')]} onConnecte={() => {}} />);
    taper('135790');
    fireEvent.click(ok());
    const bouton = screen.getByTestId('bouton-deverrouiller') as HTMLButtonElement;
    expect(bouton.textContent).toBe('Vérification...');
    expect(bouton.disabled).toBe(true);
    expect(ok().disabled).toBe(true);
    expect(screen.getByTestId('etat-pin').textContent).toBe('Vérification sécurisée…');
    taper('9');
    await waitFor(() => expect(bouton.disabled).toBe(false), { timeout: 15_000 });
    expect(pin().value).toBe('135790');
  });
});
