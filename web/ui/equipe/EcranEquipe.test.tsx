// The team screen with a real store and a stand-in host bridge: creating a collaborator shows the
// invitation (code, link, message, a QR code that decodes back to the link), sharing on and off
// rebuilds the shown link on the server's address and journals, connected devices are revoked.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/preact';
import jsQR from 'jsqr';
import { permissionsDe, type Compte } from '../../accounts';
import { arreterTirageEquipe } from '../../bridge/equipe';
import { MODULES } from '../../modules';
import { magasinEssai } from '../../store/magasin.fixtures';
import { ecrireEnregistrements, lireJournalRecent, utiliserMagasin } from '../../store';
import { Coquille, type ContexteCoquille } from '../shell/contexte';
import { EcranEquipe, MSG_APERCU_NAVIGATEUR, MSG_PARTAGE_ARRETE } from './EcranEquipe';

const PROPRIETAIRE: Compte = {
  id: 'p',
  identifiant: 'Chef',
  nom_affiche: 'Chef',
  nom_complet: 'Awa Diallo',
  role: 'proprietaire',
  sel_hex: '00',
  pin_hash_hex: '',
  actif: true,
  cree_le: '2026-01-01T00:00:00.000Z',
};

function monter() {
  const ctx = {
    identite: { nomOrganisme: 'Taxi Plus', nomPays: 'République du Congo', devise: 'FCFA' },
    compte: PROPRIETAIRE,
    permissions: permissionsDe('proprietaire'),
    collaborateur: false,
    comptages: {},
    moduleId: 'module1',
    modeFormation: false,
  } as unknown as ContexteCoquille;
  render(
    <Coquille.Provider value={ctx}>
      <EcranEquipe />
    </Coquille.Provider>,
  );
}

/** Decodes the QR code of an SVG data address (unit squares "M x,y h1v1h-1z") with jsQR. */
function lireQr(adresse: string): string | null {
  const svg = decodeURIComponent(adresse.replace('data:image/svg+xml;charset=utf-8,', ''));
  const n = Number(/viewBox="0 0 (\d+) /.exec(svg)![1]);
  const echelle = 4;
  const cote = n * echelle;
  const rgba = new Uint8ClampedArray(cote * cote * 4).fill(255);
  for (const [, x, y] of svg.matchAll(/M(\d+),(\d+)h1v1h-1z/g)) {
    for (let dy = 0; dy < echelle; dy++)
      for (let dx = 0; dx < echelle; dx++) {
        const i = ((Number(y) * echelle + dy) * cote + Number(x) * echelle + dx) * 4;
        rgba[i] = rgba[i + 1] = rgba[i + 2] = 0;
      }
  }
  return jsQR(rgba, cote, cote)?.data ?? null;
}

const champ = (testid: string, valeur: string) => fireEvent.input(screen.getByTestId(testid), { target: { value: valeur } });
const message = () => screen.getByTestId('message-equipe').textContent;

beforeEach(async () => {
  await magasinEssai({ modules: MODULES });
  await ecrireEnregistrements('comptes', [PROPRIETAIRE]);
});
afterEach(async () => {
  cleanup();
  arreterTirageEquipe();
  delete window.__TALMEK_HOTE__;
  await utiliserMagasin(null);
});

// PBKDF2 at 600,000 iterations runs for real here: give it time on a busy machine.
describe('EcranEquipe', { timeout: 60_000 }, () => {
  it('creates a collaborator and shows its invitation with a QR code of the link; without the host, sharing is explained', async () => {
    monter();
    await screen.findByTestId('compte-Chef');
    expect((screen.getByTestId('collab-whatsapp') as HTMLInputElement).value).toBe('+242 ');
    expect((screen.getByTestId('collab-role') as HTMLSelectElement).value).toBe('operateur');
    expect(screen.getByTestId('badge-serveur-wifi').textContent).toBe('Serveur Wi-Fi arrêté');

    champ('collab-nom', 'Kofi Mensah');
    champ('collab-id', ' KOFI ');
    champ('collab-pin', '48x2913');
    champ('collab-mdp', 'initial1');
    fireEvent.submit(screen.getByTestId('btn-creer-collab').closest('form')!);
    const bloc = await screen.findByTestId('bloc-invitation', {}, { timeout: 30_000 });
    const code = screen.getByTestId('code-invitation-genere').textContent!;
    expect(code).toMatch(/^\d{6}$/);
    expect(message()).toBe('Collaborateur créé (premier accès protégé). Invitation ' + code + ' valable 15 minutes prête.');
    const lien = screen.getByTestId('lien-invitation-genere').textContent!;
    expect(lien).toBe(new URL('./', location.href).href.replace(/\/+$/, '') + '/rejoindre-equipe?invite=' + code);
    expect(within(bloc).getByTestId('message-invitation').textContent!.split('\n')[10]).toBe(lien);
    const qr = screen.getByTestId('qr-invitation-wifi') as HTMLImageElement;
    expect(qr.getAttribute('width')).toBe('176');
    expect(decodeURIComponent(qr.src)).toContain('width="200" height="200"');
    expect(lireQr(qr.getAttribute('src')!)).toBe(lien);
    // The name, identifier, PIN and password are emptied; the number and role stay.
    expect((screen.getByTestId('collab-id') as HTMLInputElement).value).toBe('');
    expect((screen.getByTestId('collab-whatsapp') as HTMLInputElement).value).toBe('+242 ');
    const ligne = await screen.findByTestId('compte-kofi');
    expect(within(ligne).getByText('À personnaliser')).toBeTruthy();
    expect(within(ligne).getByText('Opérateur')).toBeTruthy();

    const bascule = screen.getByTestId('btn-toggle-wifi') as HTMLButtonElement;
    await waitFor(() => expect(bascule.disabled).toBe(false));
    fireEvent.click(bascule);
    await waitFor(() => expect(message()).toBe(MSG_APERCU_NAVIGATEUR));
  });

  it('starting sharing rebuilds the shown link on the server address and journals; connected devices can be revoked; stopping journals', async () => {
    const appels: [string, Record<string, unknown>][] = [];
    const session = {
      token: 'a'.repeat(64),
      compte_id: 'k',
      identifiant: 'kofi',
      nom_complet: 'Kofi Mensah',
      role: 'operateur',
      device_label: 'Téléphone / Tablette Android',
      cree_le_ms: 1,
      derniere_activite_ms: Date.UTC(2026, 0, 1, 10, 11, 12),
      expire_le_ms: 2,
      revoquee: false,
    };
    window.__TALMEK_HOTE__ = {
      invoke: vi.fn(async (commande: string, args: Record<string, unknown> = {}) => {
        appels.push([commande, args]);
        if (commande === 'demarrer_serveur_wifi') {
          return JSON.stringify({ actif: true, ip: '192.168.1.20', port: 47821, url_base: 'http://192.168.1.20:47821', sessions: [session], revision: 1 });
        }
        if (commande === 'tirer_mutations_wifi') return JSON.stringify({ mutations: [], comptes_maj: null, invitations_maj: null, sessions: [], revision: 2 });
        if (commande === 'maj_snapshot_wifi') return JSON.stringify({ ok: true, revision: 3 });
        return undefined;
      }),
    };
    monter();
    await screen.findByTestId('compte-Chef');
    champ('collab-nom', 'Kofi Mensah');
    champ('collab-id', 'kofi');
    champ('collab-pin', '482913');
    champ('collab-mdp', 'initial1');
    fireEvent.submit(screen.getByTestId('btn-creer-collab').closest('form')!);
    // (The block may still show the invitation of an earlier test: it is kept while the page lives.)
    await waitFor(() => expect(message()).toMatch(/^Collaborateur créé/), { timeout: 30_000 });
    const code = screen.getByTestId('code-invitation-genere').textContent!;
    const bascule = screen.getByTestId('btn-toggle-wifi') as HTMLButtonElement;
    await waitFor(() => expect(bascule.disabled).toBe(false));

    fireEvent.click(bascule);
    await waitFor(() =>
      expect(message()).toBe(
        "Partage Wi-Fi local actif sur http://192.168.1.20:47821. Vos collaborateurs peuvent scanner le QR Code ou ouvrir le lien d'invitation.",
      ),
    );
    const demarrage = appels.find(([c]) => c === 'demarrer_serveur_wifi')![1];
    expect(demarrage.port).toBe(47820);
    const instantane = JSON.parse(String(demarrage.snapshotJson));
    expect(instantane.comptes.map((c: Compte) => c.identifiant).sort()).toEqual(['Chef', 'kofi']);
    expect(instantane.invitations[0].code).toBe(code);
    expect(screen.getByTestId('badge-serveur-wifi').textContent).toBe('Actif · http://192.168.1.20:47821');
    expect(screen.getByTestId('lien-invitation-genere').textContent).toBe('http://192.168.1.20:47821/rejoindre-equipe?invite=' + code);
    expect(lireQr(screen.getByTestId('qr-invitation-wifi').getAttribute('src')!)).toBe('http://192.168.1.20:47821/rejoindre-equipe?invite=' + code);
    expect(screen.getByText('Appareils secondaires connectés (1)')).toBeTruthy();
    const appareil = screen.getByTestId('ligne-appareil');
    expect(within(appareil).getByText('Kofi Mensah (kofi)')).toBeTruthy();

    await waitFor(() => expect(bascule.disabled).toBe(false));
    fireEvent.click(within(appareil).getByText('Révoquer cet appareil'));
    await waitFor(() => expect(message()).toBe('Appareil « kofi (Téléphone / Tablette Android) » déconnecté et révoqué immédiatement.'));
    expect(appels.find(([c]) => c === 'revoquer_session_wifi')![1]).toEqual({ token: session.token });
    expect(screen.getByText('Appareils secondaires connectés (0)')).toBeTruthy();

    await waitFor(() => expect(bascule.disabled).toBe(false));
    fireEvent.click(bascule);
    await waitFor(() => expect(message()).toBe(MSG_PARTAGE_ARRETE));
    expect(screen.getByTestId('badge-serveur-wifi').textContent).toBe('Serveur Wi-Fi arrêté');
    // Changes accepted just before the stop are pulled once more.
    const ordre = appels.map(([c]) => c);
    expect(ordre.lastIndexOf('tirer_mutations_wifi')).toBeGreaterThan(ordre.indexOf('arreter_serveur_wifi'));
    const journal = (await lireJournalRecent(10)).map((e) => [e.action, e.cible, e.details]);
    expect(journal.slice(0, 3)).toEqual([
      ['ARRET_WIFI_LOCAL', 'serveur_lan', 'arrete'],
      ['REVOCATION_APPAREIL_WIFI', 'kofi (Téléphone / Tablette Android)', 'aaaaaaaaaa'],
      ['DEMARRAGE_WIFI_LOCAL', 'http://192.168.1.20:47821', 'actif'],
    ]);
  });
});
