import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render } from '@testing-library/preact';
import type { ContexteCoquille } from './contexte';
import type { TachePeriodique } from './extensions';
import { useTachesPeriodiques } from './taches';

function Hote({ taches, contexte }: { taches: readonly TachePeriodique[]; contexte: ContexteCoquille }) {
  useTachesPeriodiques(taches, contexte);
  return null;
}
const ctx = (moduleId: string) => ({ moduleId, collaborateur: false }) as ContexteCoquille;

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('shell periodic tasks', () => {
  it('runs each task at its own interval with the latest context, and stops when the layout goes', async () => {
    const vus: string[] = [];
    const taches: TachePeriodique[] = [
      { nom: 'rapide', intervalleMs: 2000, executer: (c) => void vus.push('rapide:' + c.moduleId) },
      { nom: 'lente', intervalleMs: 5000, executer: (c) => void vus.push('lente:' + c.moduleId) },
    ];
    const { rerender, unmount } = render(<Hote taches={taches} contexte={ctx('module1')} />);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(4000);
    });
    rerender(<Hote taches={taches} contexte={ctx('module2')} />);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(2000);
    });
    expect(vus).toEqual(['rapide:module1', 'rapide:module1', 'lente:module2', 'rapide:module2']);
    unmount();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(vus).toHaveLength(4);
  });

  it('skips a tick while the previous run is still going, after a failure goes on, and honours active()', async () => {
    let fin: () => void = () => {};
    const lente = vi.fn(() => new Promise<void>((ok) => (fin = ok)));
    const echoue = vi.fn(() => Promise.reject(new Error('hors ligne')));
    let actif = false;
    const conditionnelle = vi.fn();
    render(
      <Hote
        taches={[
          { nom: 'lente', intervalleMs: 1000, executer: lente },
          { nom: 'echoue', intervalleMs: 1000, executer: echoue },
          { nom: 'conditionnelle', intervalleMs: 1000, active: () => actif, executer: conditionnelle },
        ]}
        contexte={ctx('module1')}
      />,
    );
    await act(async () => {
      await vi.advanceTimersByTimeAsync(3000);
    });
    expect(lente).toHaveBeenCalledTimes(1);
    expect(echoue).toHaveBeenCalledTimes(3);
    expect(conditionnelle).not.toHaveBeenCalled();
    fin();
    actif = true;
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1000);
    });
    expect(lente).toHaveBeenCalledTimes(2);
    expect(conditionnelle).toHaveBeenCalledTimes(1);
  });

  it('a start-up task runs at once (unless inactive), then at its interval', async () => {
    const vus: string[] = [];
    let actif = true;
    render(
      <Hote
        taches={[
          { nom: 'rappel', intervalleMs: 60_000, auDemarrage: true, executer: (c) => void vus.push('rappel:' + c.moduleId) },
          { nom: 'inactive', intervalleMs: 60_000, auDemarrage: true, active: () => !actif, executer: () => void vus.push('inactive') },
        ]}
        contexte={ctx('module1')}
      />,
    );
    await act(async () => {});
    expect(vus).toEqual(['rappel:module1']);
    actif = false;
    await act(async () => {
      await vi.advanceTimersByTimeAsync(60_000);
    });
    expect(vus).toEqual(['rappel:module1', 'rappel:module1', 'inactive']);
  });
});
