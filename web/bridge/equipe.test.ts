import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MODULES } from '../modules';
import { magasinEssai } from '../store/magasin.fixtures';
import * as store from '../store';
import {
  CLE_INVITATIONS,
  CLE_LOT_EN_ATTENTE,
  CLE_MUTATIONS_ECARTEES,
  ECHECS_AVANT_MISE_A_L_ECART,
  EVT_TIRAGE,
  STATUT_ARRETE,
  arreterTirageEquipe,
  construireInstantane,
  demarrerTirageEquipe,
  lireEtatServeurWifi,
  reprendreEquipe,
  tirageEquipeActif,
  tirerEtAppliquer,
  type BilanTirage,
  type MutationTiree,
} from './equipe';
import type { PontHote } from './pont';

// A store failure that tests can switch on for one table.
const panne = vi.hoisted(() => ({ table: '' }));
vi.mock('../store', async (original) => {
  const reel = await original<typeof import('../store')>();
  return {
    ...reel,
    enregistrerFiche: vi.fn((...a: Parameters<typeof reel.enregistrerFiche>) =>
      a[0] === panne.table ? Promise.reject(new Error('disque plein')) : reel.enregistrerFiche(...a),
    ),
  };
});

const [vehicules, conducteurs] = [MODULES[0]!.table, MODULES[1]!.table];

/** Stands for the host's team server: a queue of pulled changes and the snapshots received. */
class ServeurFactice implements PontHote {
  file: MutationTiree[] = [];
  comptes: unknown[] | null = null;
  invitations: unknown[] | null = null;
  instantanes: unknown[] = [];
  appels: string[] = [];
  revision = 10;
  echecTirage = false;
  attenteTirage: Promise<void> = Promise.resolve();

  async invoke(commande: string, args: Record<string, unknown> = {}): Promise<unknown> {
    this.appels.push(commande);
    switch (commande) {
      case 'tirer_mutations_wifi': {
        await this.attenteTirage;
        if (this.echecTirage) throw new Error('serveur injoignable');
        const r = { mutations: this.file, comptes_maj: this.comptes, invitations_maj: this.invitations, sessions: [], revision: this.revision };
        this.file = [];
        this.comptes = null;
        this.invitations = null;
        return JSON.stringify(r);
      }
      case 'maj_snapshot_wifi':
        this.instantanes.push(JSON.parse(String(args.snapshotJson)));
        return JSON.stringify({ ok: true, revision: ++this.revision });
      case 'etat_serveur_wifi':
        return JSON.stringify({ actif: true, ip: '192.168.1.20', port: 47821, url_base: 'http://192.168.1.20:47821', sessions: [], revision: 4 });
      default:
        throw new Error(`commande inconnue : ${commande}`);
    }
  }
  dernierInstantane(): { tables: Record<string, { id: string }[]>; comptes: unknown[]; tombstones: unknown[] } {
    return this.instantanes.at(-1) as never;
  }
}

let serveur: ServeurFactice;

beforeEach(async () => {
  await magasinEssai({ modules: MODULES });
  serveur = new ServeurFactice();
  window.__TALMEK_HOTE__ = serveur;
  panne.table = '';
});
afterEach(() => {
  arreterTirageEquipe();
  delete window.__TALMEK_HOTE__;
  vi.useRealTimers();
});

const compte = (id: string, extra: Record<string, unknown> = {}) => ({
  id,
  identifiant: id,
  nom_complet: `Nom ${id}`,
  role: 'gestionnaire',
  actif: true,
  sel_hex: 'ab',
  pin_hash_hex: 'p0',
  mot_de_passe_hash_hex: 'm0',
  premier_acces: true,
  ...extra,
});

describe('construireInstantane', () => {
  it('carries accounts, invitations with their expiry in ms, module tables without training records, tombstones', async () => {
    await store.ecrireEnregistrements('comptes', [compte('kofi')]);
    await store.ecrireMeta(CLE_INVITATIONS, [
      { code: '123456', statut: 'active', expire_le: '2026-03-01T10:15:00.000Z', identifiant: 'kofi' },
      { code: '654321', statut: 'active', expire_le_ms: 42 },
    ]);
    const reelle = await store.enregistrerFiche(vehicules, { immatriculation: 'AB-1' }, 'patron');
    await store.enregistrerFiche(vehicules, { immatriculation: 'FORMATION' }, 'patron', true);
    await store.enregistrerFiche(conducteurs, { id: 'c1' }, 'patron');
    await store.supprimerFiches(conducteurs, ['c1'], 'patron');

    const s = JSON.parse(await construireInstantane());
    expect(s.app_nom).toBe('TALMEK Flotix');
    expect(s.app_version).toBe('2.1.0');
    expect(s.identifiant_paquet).toBe('com.talmek.flotix');
    expect(s.structure.nomOrganisme).toBe('Mon Entreprise');
    expect(s.comptes).toEqual([compte('kofi')]);
    expect(s.invitations.map((i: { expire_le_ms: number }) => i.expire_le_ms)).toEqual([Date.parse('2026-03-01T10:15:00.000Z'), 42]);
    expect(Object.keys(s.tables)).toEqual(MODULES.map((m) => m.table));
    expect(s.tables[vehicules].map((r: { id: string }) => r.id)).toEqual([reelle.id]);
    expect(s.tombstones).toMatchObject([{ table: conducteurs, id: 'c1', deleted_by: 'patron' }]);
  });

  it('takes the stored identity over its defaults', async () => {
    await store.ecrireStructure({ nomOrganisme: 'Taxis du Fleuve' });
    const s = JSON.parse(await construireInstantane());
    expect(s.structure.nomOrganisme).toBe('Taxis du Fleuve');
    expect(s.structure.villeSignature).toBe('Brazzaville');
  });
});

describe('tirerEtAppliquer', () => {
  it("stores upserts and deletes under the collaborator's identifier, then publishes", async () => {
    const existante = await store.enregistrerFiche(conducteurs, { nom: 'Ancien' }, 'patron');
    serveur.file = [
      { op_uuid: 'op-1', type: 'upsert', table: vehicules, record: { id: 'v1', op_uuid: 'op-1', immatriculation: 'BZ-77' }, utilisateur: 'kofi' },
      { op_uuid: 'op-2', type: 'delete', table: conducteurs, id: existante.id, utilisateur: 'kofi' },
      { op_uuid: 'op-3', type: 'upsert', table: vehicules, record: { id: 'v2' } },
    ];
    const rafraichirCompteurs = vi.fn();
    const evenements: BilanTirage[] = [];
    window.addEventListener(EVT_TIRAGE, (e) => evenements.push((e as CustomEvent<BilanTirage>).detail));
    demarrerTirageEquipe({ rafraichirCompteurs });
    arreterTirageEquipe(); // options kept, loop not needed here

    const bilan = await tirerEtAppliquer();
    expect(bilan).toMatchObject({ appliquees: 3, enAttente: 0, revision: 11 });
    expect(bilan?.erreur).toBeUndefined();
    expect(rafraichirCompteurs).toHaveBeenCalledOnce();
    expect(evenements).toEqual([bilan]);

    expect(await store.lireEnregistrement(vehicules, 'v1')).toMatchObject({ immatriculation: 'BZ-77', version_enregistrement: 1 });
    expect(await store.lireEnregistrement(conducteurs, existante.id)).toBeUndefined();
    const journal = (await store.lireJournalRecent(10)).map((e) => [e.utilisateur, e.action, e.cible]);
    expect(journal).toEqual(
      expect.arrayContaining([
        ['kofi', 'CREATION', `${vehicules}:v1`],
        ['kofi', 'SUPPRESSION_GROUPEE', conducteurs],
        ['collab_wifi', 'CREATION', `${vehicules}:v2`],
      ]),
    );
    expect(serveur.appels).toEqual(['tirer_mutations_wifi', 'maj_snapshot_wifi']);
    expect(serveur.dernierInstantane().tables[vehicules]!.map((r) => r.id).sort()).toEqual(['v1', 'v2']);
    expect(await store.lireMeta(CLE_LOT_EN_ATTENTE)).toBeNull();
  });

  it('never overlaps itself', async () => {
    let liberer!: () => void;
    serveur.attenteTirage = new Promise((r) => (liberer = r));
    const premier = tirerEtAppliquer();
    expect(await tirerEtAppliquer()).toBeNull();
    liberer();
    expect(await premier).not.toBeNull();
    expect(serveur.appels.filter((c) => c === 'tirer_mutations_wifi')).toHaveLength(1);
    expect(await tirerEtAppliquer()).not.toBeNull(); // free again afterwards
  });

  it('keeps a batch that fails to be stored and retries it at the next cycle', async () => {
    serveur.file = [
      { op_uuid: 'a', type: 'upsert', table: conducteurs, record: { id: 'd1' }, utilisateur: 'kofi' },
      { op_uuid: 'b', type: 'upsert', table: vehicules, record: { id: 'v1' }, utilisateur: 'kofi' },
      { op_uuid: 'c', type: 'upsert', table: conducteurs, record: { id: 'd2' }, utilisateur: 'kofi' },
    ];
    panne.table = vehicules;
    const echec = await tirerEtAppliquer();
    expect(echec).toMatchObject({ appliquees: 1, enAttente: 2 });
    expect(echec?.erreur).toContain('disque plein');
    expect(serveur.appels).not.toContain('maj_snapshot_wifi');
    const garde = (await store.lireMeta(CLE_LOT_EN_ATTENTE)) as { mutations: MutationTiree[] };
    expect(garde.mutations.map((m) => m.op_uuid)).toEqual(['b', 'c']);

    panne.table = '';
    serveur.file = [{ op_uuid: 'd', type: 'delete', table: conducteurs, id: 'd1', utilisateur: 'kofi' }];
    const reprise = await tirerEtAppliquer();
    expect(reprise).toMatchObject({ appliquees: 3, enAttente: 0 });
    expect(await store.lireEnregistrement(vehicules, 'v1')).toBeDefined();
    expect(await store.lireEnregistrement(conducteurs, 'd2')).toBeDefined();
    expect(await store.lireEnregistrement(conducteurs, 'd1')).toBeUndefined(); // older changes first
    expect(await store.lireMeta(CLE_LOT_EN_ATTENTE)).toBeNull();
    expect(serveur.appels.at(-1)).toBe('maj_snapshot_wifi');
  });

  it('sets aside a change that keeps failing, and drops one that can never be stored', async () => {
    serveur.file = [
      { op_uuid: 'x', type: 'upsert', table: 'table_inconnue', record: { id: 'z' } },
      { op_uuid: 'y', type: 'upsert', table: vehicules, record: { id: 'v9' } },
      { op_uuid: 'w', type: 'upsert', table: conducteurs, record: { id: 'ok' } },
    ];
    panne.table = vehicules;
    for (let i = 1; i < ECHECS_AVANT_MISE_A_L_ECART; i++) expect((await tirerEtAppliquer())?.appliquees).toBe(0);
    const dernier = await tirerEtAppliquer();
    expect(dernier).toMatchObject({ appliquees: 1, enAttente: 0 });
    expect(await store.lireEnregistrement(conducteurs, 'ok')).toBeDefined();
    expect(await store.lireMeta(CLE_MUTATIONS_ECARTEES)).toMatchObject([{ op_uuid: 'y' }]);
    expect(await store.lireMeta(CLE_LOT_EN_ATTENTE)).toBeNull();
  });

  it('clears a kept batch made only of changes that can never be stored', async () => {
    serveur.file = [{ op_uuid: 'x', type: 'upsert', table: 'table_inconnue', record: { id: 'z' } }];
    expect(await tirerEtAppliquer()).toMatchObject({ appliquees: 0, enAttente: 0 });
    expect(await store.lireMeta(CLE_LOT_EN_ATTENTE)).toBeNull();
    expect(serveur.appels.at(-1)).toBe('maj_snapshot_wifi');
  });

  it("takes over collaborators' new credentials without undoing a revocation; invitation states by code", async () => {
    await store.ecrireEnregistrements('comptes', [compte('kofi', { actif: false }), compte('awa')]);
    await store.ecrireMeta(CLE_INVITATIONS, [
      { code: '999999', statut: 'active' }, // issued after the server's copy was made
      { code: '111111', statut: 'active' },
    ]);
    serveur.comptes = [compte('kofi', { actif: true, sel_hex: 'cd', pin_hash_hex: 'p1', mot_de_passe_hash_hex: 'm1', premier_acces: false })];
    serveur.invitations = [{ code: '111111', statut: 'consommee' }];
    const rechargerComptes = vi.fn();
    demarrerTirageEquipe({ rechargerComptes });
    arreterTirageEquipe();
    expect(await tirerEtAppliquer()).toMatchObject({ comptesModifies: 1, invitationsModifiees: 1 });
    expect(await store.lireEnregistrement('comptes', 'kofi')).toEqual(
      compte('kofi', { actif: false, sel_hex: 'cd', pin_hash_hex: 'p1', mot_de_passe_hash_hex: 'm1', premier_acces: false }),
    );
    expect(await store.lireEnregistrement('comptes', 'awa')).toEqual(compte('awa'));
    expect(await store.lireMeta(CLE_INVITATIONS)).toEqual([
      { code: '999999', statut: 'active' },
      { code: '111111', statut: 'consommee' },
    ]);
    expect(rechargerComptes).toHaveBeenCalledOnce();
  });

  it('reports a failed pull and publishes nothing', async () => {
    serveur.echecTirage = true;
    const bilan = await tirerEtAppliquer();
    expect(bilan?.erreur).toBe('Tirage des modifications impossible : serveur injoignable');
    expect(serveur.appels).toEqual(['tirer_mutations_wifi']);
  });

  it('does nothing outside the desktop host', async () => {
    delete window.__TALMEK_HOTE__;
    expect(await tirerEtAppliquer()).toBeNull();
  });
});

describe('pull loop and status', () => {
  it('pulls every 2 seconds while started', async () => {
    vi.useFakeTimers();
    demarrerTirageEquipe();
    await vi.advanceTimersByTimeAsync(1999);
    expect(serveur.appels).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    await vi.waitFor(() => expect(serveur.appels).toContain('maj_snapshot_wifi'));
    const apres = serveur.appels.length;
    arreterTirageEquipe();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(serveur.appels.length).toBe(apres);
  });

  it('reads the status at start-up; stopped when there is no host or it fails', async () => {
    expect(await lireEtatServeurWifi()).toMatchObject({ actif: true, port: 47821, revision: 4 });
    expect(await lireEtatServeurWifi(null)).toEqual(STATUT_ARRETE);
    expect(await lireEtatServeurWifi({ invoke: () => Promise.reject(new Error('x')) })).toEqual(STATUT_ARRETE);
  });

  it('resumes the pull loop after a reload only when the server still runs', async () => {
    expect((await reprendreEquipe()).actif).toBe(true);
    expect(tirageEquipeActif()).toBe(true);
    arreterTirageEquipe();
    window.__TALMEK_HOTE__ = { invoke: async () => JSON.stringify({ ...STATUT_ARRETE }) };
    expect(await reprendreEquipe()).toEqual(STATUT_ARRETE);
    expect(tirageEquipeActif()).toBe(false);
  });
});
