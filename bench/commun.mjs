// Shared pieces of the benchmark drivers: the loopback file server and Debian's headless Chromium
// (scripts/navigateur.mjs, shared with the end-to-end tests), here with a profile folder that is
// temporary unless given.
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { lancerContexte, servirDossier as servir } from '../scripts/navigateur.mjs';

/** Serves `racine` as a browser would find it on a web server (answers may be cached). */
export function servirDossier(racine) {
  return servir(racine, { cachable: true });
}

/**
 * Headless Chromium with a persistent context. Without `profil`, the profile is a new temporary
 * folder (name starting with `prefixe`) that `fermer()` removes; a given `profil` is kept.
 */
export async function lancerChromium({ profil, prefixe = 'talmek-banc-', viewport } = {}) {
  const temporaire = profil === undefined;
  const dossier = temporaire ? mkdtempSync(join(tmpdir(), prefixe)) : profil;
  const supprimer = () => {
    if (temporaire) rmSync(dossier, { recursive: true, force: true });
  };
  let contexte;
  try {
    contexte = await lancerContexte(dossier, { viewport });
  } catch (e) {
    supprimer();
    throw e;
  }
  return {
    contexte,
    profil: dossier,
    async fermer() {
      try {
        await contexte.close();
      } finally {
        supprimer();
      }
    },
  };
}

// CPU time (user + system, ms) used so far by the Chromium processes this driver started: a
// figure that shared machines disturb much less than elapsed time.
const TICKS_PAR_S = 100;
export function cpuChromiumMs() {
  const parents = new Map();
  const cpu = new Map();
  for (const nom of readdirSync('/proc')) {
    if (!/^\d+$/.test(nom)) continue;
    try {
      const stat = readFileSync(`/proc/${nom}/stat`, 'utf8');
      const champs = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(nom), Number(champs[1]));
      cpu.set(Number(nom), Number(champs[11]) + Number(champs[12]));
    } catch {
      // process gone meanwhile
    }
  }
  let total = 0;
  for (const [pid, ticks] of cpu) {
    for (let p = parents.get(pid); p !== undefined && p > 1; p = parents.get(p)) {
      if (p === process.pid) {
        total += ticks;
        break;
      }
    }
  }
  return (total * 1000) / TICKS_PAR_S;
}

/** `racine` and every process below it, from /proc. */
export function descendants(racine) {
  const enfants = new Map();
  for (const nom of readdirSync('/proc')) {
    if (!/^\d+$/.test(nom)) continue;
    try {
      const stat = readFileSync(`/proc/${nom}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!enfants.has(ppid)) enfants.set(ppid, []);
      enfants.get(ppid).push(Number(nom));
    } catch { /* process gone */ }
  }
  const tous = [racine];
  for (let i = 0; i < tous.length; i++) tous.push(...(enfants.get(tous[i]) ?? []));
  return tous;
}

/** Proportional set size of one process, in KiB (0 once it is gone). */
export function pssKio(pid) {
  try {
    const m = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
    return m ? Number(m[1]) : 0;
  } catch {
    return 0;
  }
}
