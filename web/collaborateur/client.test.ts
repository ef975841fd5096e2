// The collaborator client against an in-memory team server: login with hashes only, the shown
// tables, changes sent or queued, the offline queue attributed per author and replayed only in its
// author's session, conflicts, validators, and the ends of a session.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { conflitsEnAttente, resoudrePremierConflit, viderConflits } from '../sync/conflits';
import { CLE_JETON, MSG_CONFLIT, MSG_DECONNEXION, MSG_HORS_LIGNE, MSG_SESSION_INACTIVE } from './client';
import { CLE_FILE_HORS_LIGNE, lireFile } from './file';
import { clientEssai, compteServeurEssai, ServeurEssai, StockageEssai } from './serveur.fixtures';
import { texteFileEnAttente } from './EcranRejoindre';

const T = 'versements_recettes';

let serveur: ServeurEssai;

beforeEach(() => {
  serveur = new ServeurEssai();
  serveur.comptes = [
    compteServeurEssai('kofi', 'gestionnaire', '111111', 'motdepasse-k'),
    compteServeurEssai('ama', 'operateur', '222222', 'motdepasse-a'),
    compteServeurEssai('lea', 'lecteur', '333333', 'motdepasse-l'),
  ];
  serveur.tables = { [T]: [{ id: 'v1', conducteur_nom: 'Moussa', version_enregistrement: 3 }] };
});
afterEach(() => viderConflits());

async function connecter(client: ReturnType<typeof clientEssai>['client'], identifiant: string, pin: string, mdp: string) {
  const sel = await client.lireSel(identifiant);
  const r = await client.connexion({ identifiant, sel: sel.sel!, pin, motDePasse: mdp, codeInvite: '', nouveauPin: '', nouveauMotDePasse: '' });
  expect(r).toEqual({ ok: true, message: '' });
}

describe('join and login', () => {
  it('a first access joins with the code, sends only hashes with a new salt, consumes the invitation and opens the session', async () => {
    serveur.comptes.push(compteServeurEssai('awa', 'operateur', '444444', 'initial-a', true));
    serveur.invitations = [{ code: '048213', collaborateur_id: 'id-awa', statut: 'active' }];
    const { client, session } = clientEssai(serveur);
    const j = await client.rejoindre(' 048213 ');
    expect(j).toMatchObject({ ok: true, identifiant: 'awa', nomAffiche: 'AWA', sel: 'sel-awa', aMotDePasse: true, premierAcces: true });
    const r = await client.connexion({
      identifiant: ' AWA ',
      sel: j.sel!,
      pin: '444444',
      motDePasse: 'initial-a',
      codeInvite: '048213',
      nouveauPin: '909090',
      nouveauMotDePasse: 'personnel-a',
    });
    expect(r.ok).toBe(true);
    const login = serveur.requetes.find((q) => q.chemin === '/api/wifi/login')!.corps!;
    expect(login).toEqual({
      identifiant: 'awa',
      pin_hash_hex: 'h(444444,sel-awa)',
      mot_de_passe_hash_hex: 'h(initial-a,sel-awa)',
      code_invite: '048213',
      nouveau_sel_hex: 'nouveau-sel',
      nouveau_pin_hash_hex: 'h(909090,nouveau-sel)',
      nouveau_mdp_hash_hex: 'h(personnel-a,nouveau-sel)',
      device_label: 'Navigateur essai',
    });
    expect(JSON.stringify(serveur.requetes.map((q) => q.corps))).not.toMatch(/"444444"|"initial-a"|"909090"|"personnel-a"/);
    expect(serveur.invitations[0]!.statut).toBe('consommee');
    const e = client.etat();
    expect(e.compte).toMatchObject({ identifiant: 'awa', role: 'operateur', sel_hex: '', pin_hash_hex: '' });
    expect(e.structure).toMatchObject({ nomOrganisme: 'Taxi Plus', devise: 'FCFA', villeSignature: 'Brazzaville' });
    expect(e.tables[T]!.map((f) => f.id)).toEqual(['v1']);
    expect(e.enLigne).toBe(true);
    expect(session.getItem(CLE_JETON)).toMatch(/^jeton-/);
  });

  it.each([
    ['an unknown code', () => ({}), '000000', "Code d'invitation introuvable sur l'appareil maître."],
    ['a main device out of reach', (s: ServeurEssai) => (s.horsLigne = true), '000000', "Impossible de joindre l'appareil maître sur le réseau Wi-Fi local."],
  ])('a join refused for %s says why', async (_cas, preparer, code, message) => {
    preparer(serveur);
    const { client } = clientEssai(serveur);
    expect(await client.rejoindre(code)).toEqual({ ok: false, message });
  });

  it('a stored token resumes the session at start-up; a revoked one is forgotten and its reason kept for the join screen', async () => {
    const { client, session } = clientEssai(serveur);
    await connecter(client, 'kofi', '111111', 'motdepasse-k');
    const jeton = session.getItem(CLE_JETON)!;
    const repris = clientEssai(serveur, new StockageEssai(), session).client;
    await repris.reprendre();
    expect(repris.etat()).toMatchObject({ jeton, compte: { identifiant: 'kofi' } });
    serveur.sessions.get(jeton)!.revoquee = true;
    const refuse = clientEssai(serveur, new StockageEssai(), session).client;
    await refuse.reprendre();
    expect(refuse.etat()).toMatchObject({ jeton: null, compte: null, messageSortie: 'Session révoquée par le Propriétaire.' });
    expect(session.getItem(CLE_JETON)).toBeNull();
  });
});

describe('changes and the offline queue', () => {
  it('a change is sent at once and the snapshot read again', async () => {
    const { client } = clientEssai(serveur);
    await connecter(client, 'ama', '222222', 'motdepasse-a');
    const r = await client.mutation({ type: 'upsert', table: T, record: { id: 'v2', op_uuid: 'op-v2', conducteur_nom: 'Awa' }, base_version: null });
    expect(r).toMatchObject({ ok: true, record: { id: 'v2', version_enregistrement: 1 } });
    expect(serveur.recues).toEqual([{ op_uuid: 'op-v2', type: 'upsert', table: T, id: 'v2', utilisateur: 'ama', force: false, base_version: undefined }]);
    expect(client.etat().tables[T]!.map((f) => f.id)).toEqual(['v1', 'v2']);
  });

  it('offline: the change is queued under its author, shown first in its table at once and after every refresh, and sent when the main device returns', async () => {
    const { client, local } = clientEssai(serveur);
    await connecter(client, 'ama', '222222', 'motdepasse-a');
    serveur.horsLigne = true;
    const r = await client.mutation({ type: 'upsert', table: T, record: { id: 'v9', op_uuid: 'op-v9', conducteur_nom: 'Hors ligne' } });
    expect(r).toEqual({ ok: true, horsLigne: true, record: { id: 'v9', op_uuid: 'op-v9', conducteur_nom: 'Hors ligne' }, message: MSG_HORS_LIGNE });
    expect(lireFile(local)).toEqual([
      expect.objectContaining({ op_uuid: 'op-v9', type: 'upsert', table: T, auteur: 'id-ama', auteur_identifiant: 'ama', cree_le: '2026-05-02T08:00:00.000Z' }),
    ]);
    expect(client.etat()).toMatchObject({ enLigne: false, enAttente: 1 });
    expect(client.etat().tables[T]!.map((f) => f.id)).toEqual(['v9', 'v1']);
    await client.synchroniser();
    expect(client.etat().tables[T]!.map((f) => f.id)).toEqual(['v9', 'v1']);
    expect(serveur.recues).toEqual([]);
    serveur.horsLigne = false;
    await client.synchroniser();
    expect(serveur.recues.map((m) => [m.op_uuid, m.utilisateur])).toEqual([['op-v9', 'ama']]);
    expect(lireFile(local)).toEqual([]);
    expect(client.etat()).toMatchObject({ enLigne: true, enAttente: 0 });
    expect(client.etat().tables[T]!.map((f) => f.id)).toEqual(['v1', 'v9']);
  });

  it('a queue of three whose second meets a network failure keeps the second and third; the first is gone', async () => {
    const { client, local } = clientEssai(serveur);
    await connecter(client, 'kofi', '111111', 'motdepasse-k');
    serveur.horsLigne = true;
    for (const id of ['a', 'b', 'c']) await client.mutation({ type: 'upsert', table: T, record: { id, op_uuid: 'op-' + id } });
    serveur.horsLigne = false;
    serveur.coupureApres = 1;
    await client.rejouerFile();
    expect(serveur.recues.map((m) => m.op_uuid)).toEqual(['op-a']);
    expect(lireFile(local).map((o) => o.op_uuid)).toEqual(['op-b', 'op-c']);
    expect(client.etat().enLigne).toBe(false);
  });

  it('a change made while older ones wait goes after them, so the main device gets them in order', async () => {
    const { client } = clientEssai(serveur);
    await connecter(client, 'kofi', '111111', 'motdepasse-k');
    serveur.horsLigne = true;
    await client.mutation({
      type: 'upsert',
      table: T,
      record: { id: 'v1', op_uuid: 'op-ancienne', conducteur_nom: 'Ancienne', version_enregistrement: 4 },
      base_version: 3,
    });
    serveur.horsLigne = false;
    // The second edit starts from the shown copy, the queued one (version 4).
    expect(client.etat().tables[T]![0]!.version_enregistrement).toBe(4);
    await client.mutation({ type: 'upsert', table: T, record: { id: 'v1', op_uuid: 'op-nouvelle', conducteur_nom: 'Nouvelle' }, base_version: 4 });
    expect(serveur.recues.map((m) => m.op_uuid)).toEqual(['op-ancienne', 'op-nouvelle']);
    expect(serveur.tables[T]![0]!.conducteur_nom).toBe('Nouvelle');
  });

  it('two collaborators on one browser keep their own queued changes: each is sent only in its author\'s session, and the login screen says so', async () => {
    const navigateur = new StockageEssai();
    const premier = clientEssai(serveur, navigateur).client;
    await connecter(premier, 'ama', '222222', 'motdepasse-a');
    serveur.horsLigne = true;
    await premier.mutation({ type: 'upsert', table: T, record: { id: 'de-ama', op_uuid: 'op-ama' } });
    await premier.deconnexion();
    expect(texteFileEnAttente(premier)).toBe(
      "Modifications hors ligne en attente dans ce navigateur : ama (1). Chacune ne sera envoyée à l'appareil maître qu'à la connexion de son auteur, avec son propre compte.",
    );

    // Kofi signs in next on the same browser while Ama's change still waits.
    serveur.horsLigne = false;
    const second = clientEssai(serveur, navigateur).client;
    await connecter(second, 'kofi', '111111', 'motdepasse-k');
    expect(second.etat().tables[T]!.map((f) => f.id)).toEqual(['v1']);
    expect(second.etat().enAttente).toBe(0);
    serveur.horsLigne = true;
    await second.mutation({ type: 'upsert', table: T, record: { id: 'de-kofi', op_uuid: 'op-kofi' } });
    serveur.horsLigne = false;
    await second.synchroniser();
    await second.synchroniser();
    expect(serveur.recues.map((m) => [m.op_uuid, m.utilisateur])).toEqual([['op-kofi', 'kofi']]);
    expect(lireFile(navigateur).map((o) => [o.op_uuid, o.auteur_identifiant])).toEqual([['op-ama', 'ama']]);
    await second.deconnexion();

    // Ama's own session sends it, under her name.
    const troisieme = clientEssai(serveur, navigateur).client;
    await connecter(troisieme, 'ama', '222222', 'motdepasse-a');
    expect(serveur.recues.map((m) => [m.op_uuid, m.utilisateur])).toEqual([
      ['op-kofi', 'kofi'],
      ['op-ama', 'ama'],
    ]);
    expect(lireFile(navigateur)).toEqual([]);
    expect(texteFileEnAttente(troisieme)).toBe('');
  });

  it('unreadable queue elements are kept in storage but never sent', async () => {
    const { client, local } = clientEssai(serveur);
    local.setItem(CLE_FILE_HORS_LIGNE, JSON.stringify([{ op_uuid: 'sans-auteur', type: 'upsert', table: T, record: { id: 'x' } }, 42]));
    await connecter(client, 'kofi', '111111', 'motdepasse-k');
    serveur.horsLigne = true;
    await client.mutation({ type: 'delete', table: T, id: 'v1' });
    serveur.horsLigne = false;
    await client.synchroniser();
    expect(serveur.recues.map((m) => [m.type, m.id])).toEqual([['delete', 'v1']]);
    expect(JSON.parse(local.getItem(CLE_FILE_HORS_LIGNE)!)).toEqual([{ op_uuid: 'sans-auteur', type: 'upsert', table: T, record: { id: 'x' } }, 42]);
  });

  it("a reader's change is refused with the server's message, not queued, and the shown data keep the server's version", async () => {
    const { client, local } = clientEssai(serveur);
    await connecter(client, 'lea', '333333', 'motdepasse-l');
    const r = await client.mutation({ type: 'upsert', table: T, record: { id: 'v1', conducteur_nom: 'Changé' }, base_version: 3 });
    expect(r).toEqual({ ok: false, message: 'Rôle Lecteur : accès strictement en lecture seule.' });
    expect(lireFile(local)).toEqual([]);
    expect(client.etat().tables[T]![0]!.conducteur_nom).toBe('Moussa');
  });

  it('without a session nothing is sent', async () => {
    const { client } = clientEssai(serveur);
    expect(await client.mutation({ type: 'delete', table: T, id: 'v1' })).toEqual({ ok: false, message: MSG_SESSION_INACTIVE });
    expect(serveur.requetes).toEqual([]);
  });

  it('a revoked session ends at the next change or poll, locally, with the server\'s reason; the queue stays', async () => {
    const { client, local, session } = clientEssai(serveur);
    await connecter(client, 'ama', '222222', 'motdepasse-a');
    serveur.horsLigne = true;
    await client.mutation({ type: 'upsert', table: T, record: { id: 'garde', op_uuid: 'op-garde' } });
    serveur.horsLigne = false;
    for (const s of serveur.sessions.values()) s.revoquee = true;
    await client.synchroniser();
    expect(client.etat()).toMatchObject({ jeton: null, compte: null, tables: {}, messageSortie: 'Session révoquée par le Propriétaire.' });
    expect(session.getItem(CLE_JETON)).toBeNull();
    expect(lireFile(local).map((o) => o.op_uuid)).toEqual(['op-garde']);
    expect(serveur.requetes.some((q) => q.chemin === '/api/wifi/logout')).toBe(false);
  });

  it('sign-out forgets the token first, then tells the server', async () => {
    const { client, session } = clientEssai(serveur);
    await connecter(client, 'ama', '222222', 'motdepasse-a');
    const jeton = session.getItem(CLE_JETON)!;
    await client.deconnexion();
    expect(session.getItem(CLE_JETON)).toBeNull();
    expect(client.etat()).toMatchObject({ compte: null, messageSortie: MSG_DECONNEXION });
    expect(serveur.requetes.at(-1)).toMatchObject({ methode: 'POST', chemin: '/api/wifi/logout', jeton });
    expect(serveur.sessions.get(jeton)!.revoquee).toBe(true);
  });
});

describe('snapshot validators', () => {
  it('polls send the last ETag; 304 keeps the shown tables as they are', async () => {
    const { client } = clientEssai(serveur);
    await connecter(client, 'kofi', '111111', 'motdepasse-k');
    const avant = client.etat().tables;
    await client.rafraichir();
    const derniere = serveur.requetes.at(-1)!;
    expect(derniere.entetes['if-none-match']).toBe(serveur.etag());
    expect(client.etat().tables).toBe(avant);
    serveur.tables[T]!.push({ id: 'v2' });
    serveur.revision++;
    await client.rafraichir();
    expect(client.etat().tables[T]!.map((f) => f.id)).toEqual(['v1', 'v2']);
  });

  it('without validators an unchanged revision keeps the shown tables too', async () => {
    serveur.avecEtag = false;
    const { client } = clientEssai(serveur);
    await connecter(client, 'kofi', '111111', 'motdepasse-k');
    const avant = client.etat().tables;
    await client.rafraichir();
    expect(serveur.requetes.at(-1)!.entetes['if-none-match']).toBeUndefined();
    expect(client.etat().tables).toBe(avant);
  });
});

describe('version conflicts', () => {
  async function conflit() {
    const { client, local } = clientEssai(serveur);
    await connecter(client, 'kofi', '111111', 'motdepasse-k');
    // Someone else saved v1 meanwhile (version 4 on the server; the form started from 3).
    serveur.tables[T]![0] = { id: 'v1', conducteur_nom: 'Ailleurs', version_enregistrement: 4 };
    serveur.revision++;
    const r = await client.mutation({ type: 'upsert', table: T, record: { id: 'v1', conducteur_nom: 'Ici' }, base_version: 3 });
    expect(r).toEqual({ ok: false, conflit: true, message: MSG_CONFLIT });
    expect(conflitsEnAttente()).toEqual([
      { table: T, id: 'v1', local: expect.objectContaining({ conducteur_nom: 'Ici' }), distant: expect.objectContaining({ conducteur_nom: 'Ailleurs' }), source: 'wifi' },
    ]);
    expect(serveur.recues).toEqual([]);
    return { client, local };
  }

  it('"local" sends the local record over the server\'s version with a new operation id, and drops the queued upserts of that record', async () => {
    const { local } = await conflit();
    local.setItem(
      CLE_FILE_HORS_LIGNE,
      JSON.stringify([
        { op_uuid: 'ancienne', type: 'upsert', table: T, record: { id: 'v1' }, auteur: 'id-kofi', auteur_identifiant: 'kofi', cree_le: '' },
        { op_uuid: 'autre', type: 'upsert', table: T, record: { id: 'v7' }, auteur: 'id-kofi', auteur_identifiant: 'kofi', cree_le: '' },
        { op_uuid: 'd-ama', type: 'upsert', table: T, record: { id: 'v1' }, auteur: 'id-ama', auteur_identifiant: 'ama', cree_le: '' },
      ]),
    );
    expect(await resoudrePremierConflit('local', { utilisateur: 'kofi', collaborateur: true })).toEqual({ ok: true, message: '' });
    expect(serveur.recues).toEqual([expect.objectContaining({ id: 'v1', force: true, base_version: 4, utilisateur: 'kofi' })]);
    expect(serveur.recues[0]!.op_uuid).not.toBe('ancienne');
    expect(serveur.tables[T]![0]).toMatchObject({ conducteur_nom: 'Ici', version_enregistrement: 5 });
    expect(lireFile(local).map((o) => o.op_uuid)).toEqual(['autre', 'd-ama']);
    expect(conflitsEnAttente()).toEqual([]);
  });

  it('"distant" sends nothing and keeps the main device\'s version', async () => {
    const { client } = await conflit();
    expect(await resoudrePremierConflit('distant', { utilisateur: 'kofi', collaborateur: true })).toEqual({ ok: true, message: '' });
    expect(serveur.recues).toEqual([]);
    expect(serveur.requetes.filter((q) => q.chemin === '/api/wifi/mutate')).toHaveLength(1);
    expect(client.etat().tables[T]![0]!.conducteur_nom).toBe('Ailleurs');
  });

  it('"local" while the main device is out of reach keeps the conflict and says so', async () => {
    await conflit();
    serveur.horsLigne = true;
    const r = await resoudrePremierConflit('local', { utilisateur: 'kofi', collaborateur: true });
    expect(r).toEqual({ ok: false, message: 'Réseau Wi-Fi temporairement inaccessible.' });
    expect(conflitsEnAttente()).toHaveLength(1);
  });

  it('a conflict met while replaying the queue goes to the dialog and leaves the queue', async () => {
    const { client, local } = clientEssai(serveur);
    await connecter(client, 'kofi', '111111', 'motdepasse-k');
    serveur.horsLigne = true;
    await client.mutation({ type: 'upsert', table: T, record: { id: 'v1', op_uuid: 'hors-ligne', conducteur_nom: 'Ici' }, base_version: 3 });
    serveur.horsLigne = false;
    serveur.tables[T]![0] = { id: 'v1', conducteur_nom: 'Ailleurs', version_enregistrement: 4 };
    await client.synchroniser();
    expect(lireFile(local)).toEqual([]);
    expect(conflitsEnAttente().map((c) => [c.id, c.source, c.distant.conducteur_nom])).toEqual([['v1', 'wifi', 'Ailleurs']]);
  });
});
