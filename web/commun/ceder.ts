// Long computations on the page's thread cut into short slices: between slices the page paints,
// takes input and runs its timers.

/** Longest stretch of work, in milliseconds, before handing the thread back. */
export const TRANCHE_MS = 8;

type AvecOrdonnanceur = { scheduler?: { yield?: () => Promise<void> } };

/** Resolves in a new task: `scheduler.yield` where it exists, else a message to self, else a timer. */
export function tacheSuivante(): Promise<void> {
  const ordonnanceur = (globalThis as AvecOrdonnanceur).scheduler;
  if (ordonnanceur && typeof ordonnanceur.yield === 'function') return ordonnanceur.yield();
  if (typeof MessageChannel !== 'undefined') {
    return new Promise((ok) => {
      const canal = new MessageChannel();
      canal.port1.onmessage = () => {
        canal.port1.close();
        ok();
      };
      canal.port2.postMessage(null);
    });
  }
  return new Promise((ok) => setTimeout(ok, 0));
}

/** Tells when the current slice has run long enough, and hands the thread back. */
export class Cedeur {
  private debut = performance.now();

  constructor(private readonly trancheMs: number = TRANCHE_MS) {}

  /** True when the slice has used its time. Cheap enough to ask every few thousand steps. */
  epuise(): boolean {
    return performance.now() - this.debut >= this.trancheMs;
  }

  /** Lets the page run, then starts a new slice. */
  async ceder(): Promise<void> {
    await tacheSuivante();
    this.debut = performance.now();
  }

  /** Hands the thread back only when the slice is used up. */
  async siBesoin(): Promise<void> {
    if (this.epuise()) await this.ceder();
  }
}
