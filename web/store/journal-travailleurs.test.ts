import { afterEach, describe, expect, it, vi } from 'vitest';
import { verifierDansTravailleurs, SILENCE_MAX_MS, type MessageVerification } from './journal-travailleurs';

/** A worker that only does what the test tells it to. */
class FauxTravailleur {
  onmessage: ((e: MessageEvent<MessageVerification>) => void) | null = null;
  onerror: ((e: ErrorEvent) => void) | null = null;
  termine = false;
  postMessage() {}
  terminate() {
    this.termine = true;
  }
  dire(m: MessageVerification) {
    this.onmessage?.({ data: m } as MessageEvent<MessageVerification>);
  }
}

/** Fake workers and the factory that makes them, in order of creation. */
function fabrique() {
  const faux: FauxTravailleur[] = [];
  const creer = () => {
    const w = new FauxTravailleur();
    faux.push(w);
    return w as unknown as Worker;
  };
  return { faux, creer };
}

afterEach(() => vi.useRealTimers());

describe('journal check in workers', () => {
  it('gives the result of the workers, however long it takes while they report progress', async () => {
    vi.useFakeTimers();
    const { faux, creer } = fabrique();
    const suivi = vi.fn();
    let fini = false;
    const promesse = verifierDansTravailleurs('base', suivi, { creer }).then((r) => ((fini = true), r));
    for (let i = 1; i <= 3; i++) {
      await vi.advanceTimersByTimeAsync(SILENCE_MAX_MS - 1000);
      faux[0]!.dire({ suivi: [i * 2500, 10_000] });
    }
    await vi.advanceTimersByTimeAsync(SILENCE_MAX_MS - 1000);
    expect(fini).toBe(false);
    expect(suivi).toHaveBeenLastCalledWith(7500, 10_000);
    faux[0]!.dire({ resultat: { intact: true, total: 10_000 } });
    expect(await promesse).toEqual({ intact: true, total: 10_000 });
    expect(faux.map((w) => w.termine)).toEqual([true, true]);
  });

  it('gives up on silent workers, ends them, and leaves the page to check from then on', async () => {
    vi.useFakeTimers();
    const { faux, creer } = fabrique();
    let fini = false;
    const promesse = verifierDansTravailleurs('base', undefined, { creer }).then((r) => ((fini = true), r));
    await vi.advanceTimersByTimeAsync(SILENCE_MAX_MS - 1);
    expect(fini).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await promesse).toBeNull();
    expect(faux.map((w) => w.termine)).toEqual([true, true]);
    // The next check does not wait for workers again.
    expect(await verifierDansTravailleurs('base', undefined, { creer })).toBeNull();
    expect(faux).toHaveLength(2);
  });
});
