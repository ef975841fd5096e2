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
  instantaneDeDemarrage,
  lireEtatServeurWifi,
  republierEnEntier,
  reprendreEquipe,
  tirageEquipeActif,
  tirerEtAppliquer,
  type BilanTirage,
  type MutationTiree,
} from './equipe';
import type { PontHote } from './pont';

// A store failure that tests can switch on for one table.
// A store failure that tests can switch on for one table, or for writes of some `meta` keys.
const panne = vi.hoisted(() => ({ table: '', meta: [] as string[] }));
vi.mock('../store', async (original) => {
  const reel = await original<typeof import('../store')>();
  return {
    ...reel,
    enregistrerFiche: vi.fn((...a: Parameters<typeof reel.enregistrerFiche>) =>
      a[0] === panne.table ? Promise.reject(new Error('disque plein')) : reel.enregistrerFiche(...a),
    ),
    ecrireMeta: vi.fn((...a: Parameters<typeof reel.ecrireMeta>) =>
      panne.meta.includes(a[0]) ? Promise.reject(new Error('quota dépassé')) : reel.ecrireMeta(...a),
    ),
  };
});

const [vehicules, conducteurs] = [MODULES[0]!.table, MODULES[1]!.table];

/**
 * Stands for the host's team server: a queue of changes that a pull hands over and keeps until
 * they are acknowledged, and the snapshots received (whole or partial).
 */
class ServeurFactice implements PontHote {
  file: MutationTiree[] = [];
  comptes: unknown[] | null = null;
  invitations: unknown[] | null = null;
  instantanes: unknown[] = [];
  partiels: Record<string, unknown>[] = [];
  acquittes: string[] = [];
  appels: string[] = [];
  revision = 10;
  echecTirage = false;
  echecAcquittement = false;
  echecPartiel = false;
  attenteTirage: Promise<void> = Promise.resolve();

  async invoke(commande: string, args: Record<string, unknown> = {}): Promise<unknown> {
    this.appels.push(commande);
    switch (commande) {
      case 'tirer_mutations_wifi': {
        await this.attenteTirage;
        if (this.echecTirage) throw new Error('serveur injoignable');
        const r = { mutations: this.file, comptes_maj: this.comptes, invitations_maj: this.invitations, sessions: [], revision: this.revision };
        this.comptes = null;
        this.invitations = null;
        return JSON.stringify(r);
      }
      case 'acquitter_mutations_wifi': {
        if (this.echecAcquittement) throw new Error('hôte occupé');
        const ids = JSON.parse(String(args.opUuidsJson)) as string[];
        this.acquittes.push(...ids);
        this.file = this.file.filter((m) => !ids.includes(m.op_uuid));
        return JSON.stringify({ ok: true, acquittees: ids.length, en_attente: this.file.length, revision: this.revision });
      }
      case 'maj_snapshot_partiel_wifi':
        if (this.echecPartiel) throw new Error('Snapshot JSON invalide : x');
        this.partiels.push(JSON.parse(String(args.snapshotJson)));
        return JSON.stringify({ ok: true, revision: ++this.revision });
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
  panne.meta = [];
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
    expect(Object.keys(s.champs)).toEqual(MODULES.map((m) => m.table));
    expect(s.champs[vehicules]).toEqual(MODULES[0]!.champs.map((c) => c.cle));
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
    // Stored, then acknowledged, then published.
    expect(serveur.appels).toEqual(['tirer_mutations_wifi', 'acquitter_mutations_wifi', 'maj_snapshot_wifi']);
    expect(serveur.acquittes).toEqual(['op-1', 'op-2', 'op-3']);
    expect(serveur.file).toEqual([]);
    expect(serveur.dernierInstantane().tables[vehicules]!.map((r) => r.id).sort()).toEqual(['v1', 'v2']);
    expect(await store.lireMeta(CLE_LOT_EN_ATTENTE)).toBeNull();
  });

  it('acknowledges only what was stored: a change that failed stays on the server and is applied once when pulled again', async () => {
    serveur.file = [
      { op_uuid: 'a', type: 'upsert', table: conducteurs, record: { id: 'd1' }, utilisateur: 'kofi' },
      { op_uuid: 'b', type: 'upsert', table: vehicules, record: { id: 'v1', immatriculation: 'BZ-1' }, utilisateur: 'kofi' },
    ];
    // The owner's storage fails, the waiting batch included: 'b' exists only in this page.
    panne.table = vehicules;
    panne.meta = [CLE_LOT_EN_ATTENTE];
    const echec = await tirerEtAppliquer();
    expect(echec).toMatchObject({ appliquees: 1, enAttente: 1 });
    expect(echec?.attente).toMatchObject({ enMemoireSeulement: true });
    expect(serveur.acquittes).toEqual(['a']);
    expect(serveur.file.map((m) => m.op_uuid)).toEqual(['b']);

    // Storage is back: the server gives 'b' again; it is stored once, then acknowledged.
    panne.table = '';
    panne.meta = [];
    serveur.file.push({ op_uuid: 'c', type: 'delete', table: conducteurs, id: 'd1', utilisateur: 'kofi' });
    expect(await tirerEtAppliquer()).toMatchObject({ appliquees: 2, enAttente: 0 });
    expect(serveur.acquittes).toEqual(['a', 'b', 'c']);
    expect(serveur.file).toEqual([]);
    expect(await store.lireEnregistrement(vehicules, 'v1')).toMatchObject({ immatriculation: 'BZ-1', version_enregistrement: 1 });
    expect(await store.lireEnregistrement(conducteurs, 'd1')).toBeUndefined();
    const journal = (await store.lireJournalRecent(20)).map((e) => `${e.action} ${e.cible}`);
    expect(journal.filter((e) => e === `CREATION ${vehicules}:v1`)).toHaveLength(1);
    expect(await store.lireMeta(CLE_LOT_EN_ATTENTE)).toBeNull();
  });

  it('recognises a change given again after a lost acknowledgement, and acknowledges it without storing it twice', async () => {
    serveur.file = [
      { op_uuid: 'a', type: 'upsert', table: vehicules, record: { id: 'v1', immatriculation: 'AA-1' }, utilisateur: 'kofi' },
      { op_uuid: 'd', type: 'delete', table: conducteurs, id: 'x1', utilisateur: 'gina' },
    ];
    serveur.echecAcquittement = true;
    const bilan = await tirerEtAppliquer();
    expect(bilan).toMatchObject({ appliquees: 2, enAttente: 0 });
    expect(bilan?.erreur).toBe("Confirmation des modifications d'équipe au serveur impossible : hôte occupé");
    expect(serveur.appels).toContain('maj_snapshot_wifi'); // published all the same
    expect((await store.lireMeta(CLE_LOT_EN_ATTENTE)) as { recues: string[] }).toMatchObject({ recues: ['a', 'd'] });
    // Meanwhile the owner edits the record: the old change, given again, must not overwrite it.
    const stockee = (await store.lireEnregistrement(vehicules, 'v1')) as { version_enregistrement: number };
    await store.enregistrerFiche(vehicules, { id: 'v1', immatriculation: 'AA-2' }, 'patron', false, { versionAttendue: stockee.version_enregistrement });

    serveur.echecAcquittement = false;
    expect(await tirerEtAppliquer()).toMatchObject({ appliquees: 0, enAttente: 0 });
    expect(serveur.acquittes).toEqual(['a', 'd']);
    expect(serveur.file).toEqual([]);
    expect(await store.lireEnregistrement(vehicules, 'v1')).toMatchObject({ immatriculation: 'AA-2', version_enregistrement: 2 });
    const journal = (await store.lireJournalRecent(20)).map((e) => e.action);
    expect(journal.filter((a) => a === 'SUPPRESSION_GROUPEE')).toHaveLength(1);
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

  it("stores only the module's own fields with plain values, and sets every piece of metadata itself", async () => {
    const exemple = await store.enregistrerFiche(vehicules, { id: 'ex1', immatriculation: 'EX-1', est_exemple: true }, 'systeme');
    expect(exemple.est_exemple).toBe(true);
    const envoye = {
      id: 'v1',
      immatriculation: { toString: 'x' },
      marque_modele: 'Toyota Hiace',
      conducteur_nom: null,
      est_exemple: true,
      est_formation: true,
      op_uuid: 'op-autre',
      version_enregistrement: 99,
      cree_le: '2001-01-01T00:00:00.000Z',
      modifie_le: '2001-01-01T00:00:00.000Z',
      cree_par: 'patron',
      cle_inconnue: 'x',
      __proto__: { pollue: true },
    };
    serveur.file = [
      { op_uuid: 'op-1', type: 'upsert', table: vehicules, record: envoye, utilisateur: 'kofi' },
      // An example edited by a collaborator stays an example; a flag sent as false changes nothing.
      { op_uuid: 'op-2', type: 'upsert', table: vehicules, record: { id: 'ex1', immatriculation: 'EX-2', est_exemple: false } },
    ];
    expect(await tirerEtAppliquer()).toMatchObject({ appliquees: 2, enAttente: 0 });
    const stockee = (await store.lireEnregistrement(vehicules, 'v1')) as Record<string, unknown>;
    const champs = new Set(MODULES[0]!.champs.map((c) => c.cle));
    expect(Object.keys(stockee).filter((k) => !champs.has(k)).sort()).toEqual(
      ['cree_le', 'est_exemple', 'est_formation', 'id', 'modifie_le', 'op_uuid', 'version_enregistrement'].sort(),
    );
    expect(stockee).toMatchObject({ marque_modele: 'Toyota Hiace', conducteur_nom: null, est_exemple: false, est_formation: false, op_uuid: 'op-1', version_enregistrement: 1 });
    expect(stockee.immatriculation).toBeUndefined();
    expect(stockee.cree_le).not.toBe(envoye.cree_le);
    expect(stockee.modifie_le).not.toBe(envoye.modifie_le);
    expect(Object.getPrototypeOf(stockee)).toBe(Object.prototype);
    expect(await store.lireEnregistrement(vehicules, 'ex1')).toMatchObject({ immatriculation: 'EX-2', est_exemple: true, version_enregistrement: 2 });
  });

  it('accepts only module tables, and changes with valid ids', async () => {
    const comptesAvant = await store.lireTable('comptes');
    const etrangeres = ['comptes', 'meta', 'journal', 'parametres', '__proto__', 'constructor', 'toString', 'hasOwnProperty'];
    serveur.file = [
      ...etrangeres.map((table, i) => ({ op_uuid: `t${i}`, type: 'upsert', table, record: { id: 'cle', role: 'proprietaire', valeur: 1 } })),
      ...etrangeres.map((table, i) => ({ op_uuid: `d${i}`, type: 'delete', table, id: 'cle' })),
      { op_uuid: 'sans-id', type: 'upsert', table: vehicules, record: { immatriculation: 'SANS-ID' } },
      { op_uuid: 'id-objet', type: 'upsert', table: vehicules, record: { id: { a: 1 }, immatriculation: 'ID-OBJET' } },
      { op_uuid: 'id-long', type: 'upsert', table: vehicules, record: { id: 'x'.repeat(500), immatriculation: 'ID-LONG' } },
      { op_uuid: { a: 1 }, type: 'upsert', table: vehicules, record: { id: 'op-objet' } } as unknown as MutationTiree,
      { op_uuid: 'ok', type: 'upsert', table: vehicules, record: { id: 'v-ok', immatriculation: 'OK-1' } },
    ];
    expect(await tirerEtAppliquer()).toMatchObject({ appliquees: 1, enAttente: 0 });
    // Changes that can never be stored are dropped and leave the server too (all but the one
    // whose operation id is not text, which cannot be named).
    expect(serveur.file.map((m) => m.op_uuid)).toEqual([{ a: 1 }]);
    expect((await store.lireTable<{ id: string }>(vehicules)).map((f) => f.id)).toEqual(['v-ok']);
    expect(await store.lireTable('comptes')).toEqual(comptesAvant);
    expect(await store.lireMeta('cle')).toBeUndefined();
    expect(({} as Record<string, unknown>).role).toBeUndefined();
  });

  it('never drops a change that cannot be set aside: it stays first in the batch, and the owner is told', async () => {
    serveur.file = [
      { op_uuid: '__proto__', type: 'upsert', table: vehicules, record: { id: 'v9', immatriculation: 'BZ-9' }, utilisateur: 'ama' },
      { op_uuid: 'w', type: 'upsert', table: conducteurs, record: { id: 'ok' } },
    ];
    panne.table = vehicules;
    panne.meta = [CLE_MUTATIONS_ECARTEES];
    let bilan: BilanTirage | null = null;
    for (let i = 0; i < ECHECS_AVANT_MISE_A_L_ECART + 3; i++) bilan = await tirerEtAppliquer();
    expect(bilan).toMatchObject({ appliquees: 0, enAttente: 2 });
    expect(bilan?.erreur).toBe("Modification d'équipe ni enregistrée ni mise de côté : quota dépassé");
    expect(bilan?.attente).toEqual({
      enAttente: 2,
      ecartees: 0,
      enMemoireSeulement: false,
      raison: "Modification d'équipe ni enregistrée ni mise de côté : quota dépassé",
      apercu: [`${MODULES[0]!.nom} — BZ-9 (ama)`, `${MODULES[1]!.nom} — ok (collab_wifi)`],
    });
    const garde = (await store.lireMeta(CLE_LOT_EN_ATTENTE)) as { mutations: MutationTiree[] };
    expect(garde.mutations.map((m) => m.op_uuid)).toEqual(['__proto__', 'w']);
    expect(serveur.file.map((m) => m.op_uuid)).toEqual(['__proto__', 'w']); // still on the server

    // The set-aside list works again: the change goes there, the next one is stored.
    panne.meta = [];
    bilan = await tirerEtAppliquer();
    expect(serveur.acquittes).toEqual(['__proto__', 'w']);
    expect(bilan).toMatchObject({ appliquees: 1, enAttente: 0 });
    expect(await store.lireMeta(CLE_MUTATIONS_ECARTEES)).toMatchObject([{ op_uuid: '__proto__', record: { id: 'v9' } }]);
    expect(bilan?.attente).toMatchObject({ enAttente: 0, ecartees: 1, enMemoireSeulement: false });
    expect(bilan?.attente?.raison).toContain('gardées de côté');
  });

  it('pulls nothing more while the waiting batch cannot be written, so later changes stay on the server', async () => {
    panne.meta = [CLE_LOT_EN_ATTENTE];
    panne.table = vehicules;
    serveur.file = [{ op_uuid: 'a', type: 'upsert', table: vehicules, record: { id: 'v1' }, utilisateur: 'kofi' }];
    let bilan = await tirerEtAppliquer();
    expect(bilan?.attente).toMatchObject({ enAttente: 1, enMemoireSeulement: true });

    serveur.file = [{ op_uuid: 'b', type: 'upsert', table: conducteurs, record: { id: 'd1' }, utilisateur: 'kofi' }];
    bilan = await tirerEtAppliquer();
    expect(serveur.appels.filter((c) => c === 'tirer_mutations_wifi')).toHaveLength(1);
    expect(serveur.file.map((m) => m.op_uuid)).toEqual(['b']);
    expect(bilan?.attente).toMatchObject({ enAttente: 1, enMemoireSeulement: true });

    // Storage is back: the batch is written, pulling resumes, everything is stored in order.
    panne.meta = [];
    panne.table = '';
    bilan = await tirerEtAppliquer();
    expect(bilan).toMatchObject({ appliquees: 2, enAttente: 0 });
    expect(bilan?.attente).toBeUndefined();
    expect(await store.lireEnregistrement(vehicules, 'v1')).toBeDefined();
    expect(await store.lireEnregistrement(conducteurs, 'd1')).toBeDefined();
  });

  it('does nothing outside the desktop host', async () => {
    delete window.__TALMEK_HOTE__;
    expect(await tirerEtAppliquer()).toBeNull();
  });
});

describe('publication of the snapshot', () => {
  const publications = () => serveur.appels.filter((c) => c.startsWith('maj_snapshot'));

  it('sends the whole snapshot first, then only what changed, and nothing when nothing did', async () => {
    await store.enregistrerFiche(vehicules, { id: 'v0', immatriculation: 'AB-0' }, 'patron');
    await tirerEtAppliquer();
    expect(publications()).toEqual(['maj_snapshot_wifi']);

    // Nothing changed: no call, so the revision (and collaborators' validators) stay.
    const revision = serveur.revision;
    expect(await tirerEtAppliquer()).toMatchObject({ revision });
    expect(publications()).toEqual(['maj_snapshot_wifi']);

    // A collaborator's change in one table: that table alone.
    serveur.file = [{ op_uuid: 'op-1', type: 'upsert', table: vehicules, record: { id: 'v1', immatriculation: 'BZ-1' }, utilisateur: 'kofi' }];
    expect(await tirerEtAppliquer()).toMatchObject({ appliquees: 1, revision: revision + 1 });
    expect(publications()).toEqual(['maj_snapshot_wifi', 'maj_snapshot_partiel_wifi']);
    expect(Object.keys(serveur.partiels[0]!)).toEqual(['tables']);
    const tables = serveur.partiels[0]!.tables as Record<string, { id: string }[]>;
    expect(Object.keys(tables)).toEqual([vehicules]);
    expect(tables[vehicules]!.map((r) => r.id)).toEqual(['v0', 'v1']);

    // A deletion here: its table and the deletion markers; a training record is never sent.
    const d = await store.enregistrerFiche(conducteurs, { nom: 'Ancien' }, 'patron');
    await tirerEtAppliquer();
    await store.supprimerFiches(conducteurs, [d.id], 'patron');
    await store.enregistrerFiche(MODULES[2]!.table, { id: 'f1' }, 'patron', true);
    await tirerEtAppliquer();
    const dernier = serveur.partiels.at(-1)!;
    expect(Object.keys(dernier).sort()).toEqual(['tables', 'tombstones']);
    expect(dernier.tables).toEqual({ [conducteurs]: [], [MODULES[2]!.table]: [] });
    expect(dernier.tombstones).toMatchObject([{ table: conducteurs, id: d.id }]);

    // An account: that key alone.
    await store.ecrireEnregistrements('comptes', [compte('awa')]);
    await tirerEtAppliquer();
    expect(serveur.partiels.at(-1)).toEqual({ comptes: [compte('awa')] });
    expect(serveur.instantanes).toHaveLength(1);
  });

  it('after a start with the whole snapshot, sends only what changed since', async () => {
    const depart = await instantaneDeDemarrage();
    expect(depart.texte).toBe(await construireInstantane());
    depart.publie();
    await tirerEtAppliquer();
    expect(publications()).toEqual([]);
    await store.enregistrerFiche(vehicules, { id: 'v1' }, 'patron');
    await tirerEtAppliquer();
    expect(publications()).toEqual(['maj_snapshot_partiel_wifi']);
    expect(Object.keys(serveur.partiels[0]!.tables as object)).toEqual([vehicules]);
  });

  it('falls back to the whole snapshot when the partial call fails, after a failed publication, and after a wholesale change', async () => {
    await tirerEtAppliquer();
    const changer = async (n: number) => {
      await store.enregistrerFiche(vehicules, { id: `v${n}` }, 'patron');
      await tirerEtAppliquer();
    };
    serveur.echecPartiel = true;
    await changer(1);
    expect(publications()).toEqual(['maj_snapshot_wifi', 'maj_snapshot_partiel_wifi', 'maj_snapshot_wifi']);
    expect(serveur.dernierInstantane().tables[vehicules]!.map((r) => r.id)).toEqual(['v1']);
    serveur.echecPartiel = false;
    await changer(2);
    expect(publications().at(-1)).toBe('maj_snapshot_partiel_wifi');

    // A publication that failed leaves the server's copy unknown: the next one is whole.
    const invoke = serveur.invoke.bind(serveur);
    serveur.invoke = async (c, a) => {
      if (c.startsWith('maj_snapshot')) throw new Error('hôte occupé');
      return invoke(c, a);
    };
    await store.enregistrerFiche(vehicules, { id: 'v3' }, 'patron');
    expect((await tirerEtAppliquer())?.erreur).toBe("Publication de l'instantané impossible : hôte occupé");
    serveur.invoke = invoke;
    await tirerEtAppliquer();
    expect(publications().at(-1)).toBe('maj_snapshot_wifi');
    expect(serveur.dernierInstantane().tables[vehicules]!.map((r) => r.id)).toEqual(['v1', 'v2', 'v3']);

    // Restore, import or examples: the whole snapshot again, even with nothing else changed.
    republierEnEntier();
    await tirerEtAppliquer();
    expect(publications().at(-1)).toBe('maj_snapshot_wifi');
    expect(serveur.instantanes).toHaveLength(4); // first, fallback, after the failure, wholesale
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
