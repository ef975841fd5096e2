import { beforeEach, describe, expect, it, vi } from 'vitest';
import { magasinEssai } from '../../store/magasin.fixtures';
import { enregistrerFiche, lireEnregistrement, lireJournalRecent, lireTable } from '../../store';
import { conflitsEnAttente, resoudrePremierConflit, viderConflits } from '../../sync/conflits';
import {
  MESSAGE_CONFLIT,
  MESSAGE_HORS_LIGNE,
  MESSAGE_REFUS,
  MESSAGE_REFUS_SUPPRESSION,
  ecrireFiche,
  supprimerFichesVia,
  type Mutation,
  type ResultatMutation,
} from './ecriture';

const UUID = /^[0-9a-f-]{36}$/;

describe('write path on the main device', () => {
  beforeEach(async () => {
    await magasinEssai();
  });

  it('saves through the store, journals, and keeps training records apart', async () => {
    const r = await ecrireFiche({ utilisateur: 'u1', modeFormation: false }, 'vehicules', { immatriculation: 'A' });
    expect(r.ok).toBe(true);
    expect(r.record).toMatchObject({ immatriculation: 'A', version_enregistrement: 1, est_formation: false });
    const f = await ecrireFiche({ utilisateur: 'u1', modeFormation: true }, 'vehicules', { immatriculation: 'F' });
    expect(f.record?.est_formation).toBe(true);
    expect((await lireJournalRecent()).map((e) => e.action)).toEqual(['CREATION']);
  });

  it('opens a conflict instead of overwriting a record that moved since its form was opened', async () => {
    viderConflits();
    const ctx = { utilisateur: 'chef', modeFormation: false };
    const v1 = (await ecrireFiche(ctx, 'vehicules', { immatriculation: 'A', prix: 100 })).record!;
    // Form opened at version 1; a collaborator's change is pulled meanwhile (version 2).
    const tiree = await enregistrerFiche('vehicules', { id: v1.id, prix: 250 }, 'awa');
    const journal = await lireTable('journal');
    const r = await ecrireFiche(ctx, 'vehicules', { id: v1.id, immatriculation: 'A', prix: 120 }, 1);
    expect(r).toEqual({ ok: false, conflit: true, message: MESSAGE_CONFLIT });
    expect(await lireEnregistrement('vehicules', String(v1.id))).toEqual(tiree);
    expect(await lireTable('journal')).toEqual(journal);
    expect(conflitsEnAttente()).toEqual([
      { table: 'vehicules', id: v1.id, source: 'saisie', distant: tiree, local: { ...tiree, immatriculation: 'A', prix: 120, version_enregistrement: 1 } },
    ]);
    // Keeping the form's values writes them above both versions.
    await resoudrePremierConflit('local', { utilisateur: 'chef', collaborateur: false });
    expect(await lireEnregistrement('vehicules', String(v1.id))).toMatchObject({ prix: 120, version_enregistrement: 3 });
    // Saved at the version it was opened at, or as a new record, nothing is in the way.
    expect((await ecrireFiche(ctx, 'vehicules', { id: v1.id, prix: 130 }, 3)).record).toMatchObject({ prix: 130, version_enregistrement: 4 });
    expect((await ecrireFiche(ctx, 'vehicules', { immatriculation: 'B' }, null)).ok).toBe(true);
    expect(conflitsEnAttente()).toEqual([]);
  });

  it('reports a store failure instead of throwing', async () => {
    const r = await ecrireFiche({ utilisateur: 'u1', modeFormation: false }, 'inconnue', { a: 1 });
    expect(r.ok).toBe(false);
    expect(r.message).toBeTruthy();
  });

  it('deletes all ids at once with one grouped journal entry', async () => {
    const ctx = { utilisateur: 'u1', modeFormation: false };
    const ids = [];
    for (const i of ['A', 'B']) ids.push(String((await ecrireFiche(ctx, 'vehicules', { immatriculation: i })).record!.id));
    expect(await supprimerFichesVia(ctx, 'vehicules', ids)).toEqual({ ok: true, compte: 2 });
    expect(await lireTable('vehicules')).toEqual([]);
    expect((await lireJournalRecent())[0]!.action).toBe('SUPPRESSION_GROUPEE');
  });
});

describe('write path on a collaborator device', () => {
  function collaborateur(reponse: (m: Mutation) => ResultatMutation | Promise<ResultatMutation>) {
    const envoyees: Mutation[] = [];
    const onMutationExterne = vi.fn(async (m: Mutation) => {
      envoyees.push(m);
      return reponse(m);
    });
    return { ctx: { utilisateur: 'c1', modeFormation: false, onMutationExterne }, envoyees };
  }

  it('completes the record and sends an upsert with the base version', async () => {
    const { ctx, envoyees } = collaborateur(() => ({ ok: true, message: 'Reçu.' }));
    const r = await ecrireFiche(ctx, 't', { id: 'x1', cree_le: '2020-01-01T00:00:00.000Z', a: 1 }, 3);
    const m = envoyees[0]!;
    expect([m.type, m.table, m.base_version]).toEqual(['upsert', 't', 3]);
    expect(m.record).toMatchObject({ id: 'x1', a: 1, version_enregistrement: 4, cree_le: '2020-01-01T00:00:00.000Z', est_formation: false });
    expect(String(m.record!.op_uuid)).toMatch(UUID);
    expect(String(m.record!.modifie_le)).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(r).toEqual({ ok: true, record: m.record, message: 'Reçu.' });
    const nouveau = await ecrireFiche(ctx, 't', { a: 2 });
    expect(String(nouveau.record!.id)).toMatch(UUID);
    expect(envoyees[1]!.record!.version_enregistrement).toBe(1);
    expect(envoyees[1]!.base_version).toBeNull();
  });

  it.each([
    ['accepted with the stored record', { ok: true, record: { id: 'srv' } }, { ok: true, record: { id: 'srv' } }],
    ['queued offline', { ok: true, horsLigne: true }, { ok: true, horsLigne: true, message: MESSAGE_HORS_LIGNE }],
    ['in conflict', { ok: false, conflit: true }, { ok: false, conflit: true, message: MESSAGE_CONFLIT }],
    ['in conflict with its own text', { ok: false, conflit: true, message: 'HTTP 409' }, { ok: false, conflit: true, message: 'HTTP 409' }],
    ['refused', { ok: false }, { ok: false, message: MESSAGE_REFUS }],
    ['refused with a reason', { ok: false, message: 'Action refusée pour votre rôle.' }, { ok: false, message: 'Action refusée pour votre rôle.' }],
  ] as [string, ResultatMutation, object][])('reports a mutation %s', async (_n, reponse, attendu) => {
    const { ctx } = collaborateur(() => reponse);
    expect(await ecrireFiche(ctx, 't', { id: 'x' }, 1)).toMatchObject(attendu);
  });

  it('writes training records locally even on a collaborator device', async () => {
    await magasinEssai();
    const { ctx, envoyees } = collaborateur(() => ({ ok: true }));
    const r = await ecrireFiche({ ...ctx, modeFormation: true }, 'vehicules', { immatriculation: 'F' });
    expect([r.ok, r.record?.est_formation, envoyees.length]).toEqual([true, true, 0]);
  });

  it('sends one delete per id and stops at the first refusal', async () => {
    const { ctx, envoyees } = collaborateur((m) =>
      m.id === 'b' ? { ok: true, horsLigne: true } : m.id === 'c' ? { ok: false } : { ok: true },
    );
    expect(await supprimerFichesVia(ctx, 't', ['a', 'b', 'c', 'd'])).toEqual({
      ok: false,
      compte: 2,
      message: MESSAGE_REFUS_SUPPRESSION,
    });
    expect(envoyees.map((m) => [m.type, m.id])).toEqual([
      ['delete', 'a'],
      ['delete', 'b'],
      ['delete', 'c'],
    ]);
  });
});
