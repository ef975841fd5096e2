// Worker reading the audit journal off the page's thread, driven by journal-travailleurs.ts: the
// reader sends the links of its key range to the coordinator, which reads the other range and
// concludes with the same functions as the page.
import type { DemandeVerification, MessageVerification } from './journal-travailleurs';
import { requete } from './requetes';
import { liensDe, lireJournalEntier, lireMaillons, verifierParParties, type LecturePartielle } from './verification-journal';

const portee = self as unknown as {
  onmessage: ((e: MessageEvent<DemandeVerification>) => void) | null;
  postMessage(m: MessageVerification): void;
};

/**
 * Entries per read request: nothing else runs here, so batches may be larger than the page's;
 * small enough that the progress moves in steps a person sees (a 20,000-entry journal is told
 * eight times, where 10,000 per request told it twice).
 */
const LOT = 2_500;

/** What the reader sends: a batch (`liensDe`), its end (null) or its failure. */
type Envoi = { n: number; liens: string[] | null } | null | { erreur: string };

function ouvrirBase(nom: string): Promise<IDBDatabase> {
  return new Promise((ok, echec) => {
    const demande = indexedDB.open(nom);
    // No base of that name: none is created here.
    demande.onupgradeneeded = () => demande.transaction?.abort();
    demande.onsuccess = () => {
      const db = demande.result;
      db.onversionchange = () => db.close();
      ok(db);
    };
    demande.onerror = () => echec(demande.error);
  });
}

function journal(db: IDBDatabase): IDBObjectStore {
  return db.transaction(['journal'], 'readonly').objectStore('journal');
}

function message(e: unknown): string {
  return e instanceof Error || e instanceof DOMException ? e.message || e.name : String(e);
}

portee.onmessage = async (e) => {
  const { role, base, plage, port } = e.data;
  let db: IDBDatabase | undefined;
  try {
    db = await ouvrirBase(base);
    if (role === 'lecteur') {
      await lireMaillons(journal(db), LOT, (lot) => port.postMessage({ n: lot.length, liens: liensDe(lot) } satisfies Envoi), plage);
      port.postMessage(null satisfies Envoi);
      return;
    }
    const store = journal(db);
    const total = requete(store.count());
    const recue: LecturePartielle = (chaine, lu) =>
      new Promise((ok, echec) => {
        port.onmessage = (m: MessageEvent<Envoi>) => {
          const envoi = m.data;
          if (envoi === null) ok();
          else if ('erreur' in envoi) echec(new Error(envoi.erreur));
          else {
            chaine.ajouterLiens(envoi.n, envoi.liens);
            lu();
          }
        };
      });
    const suivi = (faites: number, tout: number) => portee.postMessage({ suivi: [faites, tout] });
    const ouverte = db;
    const resultat = await verifierParParties(
      [
        (chaine, lu) =>
          lireMaillons(
            store,
            LOT,
            (lot) => {
              chaine.ajouter(lot);
              lu();
            },
            plage,
          ),
        recue,
      ],
      total,
      async () => (await lireJournalEntier(journal(ouverte), LOT, suivi)).resultat(suivi),
      suivi,
    );
    portee.postMessage({ resultat });
  } catch (err) {
    if (role === 'lecteur') port.postMessage({ erreur: message(err) } satisfies Envoi);
    else portee.postMessage({ erreur: message(err) });
  } finally {
    db?.close();
  }
};
