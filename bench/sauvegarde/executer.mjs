// Drives the backup benchmark page in headless Chromium and prints its figures: elapsed time,
// longest main-thread task, file size and the peak memory of the page's renderer process.
import { readdirSync, readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { cpuChromiumMs, lancerChromium, servirDossier } from '../commun.mjs';

const racine = resolve(process.argv[2] ?? 'build/bench-sauvegarde');
const serveur = await servirDossier(racine);
const { contexte, fermer } = await lancerChromium({ prefixe: 'talmek-banc-sauvegarde-' });

/** Resident memory (MiB) of the renderer processes this driver started. */
function rssRenduMiB() {
  const parents = new Map();
  const rendus = [];
  for (const nom of readdirSync('/proc')) {
    if (!/^\d+$/.test(nom)) continue;
    try {
      const stat = readFileSync(`/proc/${nom}/stat`, 'utf8');
      parents.set(Number(nom), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
      if (readFileSync(`/proc/${nom}/cmdline`, 'utf8').includes('--type=renderer')) rendus.push(Number(nom));
    } catch {
      // process gone meanwhile
    }
  }
  let kib = 0;
  for (const pid of rendus) {
    let p = parents.get(pid);
    while (p !== undefined && p > 1 && p !== process.pid) p = parents.get(p);
    if (p !== process.pid) continue;
    try {
      const m = /VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
      if (m) kib += Number(m[1]);
    } catch {
      // gone
    }
  }
  return kib / 1024;
}

/** Runs one page function while sampling the renderer's memory every 50 ms. */
async function mesurer(page, fonction, ...args) {
  let pic = rssRenduMiB();
  const avant = pic;
  const cpuAvant = cpuChromiumMs();
  const minuterie = setInterval(() => {
    pic = Math.max(pic, rssRenduMiB());
  }, 50);
  try {
    const r = await page.evaluate(({ f, a }) => window.banc[f](...a), { f: fonction, a: args });
    return { ...r, rssAvantMiB: avant, rssPicMiB: Math.max(pic, rssRenduMiB()), cpuMs: cpuChromiumMs() - cpuAvant };
  } finally {
    clearInterval(minuterie);
  }
}

const ms = (x) => `${Math.round(x)} ms`.padStart(9);
const mio = (o) => `${(o / 1048576).toFixed(1)} Mio`;
function ligne(nom, r) {
  if (!r.ok && r.erreur) return console.log(`${nom.padEnd(46)} ÉCHEC : ${r.erreur}  (mémoire du rendu : pic ${Math.round(r.rssPicMiB)} Mio)`);
  const tailles = [r.tailleContenu && `contenu ${mio(r.tailleContenu)}`, r.tailleFichier && `fichier ${mio(r.tailleFichier)}`, r.taille && `fichier ${mio(r.taille)}`, r.caracteres && `message ${mio(r.caracteres)}`]
    .filter(Boolean)
    .join(', ');
  console.log(
    `${nom.padEnd(46)} ${ms(r.ms)}  CPU ${ms(r.cpuMs)}  tâche la plus longue ${ms(r.longues.maxMs)} (${r.longues.nb} de 50 ms et plus)  mémoire du rendu ${Math.round(r.rssAvantMiB)} → pic ${Math.round(r.rssPicMiB)} Mio${tailles ? '  ' + tailles : ''}`,
  );
  if (r.etapes) console.log(' '.repeat(48) + Object.entries(r.etapes).map(([e, d]) => `${e} ${d}`).join(' · '));
}

try {
  const page = await contexte.newPage();
  await page.goto(serveur.url);
  await page.waitForFunction(() => window.banc !== undefined);
  console.log('Banc des sauvegardes chiffrées et des paquets (Chromium sans interface)');
  console.log(`Charge de la machine au départ (1, 5, 15 min) : ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`);
  console.log(`Dérivation PBKDF2-SHA-256 600 000 itérations seule : ${ms(await page.evaluate(() => window.banc.derivation()))} (médiane de 3)`);

  const ref = await page.evaluate(() => window.banc.reference());
  console.log(`Moteur IndexedDB seul : ${ref.n} versements écrits en une transaction en ${ms(ref.ecritureMs)}, relus en ${ms(ref.lectureMs)}`);
  const choisis = (process.env.BANC_SCENARIOS ?? '').split(',').filter(Boolean);
  const tous = [
    { nom: '5 × 1 500 fiches', parTable: [1500, 1500, 1500, 1500, 1500], versions: [1, 2] },
    { nom: '5 × 10 000 fiches', parTable: [10000, 10000, 10000, 10000, 10000], versions: [2, 1], paquet: true },
    { nom: '150 000 versements', parTable: [100, 300, 150000, 0, 0], versions: [2, 1] },
  ];
  const scenarios = choisis.length ? tous.filter((s, i) => choisis.includes(String(i + 1))) : tous;
  for (const s of scenarios) {
    const p = await page.evaluate((t) => window.banc.preparer(t), s.parTable);
    console.log(`\n${s.nom} (${p.fiches} fiches écrites en ${Math.round(p.ms)} ms)`);
    for (const v of s.versions) {
      const sans = await mesurer(page, 'exporter', v, 1);
      ligne(`  export v${v}, sans dérivation`, sans);
      if (!sans.ok) continue;
      ligne(`  remise à l'hôte (Base64 + message)`, await mesurer(page, 'versHote'));
      const avec = await mesurer(page, 'exporter', v, 600000);
      ligne(`  export v${v}, avec dérivation`, avec);
      if (!avec.ok) continue;
      ligne(`  restauration v${v}, avec dérivation`, await mesurer(page, 'restaurer'));
      await mesurer(page, 'exporter', v, 1);
      ligne(`  restauration v${v}, sans dérivation`, await mesurer(page, 'restaurer'));
    }
    if (s.paquet) {
      ligne('  export du paquet de synchronisation', await mesurer(page, 'exporterPaquet'));
      ligne('  import du même paquet (tout comparé)', await mesurer(page, 'importerDernierPaquet'));
    }
  }
  console.log(`\nCharge de la machine à la fin : ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`);
  console.log('Objectifs (5 × 10 000) : moins de 5 s sans dérivation pour l’export et la restauration, aucune tâche de plus de 200 ms.');
} finally {
  await fermer();
  serveur.fermer();
}
