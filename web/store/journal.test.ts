import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { executer, magasin, requete } from './base';
import { magasinEssai } from './magasin.fixtures';
import {
  EMPREINTE_INITIALE,
  ajouterJournal,
  empreinte,
  lireJournalRecent,
  verifierJournal,
  type EntreeJournal,
} from './journal';
import { ecrireEnregistrements, lireTable, supprimerEnregistrements } from './tables';
import type { PlageCles } from './requetes';
import { liensDe, lireMaillons, verifierParParties, type LecturePartielle } from './verification-journal';

let horloge = 0;
beforeEach(async () => {
  horloge = Date.parse('2026-03-01T10:00:00.000Z');
  vi.spyOn(Date, 'now').mockImplementation(() => (horloge += 1000));
  await magasinEssai();
});
afterEach(() => {
  vi.restoreAllMocks();
});

/** SHA-256 through WebCrypto, independent of the implementation under test. */
async function sha256Hex(texte: string): Promise<string> {
  const octets = new Uint8Array(await crypto.subtle.digest('SHA-256', new TextEncoder().encode(texte)));
  return Array.from(octets, (b) => b.toString(16).padStart(2, '0')).join('');
}

async function remplir(n: number): Promise<EntreeJournal[]> {
  const liste: EntreeJournal[] = [];
  for (let i = 0; i < n; i++) liste.push(await ajouterJournal(`u${i}`, 'ACTION', `cible${i}`, `d${i}`));
  return liste;
}

async function remplacerEntree(e: EntreeJournal): Promise<void> {
  await ecrireEnregistrements('journal', [e]);
}

describe('ajouterJournal', () => {
  it('chains the first entry on 64 zeros and each next one on the previous', async () => {
    const [a, b] = await remplir(2);
    expect(a!.hash_precedent).toBe(EMPREINTE_INITIALE);
    expect(EMPREINTE_INITIALE).toMatch(/^0{64}$/);
    expect(a!.hash_courant).toBe(
      await sha256Hex(`${'0'.repeat(64)}|${a!.horodatage}|u0|ACTION|cible0|d0`),
    );
    expect(b!.hash_precedent).toBe(a!.hash_courant);
    expect(await lireTable('journal')).toHaveLength(2);
  });

  it('chains details holding "|" without escaping', async () => {
    const e = await ajouterJournal('alice', 'MAJ_PARAMETRES', 'structure', 'Taxi | Moto é');
    expect(e.hash_courant).toBe(await sha256Hex(`${e.hash_precedent}|${e.horodatage}|alice|MAJ_PARAMETRES|structure|Taxi | Moto é`));
  });

  it.each([
    ['clock standing still', [5000, 5000, 5000, 5000]],
    ['clock going back', [5000, 4000, 3000, 5000]],
  ])('gives strictly increasing instants with a %s', async (_cas, instants) => {
    const base = Date.parse('2026-03-01T10:00:00.000Z');
    vi.spyOn(Date, 'now').mockImplementation(() => horloge);
    const entrees: EntreeJournal[] = [];
    for (const t of instants) {
      horloge = base + t;
      entrees.push(await ajouterJournal('u', 'A', 'c', String(t)));
    }
    const ms = entrees.map((e) => Date.parse(e.horodatage) - base);
    expect(ms).toEqual([5000, 5001, 5002, 5003]);
    expect(await verifierJournal()).toEqual({ intact: true, total: 4 });
  });

  it('chains simultaneous appends one after the other', async () => {
    vi.spyOn(Date, 'now').mockReturnValue(Date.parse('2026-03-01T10:00:00.000Z'));
    const entrees = await Promise.all(Array.from({ length: 10 }, (_, i) => ajouterJournal('u', 'A', 'c', String(i))));
    expect(new Set(entrees.map((e) => e.hash_precedent)).size).toBe(10);
    expect(await verifierJournal()).toEqual({ intact: true, total: 10 });
  });

  it('rejects with a French sentence when the database refuses', async () => {
    const m = await magasin();
    m.db.close();
    await expect(ajouterJournal('u', 'A', 'c', 'd')).rejects.toThrow(/^Écriture du journal d'audit impossible : /);
  });
});

describe('verifierJournal', () => {
  it('declares an empty journal intact', async () => {
    expect(await verifierJournal()).toEqual({ intact: true, total: 0 });
  });

  it.each(['hash_precedent', 'horodatage', 'utilisateur', 'action', 'cible', 'details'] as const)(
    'finds a change of %s at its position',
    async (champ) => {
      const entrees = await remplir(5);
      const e = { ...entrees[2]! };
      // The changed instant keeps its place between its neighbours (one second apart).
      e[champ] = champ === 'horodatage' ? new Date(Date.parse(e.horodatage) + 1).toISOString() : `${e[champ]}x`;
      await remplacerEntree(e);
      expect(await verifierJournal()).toEqual({ intact: false, total: 5, anomalieIndex: 2 });
    },
  );

  it('finds an entry whose instant is no longer a text', async () => {
    const entrees = await remplir(4);
    await remplacerEntree({ ...entrees[2]!, horodatage: null as unknown as string });
    expect(await verifierJournal()).toMatchObject({ intact: false, anomalieIndex: 2 });
  });

  it('finds a rewritten current digest', async () => {
    const entrees = await remplir(3);
    await remplacerEntree({ ...entrees[1]!, hash_courant: empreinte({ ...entrees[1]!, details: 'autre' }) });
    expect(await verifierJournal()).toEqual({ intact: false, total: 3, anomalieIndex: 1 });
  });

  it('finds a deleted entry at the place it held', async () => {
    const entrees = await remplir(5);
    await supprimerEnregistrements('journal', [entrees[1]!.id]);
    expect(await verifierJournal()).toEqual({ intact: false, total: 4, anomalieIndex: 1 });
  });

  it('finds an inserted forged entry', async () => {
    const entrees = await remplir(3);
    const avant = entrees[1]!;
    const horodatage = new Date(Date.parse(avant.horodatage) + 500).toISOString();
    const forgee = {
      id: 'forgee',
      hash_precedent: avant.hash_courant,
      horodatage,
      utilisateur: 'intrus',
      action: 'CREATION',
      cible: 't:1',
      details: 'version=1',
    };
    await remplacerEntree({ ...forgee, hash_courant: empreinte(forgee) });
    expect(await verifierJournal()).toEqual({ intact: false, total: 4, anomalieIndex: 3 });
  });

  it('checks old entries with the same instant in their chain order', async () => {
    // Three entries of one instant whose ids sort against the chain order.
    const horodatage = '2025-12-31T23:59:59.999Z';
    const anciennes: EntreeJournal[] = [];
    let precedent = EMPREINTE_INITIALE;
    for (const id of ['c', 'b', 'a']) {
      const e = { hash_precedent: precedent, horodatage, utilisateur: 'u', action: 'A', cible: 'c', details: id };
      precedent = empreinte(e);
      anciennes.push({ id, ...e, hash_courant: precedent });
    }
    await ecrireEnregistrements('journal', anciennes);
    expect(await verifierJournal()).toEqual({ intact: true, total: 3 });

    // A new append chains on the chain's tail ("a"), not on the greatest id.
    vi.spyOn(Date, 'now').mockReturnValue(Date.parse(horodatage) - 60_000);
    const suivante = await ajouterJournal('u', 'A', 'c', 'suite');
    expect(suivante.hash_precedent).toBe(anciennes[2]!.hash_courant);
    expect(suivante.horodatage).toBe('2026-01-01T00:00:00.000Z');
    expect(await verifierJournal()).toEqual({ intact: true, total: 4 });

    await remplacerEntree({ ...anciennes[1]!, details: 'retouche' });
    expect(await verifierJournal()).toEqual({ intact: false, total: 4, anomalieIndex: 1 });
  });
});

/** A chain of `n` entries one millisecond apart, ids in reverse of the chain order (key batches and the chain disagree). */
function chaine(n: number): EntreeJournal[] {
  const entrees: EntreeJournal[] = [];
  let precedent = EMPREINTE_INITIALE;
  const debut = Date.parse('2026-01-01T00:00:00.000Z');
  for (let i = 0; i < n; i++) {
    const e = { hash_precedent: precedent, horodatage: new Date(debut + i).toISOString(), utilisateur: 'u', action: 'A', cible: 'c', details: String(i) };
    precedent = empreinte(e);
    entrees.push({ id: String(n - i).padStart(6, '0'), ...e, hash_courant: precedent });
  }
  return entrees;
}

describe('verifierJournal on a long journal', () => {
  const n = 5003;

  it('checks beyond one reading batch and finds an entry of the last batch', async () => {
    const entrees = chaine(n);
    await ecrireEnregistrements('journal', entrees);
    expect(await verifierJournal()).toEqual({ intact: true, total: n });
    await remplacerEntree({ ...entrees[1]!, cible: 'autre' });
    expect(await verifierJournal()).toEqual({ intact: false, total: n, anomalieIndex: 1 });
  });

  it.each([
    ['first', 0],
    ['middle', 2501],
    ['last', n - 1],
  ])('finds a changed, a removed and a re-sealed entry at the %s place', async (_, i) => {
    const entrees = chaine(n);
    await ecrireEnregistrements('journal', entrees);
    const e = entrees[i]!;
    // A changed field.
    await remplacerEntree({ ...e, utilisateur: 'intrus' });
    expect(await verifierJournal()).toEqual({ intact: false, total: n, anomalieIndex: i });
    // Changed and re-sealed with its own digest: the next entry no longer follows it.
    const resigne = { ...e, details: 'retouche' };
    resigne.hash_courant = empreinte(resigne);
    await remplacerEntree(resigne);
    expect(await verifierJournal()).toEqual(i === n - 1 ? { intact: true, total: n } : { intact: false, total: n, anomalieIndex: i + 1 });
    // Removed: the entry now at its place no longer follows its predecessor (nothing to find after the last).
    await supprimerEnregistrements('journal', [e.id]);
    expect(await verifierJournal()).toEqual(i === n - 1 ? { intact: true, total: n - 1 } : { intact: false, total: n - 1, anomalieIndex: i });
    await remplacerEntree(e);
    expect(await verifierJournal()).toEqual({ intact: true, total: n });
  });

  it('finds two entries that follow the same one, and an entry moved out of its instant order', async () => {
    const entrees = chaine(300);
    const fourche = { ...entrees[120]!, id: 'fourche', details: 'autre branche' };
    fourche.hash_courant = empreinte(fourche);
    await ecrireEnregistrements('journal', [...entrees, fourche]);
    // Same instant as entry 120, after it in id order.
    expect(await verifierJournal()).toEqual({ intact: false, total: 301, anomalieIndex: 121 });

    await supprimerEnregistrements('journal', ['fourche']);
    // Re-dated to the instant of entry 150 (before its predecessor) and re-sealed, the next
    // entry re-sealed on it: every digest holds, but the chain goes back in time.
    const avancee = { ...entrees[200]!, horodatage: entrees[150]!.horodatage };
    avancee.hash_courant = empreinte(avancee);
    const suivante = { ...entrees[201]!, hash_precedent: avancee.hash_courant };
    suivante.hash_courant = empreinte(suivante);
    await ecrireEnregistrements('journal', [avancee, suivante]);
    expect(await verifierJournal()).toEqual({ intact: false, total: 300, anomalieIndex: 151 });
  });

  it('tells its progress after each batch, up to every entry', async () => {
    await ecrireEnregistrements('journal', chaine(n));
    const suivi = vi.fn();
    expect(await verifierJournal(suivi)).toEqual({ intact: true, total: n });
    const appels = suivi.mock.calls as [number, number][];
    expect(appels.length).toBeGreaterThanOrEqual(3);
    expect(appels.every(([, total]) => total === n)).toBe(true);
    expect(appels.every(([f], k) => k === 0 || f >= appels[k - 1]![0])).toBe(true);
    expect(appels[0]![0]).toBeLessThan(n);
    expect(appels.at(-1)).toEqual([n, n]);
  });

  it('ends at 0 of 0 on an empty journal', async () => {
    const suivi = vi.fn();
    expect(await verifierJournal(suivi)).toEqual({ intact: true, total: 0 });
    expect(suivi).toHaveBeenLastCalledWith(0, 0);
  });
});

describe('verification by key ranges read in separate transactions', () => {
  const n = 3000;
  // Ids of `chaine(n)` run from "000001" to "003000": half below this key, half from it on.
  const coupure = '001500';

  /**
   * One range read in its own transaction, as a worker reads it; `parLiens` sends its batches
   * through the flat list the coordinating worker receives.
   */
  async function partie(plage: PlageCles, parLiens: boolean, ...[chaineLue, lu]: Parameters<LecturePartielle>): Promise<void> {
    const m = await magasin();
    await executer(m, ['journal'], 'readonly', (tx) =>
      lireMaillons(
        tx.objectStore('journal'),
        400,
        (lot) => {
          if (parLiens) chaineLue.ajouterLiens(lot.length, liensDe(lot));
          else chaineLue.ajouter(lot);
          lu();
        },
        plage,
      ),
    );
  }

  /** The two ranges read one after the other, `ensuite` run between them; the confirmation is the page's verification. */
  async function verifierEnDeux(ensuite: () => Promise<void> = async () => undefined, suivi?: (f: number, t: number) => void) {
    const m = await magasin();
    const total = executer(m, ['journal'], 'readonly', (tx) => requete(tx.objectStore('journal').count()));
    let premiereLue: Promise<void> = Promise.resolve();
    const confirmer = vi.fn(() => verifierJournal());
    const resultat = await verifierParParties(
      [
        (c, lu) => (premiereLue = partie({ haut: coupure }, false, c, lu).then(ensuite)),
        async (c, lu) => {
          await premiereLue;
          await partie({ bas: coupure }, true, c, lu);
        },
      ],
      total,
      confirmer,
      suivi,
    );
    return { resultat, confirmations: confirmer.mock.calls.length };
  }

  it('takes a whole chain as read, telling its progress up to every entry', async () => {
    await ecrireEnregistrements('journal', chaine(n));
    const suivi = vi.fn();
    expect(await verifierEnDeux(undefined, suivi)).toEqual({ resultat: { intact: true, total: n }, confirmations: 0 });
    const appels = suivi.mock.calls as [number, number][];
    expect(appels.length).toBeGreaterThanOrEqual(4);
    expect(appels.every(([f, t], k) => t === n && (k === 0 || f >= appels[k - 1]![0]))).toBe(true);
    expect(appels.at(-1)).toEqual([n, n]);
  });

  it('does not report entries appended between the two reads as an anomaly', async () => {
    const entrees = chaine(n);
    await ecrireEnregistrements('journal', entrees);
    // Appended once the lower range is read: the first one there, the one following it above.
    const ajouter = async () => {
      let precedent = entrees.at(-1)!.hash_courant;
      const suite: EntreeJournal[] = [];
      for (const [id, i] of [['000000a', 1], ['9', 2]] as const) {
        const e = { hash_precedent: precedent, horodatage: `2026-02-01T00:00:00.00${i}Z`, utilisateur: 'u', action: 'A', cible: 'c', details: id };
        precedent = empreinte(e);
        suite.push({ id, ...e, hash_courant: precedent });
      }
      await ecrireEnregistrements('journal', suite);
    };
    // The upper range then holds an entry whose predecessor was not seen: one transaction decides.
    expect(await verifierEnDeux(ajouter)).toEqual({ resultat: { intact: true, total: n + 2 }, confirmations: 1 });
  });

  it.each([
    ['in the lower range', 2000],
    ['in the upper range', 1000],
  ])('reports a changed entry %s at its exact place, after one transaction', async (_, i) => {
    const entrees = chaine(n);
    await ecrireEnregistrements('journal', [...entrees.slice(0, i), { ...entrees[i]!, details: 'retouche' }, ...entrees.slice(i + 1)]);
    expect(await verifierEnDeux()).toEqual({ resultat: { intact: false, total: n, anomalieIndex: i }, confirmations: 1 });
  });
});

describe('lireJournalRecent', () => {
  it('gives the 80 newest, newest first', async () => {
    const m = await magasin();
    // One transaction for speed: 85 chained appends.
    const { ajouterJournalDans } = await import('./journal');
    await executer(m, ['journal'], 'readwrite', async (tx) => {
      for (let i = 0; i < 85; i++) await ajouterJournalDans(tx, 'u', 'A', 'c', `n${i}`);
    });
    const recentes = await lireJournalRecent(80);
    expect(recentes.map((e) => e.details)).toEqual(Array.from({ length: 80 }, (_, i) => `n${84 - i}`));
    expect(await lireJournalRecent(0)).toEqual([]);
    expect(await verifierJournal()).toEqual({ intact: true, total: 85 });
  });
});
