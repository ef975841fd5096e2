// Journal verification off the page's thread: two workers open the base themselves and each reads
// half of the journal's key space, so that both cores take the engine's answers apart and digest
// them; the page only relays the progress. Where no worker starts, the caller verifies in the page.
import type { PlageCles } from './requetes';
import type { ResultatVerification, SuiviVerification } from './verification-journal';

/**
 * The coordinator reads its half and receives the reader's links on `port`, then concludes (the
 * walk over both halves, else a verification in one transaction of its own).
 */
export interface DemandeVerification {
  role: 'coordinateur' | 'lecteur';
  base: string;
  plage: PlageCles;
  port: MessagePort;
}

export type MessageVerification = { suivi: [number, number] } | { resultat: ResultatVerification } | { erreur: string };

/** Ids are random UUIDs: the keys below this one and those from it on are about half each. */
const COUPURE_CLES = '8';

/** A check whose workers have said nothing for this long is given up and done in the page. */
export const SILENCE_MAX_MS = 60_000;

let indisponible = false;

const creerTravailleur = () => new Worker(new URL('./journal.worker.ts', import.meta.url), { type: 'module' });

/**
 * The verification of the journal of base `base` by two workers; null where workers cannot
 * start, when one fails, or when they stay silent for `silenceMaxMs` (the page then verifies by
 * itself, and reports the base's errors).
 */
export function verifierDansTravailleurs(
  base: string,
  suivi?: SuiviVerification,
  options: { creer?: () => Worker; silenceMaxMs?: number } = {},
): Promise<ResultatVerification | null> {
  const creer = options.creer ?? creerTravailleur;
  if (indisponible || (!options.creer && typeof Worker === 'undefined') || typeof MessageChannel === 'undefined') {
    return Promise.resolve(null);
  }
  const travailleurs: Worker[] = [];
  try {
    for (let i = 0; i < 2; i++) travailleurs.push(creer());
  } catch {
    indisponible = true;
    for (const w of travailleurs) w.terminate();
    return Promise.resolve(null);
  }
  const [coordinateur, lecteur] = travailleurs as [Worker, Worker];
  return new Promise((ok) => {
    let minuterie: ReturnType<typeof setTimeout> | undefined;
    const fin = (r: ResultatVerification | null) => {
      clearTimeout(minuterie);
      for (const w of travailleurs) w.terminate();
      ok(r);
    };
    // A worker that neither answers nor fails (an engine that never runs it, a read that never
    // ends) must not leave the check waiting: the page takes over, and does from now on.
    const guetter = () => {
      clearTimeout(minuterie);
      minuterie = setTimeout(() => {
        indisponible = true;
        fin(null);
      }, options.silenceMaxMs ?? SILENCE_MAX_MS);
    };
    guetter();
    for (const w of travailleurs) {
      w.onerror = (e) => {
        e.preventDefault?.();
        // The worker could not start or crashed: verifications run in the page from now on.
        indisponible = true;
        fin(null);
      };
    }
    coordinateur.onmessage = (e: MessageEvent<MessageVerification>) => {
      const m = e.data;
      if ('suivi' in m) {
        guetter();
        suivi?.(m.suivi[0], m.suivi[1]);
      } else fin('resultat' in m ? m.resultat : null);
    };
    const canal = new MessageChannel();
    const demandes: DemandeVerification[] = [
      { role: 'coordinateur', base, plage: { haut: COUPURE_CLES }, port: canal.port1 },
      { role: 'lecteur', base, plage: { bas: COUPURE_CLES }, port: canal.port2 },
    ];
    coordinateur.postMessage(demandes[0], [canal.port1]);
    lecteur.postMessage(demandes[1], [canal.port2]);
  });
}
