import { describe, expect, it } from 'vitest';
import { referenceLibre } from './valeurs-auto';

describe('referenceLibre', () => {
  it.each([
    ['free: kept', 'VER-2026-0042', [], 'VER-2026-0042'],
    ['taken: next number', 'VER-2026-0042', ['VER-2026-0042'], 'VER-2026-0043'],
    ['several taken: first free after it', 'VER-2026-0042', ['VER-2026-0042', 'VER-2026-0043', 'VER-2026-0044'], 'VER-2026-0045'],
    ['9999 is followed by 0000', 'VEH-9999', ['VEH-9999'], 'VEH-0000'],
    ['not ending in four digits: kept', 'VER-ACQ', ['VER-ACQ'], 'VER-ACQ'],
  ] as [string, string, string[], string][])('%s', (_cas, reference, prises, attendu) => {
    const ensemble = new Set(prises);
    expect(referenceLibre(reference, ensemble)).toBe(attendu);
    expect(ensemble.has(attendu)).toBe(true);
  });

  it('gives distinct references to a batch made in one instant', () => {
    const prises = new Set<string>();
    expect(['CTR-2026-0001', 'CTR-2026-0001', 'CTR-2026-0001'].map((r) => referenceLibre(r, prises))).toEqual(['CTR-2026-0001', 'CTR-2026-0002', 'CTR-2026-0003']);
  });
});
