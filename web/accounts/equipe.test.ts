// Team management rules: invitation records and their validity, the message text, the stored list,
// collaborator creation, revoke and reactivate, and the code check on the main device.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { magasinEssai } from '../store/magasin.fixtures';
import { ecrireMeta, lireJournalRecent, lireMeta, lireTable, utiliserMagasin } from '../store';
import { hacherSecret } from './crypto';
import type { Compte } from './compte';
import {
  CLE_INVITATIONS,
  DUREE_INVITATION_MS,
  enregistrerInvitation,
  lienInvitation,
  lireInvitations,
  messageInvitation,
  MSG_CODE_INCORRECT,
  MSG_INVITATION_ANNULEE,
  MSG_INVITATION_EXPIREE,
  MSG_INVITATION_UTILISEE,
  nouvelleInvitation,
  numeroInvitation,
  verifierInvitation,
  type Invitation,
} from './invitations';
import {
  basculerActivation,
  creerCollaborateur,
  inviterCollaborateur,
  MSG_CODE_INCONNU,
  MSG_CODE_SIX_CHIFFRES,
  MSG_CREATION_INCOMPLETE,
  MSG_IDENTIFIANT_EXISTANT,
  validerCodeInvitation,
  type SaisieCollaborateur,
} from './equipe';

const CREE = Date.UTC(2026, 2, 14, 9, 5, 30, 250);
const KOFI = { id: 'c-kofi', identifiant: 'kofi', nom_complet: 'Kofi Mensah', telephone_whatsapp: ' +242 06 123 45 67 ' };

describe('invitation records', () => {
  it('a new invitation: six digits, link on the base without trailing slashes, 15 minutes, active', () => {
    const inv = nouvelleInvitation(KOFI, 'http://192.168.1.20:47820//', CREE);
    expect(inv.code).toMatch(/^\d{6}$/);
    expect(inv).toMatchObject({
      collaborateur_id: 'c-kofi',
      identifiant: 'kofi',
      nom_complet: 'Kofi Mensah',
      telephone_whatsapp: '+242 06 123 45 67',
      lien_local: 'http://192.168.1.20:47820/rejoindre-equipe?invite=' + inv.code,
      cree_le: '2026-03-14T09:05:30.250Z',
      expire_le: '2026-03-14T09:20:30.250Z',
      expire_le_ms: CREE + DUREE_INVITATION_MS,
      statut: 'active',
    });
  });

  it('codes come from the random source modulo one million, with leading zeros', () => {
    const tirer = (valeur: number) => (t: ArrayBufferView<ArrayBuffer>) => {
      (t as Uint32Array<ArrayBuffer>)[0] = valeur;
      return t;
    };
    const espion = vi.spyOn(crypto, 'getRandomValues').mockImplementation(tirer(4_294_967_295)); // mod 1e6 = 967295
    try {
      expect(nouvelleInvitation(KOFI, 'x', CREE).code).toBe('967295');
      espion.mockImplementation(tirer(3_000_042));
      expect(nouvelleInvitation(KOFI, 'x', CREE).code).toBe('000042');
    } finally {
      espion.mockRestore();
    }
  });

  it('is valid up to 15 minutes after creation to the millisecond, refused one millisecond later', () => {
    const inv = nouvelleInvitation(KOFI, 'x', CREE);
    const limite = CREE + 900_000;
    expect(verifierInvitation(inv, inv.code, limite)).toBeNull();
    expect(verifierInvitation(inv, inv.code, limite + 1)).toBe(MSG_INVITATION_EXPIREE);
    // An older entry without the milliseconds is read from its ISO expiry, to the millisecond too.
    const ancienne = { ...inv, expire_le_ms: undefined } as unknown as Invitation;
    expect(verifierInvitation(ancienne, inv.code, limite)).toBeNull();
    expect(verifierInvitation(ancienne, inv.code, limite + 1)).toBe(MSG_INVITATION_EXPIREE);
  });

  it.each([
    ['consumed wins over everything', { statut: 'consommee' }, 'autre', CREE + 10 ** 9, MSG_INVITATION_UTILISEE],
    ['cancelled', { statut: 'annulee' }, 'ok', CREE, MSG_INVITATION_ANNULEE],
    ['expired before the code is compared', {}, 'autre', CREE + 900_001, MSG_INVITATION_EXPIREE],
    ['wrong code', {}, 'autre', CREE, MSG_CODE_INCORRECT],
    ['code typed with spaces', {}, 'ok', CREE, null],
  ])('check order: %s', (_cas, changes, saisi, instant, attendu) => {
    const inv = { ...nouvelleInvitation(KOFI, 'x', CREE), ...changes };
    expect(verifierInvitation(inv, saisi === 'ok' ? ' ' + inv.code + ' ' : '999999x', instant)).toBe(attendu);
  });

  it('the message is the 18 lines of the invitation, joined by line feeds, without a final one', () => {
    const inv: Invitation = {
      ...nouvelleInvitation(KOFI, 'http://192.168.1.20:47820', CREE),
      code: '048213',
      lien_local: 'http://192.168.1.20:47820/rejoindre-equipe?invite=048213',
    };
    const heure = new Date(inv.expire_le_ms).toLocaleTimeString('fr-FR', { hour: '2-digit', minute: '2-digit' });
    expect(heure).toMatch(/^\d\d:\d\d$/);
    const attendu = [
      "*TALMEK | Invitation à rejoindre l'équipe*",
      '',
      'Bonjour *Kofi Mensah*,',
      '',
      'Votre accès collaborateur à *TALMEK Flotix* est prêt.',
      '',
      "*1. Rejoignez le Wi-Fi de l'équipe*",
      "Connectez votre appareil à Wi-Fi Équipe. L'appareil maître doit être allumé et le partage local actif.",
      '',
      '*2. Ouvrez votre invitation*',
      'http://192.168.1.20:47820/rejoindre-equipe?invite=048213',
      "Code d'invitation : *048213*",
      `Valable jusqu'à *${heure}*, soit 15 minutes après sa génération.`,
      '',
      '*3. Connectez-vous à votre compte*',
      "Sur « Rejoindre l'équipe », saisissez le code d'invitation. Sur « Connexion collaborateur », utilisez votre identifiant *kofi*, votre mot de passe et votre PIN personnel à six chiffres.",
      '',
      'Si votre invitation a expiré, demandez-en une nouvelle à Awa Diallo.',
    ];
    const texte = messageInvitation('TALMEK Flotix', inv, 'Wi-Fi Équipe', 'Awa Diallo');
    expect(texte.split('\n')).toEqual(attendu);
    expect(texte.endsWith('\n')).toBe(false);
    // Without a network name the line names the team's network.
    expect(messageInvitation('TALMEK Flotix', inv, '  ', 'Awa Diallo').split('\n')[7]).toBe(
      "Connectez votre appareil à le réseau Wi-Fi de l'équipe. L'appareil maître doit être allumé et le partage local actif.",
    );
  });

  it.each([
    ['+242 06 123 45 67', '242061234567'],
    ['+242 ', ''],
    ['', ''],
    ['  12345 ', ''],
    ['07 00 00', '070000'],
  ])('WhatsApp number of an invitation %j → %j', (numero, attendu) => {
    expect(numeroInvitation(numero)).toBe(attendu);
  });

  it('builds links on any base', () => {
    expect(lienInvitation('talmek://app/', '000001')).toBe('talmek://app/rejoindre-equipe?invite=000001');
  });
});

// PBKDF2 at 600,000 iterations runs for real here: give it time on a busy machine.
describe('team management on the main device', { timeout: 60_000 }, () => {
  beforeEach(async () => {
    await magasinEssai();
  });
  afterEach(async () => {
    await utiliserMagasin(null);
  });

  const saisie = (partiel: Partial<SaisieCollaborateur> = {}): SaisieCollaborateur => ({
    nomComplet: '  Kofi Mensah ',
    identifiant: ' KoFi ',
    pin: '482913',
    motDePasse: 'initial1',
    telephone: ' +242 06 123 45 67 ',
    role: 'operateur',
    ...partiel,
  });

  it('keeps the 30 newest invitations: the 31st drops the oldest', async () => {
    for (let i = 0; i < 31; i++) {
      await enregistrerInvitation({ ...nouvelleInvitation(KOFI, 'x', CREE + i), code: String(i).padStart(6, '0') });
    }
    const liste = await lireInvitations();
    expect(liste).toHaveLength(30);
    expect(liste[0]!.code).toBe('000030');
    expect(liste.at(-1)!.code).toBe('000001');
    expect(liste.some((i) => i.code === '000000')).toBe(false);
  });

  it('creates the account (trimmed, lower-cased identifier, hashes with one salt), its invitation first in the list, and the journal entry, in one go', async () => {
    await ecrireMeta(CLE_INVITATIONS, [{ ...nouvelleInvitation(KOFI, 'x', CREE), code: '111111' }]);
    const r = await creerCollaborateur(saisie(), 'chef', 'http://10.0.0.5:47821', CREE);
    if (!r.ok) throw new Error(r.message);
    expect(r.message).toBe('Collaborateur créé (premier accès protégé). Invitation ' + r.invitation.code + ' valable 15 minutes prête.');
    const [stocke] = (await lireTable<Compte>('comptes')).filter((c) => c.identifiant === 'kofi');
    expect(stocke).toMatchObject({
      identifiant: 'kofi',
      nom_affiche: 'kofi',
      nom_complet: 'Kofi Mensah',
      role: 'operateur',
      actif: true,
      premier_acces: true,
      telephone_whatsapp: '+242 06 123 45 67',
    });
    expect(stocke!.sel_hex).toMatch(/^[0-9a-f]{32}$/);
    expect(stocke!.pin_hash_hex).toBe(await hacherSecret('482913', stocke!.sel_hex));
    expect(stocke!.mot_de_passe_hash_hex).toBe(await hacherSecret('initial1', stocke!.sel_hex));
    const liste = await lireInvitations();
    expect(liste.map((i) => i.code)).toEqual([r.invitation.code, '111111']);
    expect(liste[0]).toMatchObject({ collaborateur_id: stocke!.id, lien_local: 'http://10.0.0.5:47821/rejoindre-equipe?invite=' + r.invitation.code });
    const [entree] = await lireJournalRecent(1);
    expect(entree).toMatchObject({ utilisateur: 'chef', action: 'AJOUT_COLLABORATEUR', cible: 'kofi', details: 'operateur' });
  });

  it.each([
    ['a five-character password', { motDePasse: 'abcde' }],
    ['a five-digit PIN', { pin: '48291' }],
    ['a PIN with a letter', { pin: '48291a' }],
    ['an empty name', { nomComplet: '   ' }],
    ['an empty identifier', { identifiant: ' ' }],
  ])('refuses %s with the single combined message and stores nothing', async (_cas, changes) => {
    const r = await creerCollaborateur(saisie(changes), 'chef', 'x');
    expect(r).toEqual({ ok: false, message: MSG_CREATION_INCOMPLETE });
    expect(await lireTable('comptes')).toEqual([]);
    expect(await lireMeta(CLE_INVITATIONS)).toBeUndefined();
  });

  it('refuses an identifier that differs from an existing one (the owner included) only in letter case', async () => {
    const proprietaire = { id: 'p', identifiant: 'Chef', nom_affiche: 'Chef', nom_complet: 'Chef', role: 'proprietaire', sel_hex: '00', pin_hash_hex: '', actif: true, cree_le: '' };
    const { ecrireEnregistrements } = await import('../store');
    await ecrireEnregistrements('comptes', [proprietaire]);
    expect(await creerCollaborateur(saisie({ identifiant: 'CHEF ' }), 'Chef', 'x')).toEqual({ ok: false, message: MSG_IDENTIFIANT_EXISTANT });
    expect(await lireTable('comptes')).toHaveLength(1);
  });

  it('a code validated on the main device is consumed for every entry with it; the second time it has been used', async () => {
    const r = await creerCollaborateur(saisie(), 'chef', 'x', Date.now());
    if (!r.ok) throw new Error(r.message);
    const code = r.invitation.code;
    // An older copy of the same code (codes are not unique) is consumed too.
    await ecrireMeta(CLE_INVITATIONS, [...(await lireInvitations()), { ...r.invitation, cree_le: 'plus ancienne' }]);
    const premiere = await validerCodeInvitation(' ' + code + ' ');
    expect(premiere).toEqual({
      ok: true,
      message: 'Invitation ' + code + ' vérifiée et validée pour Kofi Mensah (kofi). Ce collaborateur peut se connecter.',
    });
    expect((await lireInvitations()).map((i) => i.statut)).toEqual(['consommee', 'consommee']);
    const [entree] = await lireJournalRecent(1);
    expect(entree).toMatchObject({ utilisateur: 'kofi', action: 'INVITATION_VALIDEE', cible: code, details: '15min_ok' });
    expect(await validerCodeInvitation(code)).toEqual({ ok: false, message: MSG_INVITATION_UTILISEE });
    expect(await lireJournalRecent(10)).toHaveLength(2);
  });

  it.each([
    ['12345', MSG_CODE_SIX_CHIFFRES],
    ['12345a', MSG_CODE_SIX_CHIFFRES],
    ['654321', MSG_CODE_INCONNU],
  ])('code %j is refused with its message', async (code, message) => {
    await ecrireMeta(CLE_INVITATIONS, [{ ...nouvelleInvitation(KOFI, 'x'), code: '123456' }]);
    expect(await validerCodeInvitation(code)).toEqual({ ok: false, message });
  });

  it('an expired code is refused and left active', async () => {
    await ecrireMeta(CLE_INVITATIONS, [{ ...nouvelleInvitation(KOFI, 'x', CREE), code: '123456' }]);
    expect(await validerCodeInvitation('123456', CREE + 900_001)).toEqual({ ok: false, message: MSG_INVITATION_EXPIREE });
    expect((await lireInvitations())[0]!.statut).toBe('active');
    expect(await lireJournalRecent(5)).toEqual([]);
  });

  it('revokes and reactivates a collaborator with journal entries; never the owner; a revoked one is not invited', async () => {
    const r = await creerCollaborateur(saisie({ role: 'lecteur' }), 'chef', 'x');
    if (!r.ok) throw new Error(r.message);
    const revoque = await basculerActivation(r.compte, 'chef');
    expect(revoque).toMatchObject({ ok: true, message: 'Accès de kofi révoqué immédiatement.' });
    expect((await lireTable<Compte>('comptes'))[0]!.actif).toBe(false);
    expect(await inviterCollaborateur({ ...r.compte, actif: false }, 'x')).toMatchObject({ ok: false });
    const reactive = await basculerActivation({ ...r.compte, actif: false }, 'chef');
    expect(reactive).toMatchObject({ ok: true, message: 'Compte kofi réactivé.' });
    expect((await lireTable<Compte>('comptes'))[0]!.actif).toBe(true);
    const actions = (await lireJournalRecent(5)).map((e) => [e.action, e.cible, e.details]);
    expect(actions.slice(0, 2)).toEqual([
      ['REACTIVATION_COLLAB', 'kofi', 'lecteur'],
      ['REVOCATION_COLLAB', 'kofi', 'lecteur'],
    ]);
    const proprietaire = { ...r.compte, role: 'proprietaire' };
    expect(await basculerActivation(proprietaire, 'chef')).toMatchObject({ ok: false });
  });

  it('a new invitation for an active collaborator goes first; the older one stays with its own expiry; no journal entry', async () => {
    const r = await creerCollaborateur(saisie(), 'chef', 'x', CREE);
    if (!r.ok) throw new Error(r.message);
    const n = await inviterCollaborateur(r.compte, 'http://h:1', CREE + 60_000);
    if (!n.ok) throw new Error(n.message);
    expect(n.message).toBe('Nouvelle invitation 15 minutes générée pour Kofi Mensah : code ' + n.invitation.code + '.');
    const liste = await lireInvitations();
    expect(liste.map((i) => i.expire_le_ms)).toEqual([CREE + 60_000 + 900_000, CREE + 900_000]);
    expect(await lireJournalRecent(5)).toHaveLength(1);
  });
});
