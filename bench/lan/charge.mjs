// Drives the headless host for bench/lan/run.sh and prints the figures.
import { execFileSync } from 'node:child_process';
import { pbkdf2Sync, randomUUID } from 'node:crypto';
import { readFileSync } from 'node:fs';
import http from 'node:http';
import { parseArgs } from 'node:util';
import { Worker } from 'node:worker_threads';

const { values: opts } = parseArgs({
  options: {
    pont: { type: 'string' },
    pid: { type: 'string' },
    wrk: { type: 'string' },
    nginx: { type: 'string' },
    secondes: { type: 'string', default: '60' },
    versements: { type: 'string', default: '150000' },
  },
});
const pont = JSON.parse(readFileSync(opts.pont, 'utf8'));
const duree = Number(opts.secondes) * 1000;

// The host's own time of the last command (Server-Timing of the bridge), apart from the transfer.
let dureeServeur = NaN;
async function invoquer(commande, args = {}) {
  const r = await fetch(new URL(`/__hote/invoquer/${commande}`, pont.pont), {
    method: 'POST',
    headers: { authorization: `Bearer ${pont.secret}`, 'content-type': 'application/json' },
    body: JSON.stringify(args),
  });
  dureeServeur = Number(/commande;dur=([\d.]+)/.exec(r.headers.get('server-timing') ?? '')?.[1] ?? NaN);
  const j = await r.json();
  if (!j.ok) throw new Error(`${commande} : ${j.erreur}`);
  return j.valeur;
}

// One request on a fresh connection (the server closes each one); resolves with status, body, ms.
// Each simulated device speaks from its own loopback address, as phones on the Wi-Fi would.
function requete(port, methode, chemin, { corps, jeton, depuis = '127.0.0.1', autres = {} } = {}) {
  return new Promise((resoudre, rejeter) => {
    const debut = performance.now();
    const entetes = { ...autres };
    if (jeton) entetes.authorization = `Bearer ${jeton}`;
    if (corps) {
      entetes['content-type'] = 'application/json';
      entetes['content-length'] = Buffer.byteLength(corps);
    }
    const req = http.request({ host: '127.0.0.1', port, method: methode, path: chemin, headers: entetes, agent: false, localAddress: depuis }, (res) => {
      const morceaux = [];
      res.on('data', (m) => morceaux.push(m));
      res.on('end', () => resoudre({ statut: res.statusCode, corps: Buffer.concat(morceaux), entetes: res.headers, ms: performance.now() - debut }));
    });
    req.on('error', rejeter);
    req.end(corps);
  });
}

function quantile(valeurs, q) {
  if (valeurs.length === 0) return NaN;
  const t = [...valeurs].sort((a, b) => a - b);
  return t[Math.min(t.length - 1, Math.ceil(q * t.length) - 1)];
}
const f1 = (x) => x.toFixed(1);

function rss() {
  const statut = readFileSync(`/proc/${opts.pid}/status`, 'utf8');
  const lire = (cle) => Number(new RegExp(`${cle}:\\s+(\\d+)`).exec(statut)?.[1] ?? NaN) / 1024;
  return { actuel: lire('VmRSS'), pic: lire('VmHWM') };
}

// ---- Data: 10,000 records over five module tables, collaborators with known hashes.
const TABLES = ['flotte_vehicules', 'flotte_conducteurs', 'contrats', 'versements', 'entretiens'];
const tables = Object.fromEntries(TABLES.map((t) => [t, []]));
for (let i = 0; i < 10_000; i++) {
  const t = TABLES[i % TABLES.length];
  tables[t].push({
    id: randomUUID(), op_uuid: randomUUID(), version_enregistrement: 1,
    cree_le: '2026-01-15T08:30:00.000Z', modifie_le: '2026-01-15T08:30:00.000Z', est_exemple: false, est_formation: false,
    libelle: `Fiche ${i}`, montant: (i * 137) % 250_000, date: '15/01/2026', statut: i % 3 ? 'Actif' : 'Clos',
    note: 'Versement journalier du conducteur pour la ligne Poto-Poto – Moungali',
  });
}
const sel = '00112233445566778899aabbccddeeff';
const hacher = (secret) => pbkdf2Sync(secret, Buffer.from(sel, 'hex'), 600_000, 32, 'sha256').toString('hex');
const pin = hacher('123456');
const mdp = hacher('motdepasse');
const comptes = Array.from({ length: 16 }, (_, i) => ({
  id: `c${i}`, identifiant: `collab${i}`, nom_complet: `Collaborateur ${i}`, role: 'gestionnaire', actif: true,
  sel_hex: sel, pin_hash_hex: pin, mot_de_passe_hash_hex: mdp, premier_acces: false,
}));
const instantane = () => JSON.stringify({
  app_nom: 'TALMEK Flotix', app_version: '2.1.0', identifiant_paquet: 'com.talmek.flotix',
  structure: { nomOrganisme: 'Banc' }, comptes, invitations: [], tables, tombstones: [],
});
// What the main device republishes after a pull: only the tables that changed.
const instantanePartiel = (noms) => JSON.stringify({ tables: Object.fromEntries(noms.map((n) => [n, tables[n]])) });

const statut = JSON.parse(await invoquer('demarrer_serveur_wifi', { port: 0, snapshotJson: instantane() }));
const port = statut.port;
const tailleInstantane = Buffer.byteLength(instantane());
console.log(`Serveur : port ${port}, instantané ${TABLES.length} tables, 10 000 fiches, ${f1(tailleInstantane / 1e6)} Mo`);
console.log(`Charge de la machine au départ : ${readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ")}`);

// ---- 1. wrk: /api/wifi/info against nginx, keep-alive off on both sides.
function wrk(url) {
  const sortie = execFileSync(opts.wrk, ['-t2', '-c8', '-d10s', '-H', 'Connection: close', '--latency', url], { encoding: 'utf8' });
  const rps = Number(/Requests\/sec:\s+([\d.]+)/.exec(sortie)?.[1]);
  const p50 = /50%\s+([\d.]+\w+)/.exec(sortie)?.[1];
  const p99 = /99%\s+([\d.]+\w+)/.exec(sortie)?.[1];
  const erreurs = /Socket errors: (.*)/.exec(sortie)?.[1] ?? 'aucune';
  const non2xx = /Non-2xx or 3xx responses: (\d+)/.exec(sortie)?.[1] ?? '0';
  return { rps, p50, p99, erreurs, non2xx };
}
const nginx = wrk(opts.nginx);
const info = wrk(`http://127.0.0.1:${port}/api/wifi/info`);
console.log('\n== wrk, 2 fils, 8 connexions, 10 s, sans keep-alive');
console.log(`nginx (fichier statique)  : ${f1(nginx.rps)} req/s, p50 ${nginx.p50}, p99 ${nginx.p99}, erreurs socket : ${nginx.erreurs}`);
console.log(`GET /api/wifi/info        : ${f1(info.rps)} req/s, p50 ${info.p50}, p99 ${info.p99}, erreurs socket : ${info.erreurs}, non-2xx : ${info.non2xx}`);
console.log(`Rapport serveur / nginx   : ${(info.rps / nginx.rps).toFixed(2)} (objectif ≥ 0,50)`);
console.log(`RSS après wrk             : ${f1(rss().actuel)} Mio`);

// ---- 2. Pollers, writers and the main device's pull cycle.
const appareil = (i) => `127.0.0.${10 + i}`;
async function connexion(i) {
  const r = await requete(port, 'POST', '/api/wifi/login', {
    depuis: appareil(i),
    corps: JSON.stringify({ identifiant: `collab${i}`, pin_hash_hex: pin, mot_de_passe_hash_hex: mdp, device_label: 'banc' }),
  });
  if (r.statut !== 200) throw new Error(`connexion ${i} : ${r.statut} ${r.corps}`);
  return JSON.parse(r.corps).token;
}
const jetons = await Promise.all(Array.from({ length: 14 }, (_, i) => connexion(i)));
const attendre = (ms) => new Promise((r) => setTimeout(r, ms));
const mesures = { tirage: [], publication: [], fenetresPublication: [] };
const absolu = () => performance.timeOrigin + performance.now();
// Collaborators' devices run on their own thread, so that the main device's JSON work (building
// and parsing 4 MB every 2 s) does not delay their measurements.
const appareils = new Worker(new URL('./appareils.mjs', import.meta.url), {
  workerData: { port, jetons, duree, table: 'versements', lignes: tables.versements.map((l) => ({ id: l.id, montant: l.montant })) },
});
const resultatAppareils = new Promise((ok, echec) => {
  appareils.once('message', ok);
  appareils.once('error', echec);
});
const fin = performance.now() + duree;
async function appareilPrincipal(finCycle) {
  while (performance.now() < finCycle) {
    const debut = performance.now();
    const tire = JSON.parse(await invoquer('tirer_mutations_wifi'));
    mesures.tirage.push(performance.now() - debut);
    const changees = new Set();
    for (const m of tire.mutations) {
      if (m.type !== 'upsert') continue;
      const lignes = tables[m.table];
      const k = lignes.findIndex((l) => l.id === m.record.id);
      if (k >= 0) lignes[k] = m.record; else lignes.push(m.record);
      changees.add(m.table);
    }
    // Stored: the server may forget them (it keeps a change until it is acknowledged).
    const ops = tire.mutations.map((m) => m.op_uuid);
    for (let i = 0; i < ops.length; i += 1000)
      await invoquer('acquitter_mutations_wifi', { opUuidsJson: JSON.stringify(ops.slice(i, i + 1000)) });
    // Nothing stored: nothing to republish, and the collaborators' validators stay good.
    if (changees.size > 0) {
      const t = performance.now();
      const t0 = absolu();
      await invoquer('maj_snapshot_partiel_wifi', { snapshotJson: instantanePartiel([...changees]) });
      mesures.publication.push(performance.now() - t);
      mesures.fenetresPublication.push([t0, absolu()]);
    }
    await attendre(Math.max(0, 2000 - (performance.now() - debut)));
  }
}
const rssAvant = rss();
const debutCharge = performance.now();
await appareilPrincipal(fin);
Object.assign(mesures, await resultatAppareils);
const erreurs = mesures.erreurs;
const secondes = (performance.now() - debutCharge) / 1000;
const rssApres = rss();
const ligneMesure = (nom, v) =>
  console.log(`${nom.padEnd(26)}: ${v.length} requêtes, ${f1(v.length / secondes)} req/s, p50 ${f1(quantile(v, 0.5))} ms, p99 ${f1(quantile(v, 0.99))} ms, max ${f1(Math.max(...v))} ms`);
const ligneOctets = (nom, v) =>
  console.log(`${nom.padEnd(26)}: ${v.length} réponses, octets reçus p50 ${Math.round(quantile(v, 0.5))}, max ${Math.max(...v)}`);
console.log(`\n== Charge ${f1(secondes)} s : 10 sondeurs (instantané conditionnel en gzip toutes les 4 s), 4 rédacteurs (une mutation toutes les 50 ms), tirage toutes les 2 s et republication des seules tables changées`);
ligneMesure('GET /api/wifi/snapshot', mesures.instantane);
ligneMesure('  200 (changé, gzip)', mesures.change.ms);
ligneOctets('  200 (changé, gzip)', mesures.change.octets);
ligneMesure('  304 (inchangé)', mesures.inchange.ms);
ligneMesure('POST /api/wifi/mutate', mesures.mutation);
ligneMesure('tirer_mutations_wifi', mesures.tirage);
ligneMesure('maj_snapshot_partiel_wifi', mesures.publication);
// Polls that overlapped a republication (the main device building JSON and the server parsing it
// share the same two cores as the polling clients here).
const chevauche = ([a, b]) => mesures.fenetresPublication.some(([c, d]) => a < d && c < b);
const pendant = [], horsPublication = [];
mesures.fenetresInstantane.forEach((f, k) => (chevauche(f) ? pendant : horsPublication).push(mesures.instantane[k]));
ligneMesure('  hors republication', horsPublication);
ligneMesure('  pendant une republication', pendant);
console.log(`Erreurs                   : ${erreurs}`);
console.log(`RSS serveur               : ${f1(rssAvant.actuel)} Mio avant, ${f1(rssApres.actuel)} Mio après, pic ${f1(rssApres.pic)} Mio`);
console.log(`Objectif p99 instantané < 50 ms pendant une republication : ${quantile(pendant, 0.99) < 50 ? 'atteint' : 'non atteint'}`);

// ---- 2b. Quiet office: the same pollers, nobody writes: every poll is answered 304.
const calme = new Worker(new URL('./appareils.mjs', import.meta.url), {
  workerData: { port, jetons, duree: 20_000, table: 'versements', lignes: [], redacteurs: false },
});
const resultatCalme = new Promise((ok, echec) => {
  calme.once('message', ok);
  calme.once('error', echec);
});
await appareilPrincipal(performance.now() + 20_000);
const mesuresCalmes = await resultatCalme;
console.log('\n== 20 s sans modification : 10 sondeurs conditionnels');
console.log(`304 (inchangé)            : ${mesuresCalmes.inchange.ms.length} réponses, p50 ${f1(quantile(mesuresCalmes.inchange.ms, 0.5))} ms, p99 ${f1(quantile(mesuresCalmes.inchange.ms, 0.99))} ms, octets reçus max ${Math.max(...mesuresCalmes.inchange.octets)} (objectifs : < 1 Ko, p99 < 5 ms)`);

// ---- 2c. Bytes of one changed poll of the 10,000-record snapshot, plain and compressed.
{
  const clair = await requete(port, 'GET', '/api/wifi/snapshot', { jeton: jetons[0], depuis: appareil(0) });
  const gz = await requete(port, 'GET', '/api/wifi/snapshot', { jeton: jetons[0], depuis: appareil(0), autres: { 'accept-encoding': 'gzip' } });
  console.log(`\n== Instantané de 10 000 fiches : ${clair.corps.length} octets en clair, ${gz.corps.length} en gzip (÷ ${(clair.corps.length / gz.corps.length).toFixed(1)}, objectif ≥ 5)`);
}

// ---- 2d. Republication after a pull that changed one record, and the whole snapshot for comparison.
{
  const partielles = [], completes = [], partiellesServeur = [], completesServeur = [];
  for (let i = 0; i < 20; i++) {
    tables.versements[i].montant += 1;
    const t = performance.now();
    await invoquer('maj_snapshot_partiel_wifi', { snapshotJson: instantanePartiel(['versements']) });
    partielles.push(performance.now() - t);
    partiellesServeur.push(dureeServeur);
  }
  for (let i = 0; i < 5; i++) {
    tables.versements[i].montant += 1;
    const t = performance.now();
    await invoquer('maj_snapshot_wifi', { snapshotJson: instantane() });
    completes.push(performance.now() - t);
    completesServeur.push(dureeServeur);
  }
  console.log(`\n== Republication après un tirage qui change une fiche (table de ${tables.versements.length} fiches) ; côté serveur : la commande dans l'hôte (Server-Timing)`);
  console.log(`maj_snapshot_partiel_wifi : appelant p50 ${f1(quantile(partielles, 0.5))} ms, max ${f1(Math.max(...partielles))} ms ; côté serveur p50 ${f1(quantile(partiellesServeur, 0.5))} ms, max ${f1(Math.max(...partiellesServeur))} ms (objectif < 20 ms côté serveur)`);
  console.log(`maj_snapshot_wifi complet : appelant p50 ${f1(quantile(completes, 0.5))} ms, max ${f1(Math.max(...completes))} ms ; côté serveur p50 ${f1(quantile(completesServeur, 0.5))} ms`);
}

// ---- 3. Cached snapshot: the same unchanged snapshot polled back to back.
const jeton = jetons[0];
const repetees = [];
const lire = async () => (await requete(port, 'GET', '/api/wifi/snapshot', { jeton, depuis: appareil(0) })).ms;
for (let i = 0; i < 30; i++) repetees.push(await lire());
await invoquer('maj_snapshot_wifi', { snapshotJson: instantane() });
const apresPublication = await lire();
console.log(`\n== Instantané inchangé, 30 lectures à la suite : p50 ${f1(quantile(repetees, 0.5))} ms ; première lecture après une republication identique : ${f1(apresPublication)} ms`);

// ---- 5. 150,000 payments (--versements): snapshot on the wire, a collaborator's first load, the server's memory.
{
  const nombre = Number(opts.versements);
  const versements = [];
  for (let i = 0; i < nombre; i++) {
    versements.push({
      id: randomUUID(), op_uuid: randomUUID(), version_enregistrement: 1,
      cree_le: '2026-01-15T08:30:00.000Z', modifie_le: '2026-01-15T08:30:00.000Z', est_exemple: false, est_formation: false,
      libelle: `Versement ${i}`, montant: (i * 137) % 250_000, date: '15/01/2026', statut: i % 3 ? 'Payé' : 'En retard',
      note: 'Versement journalier du conducteur pour la ligne Poto-Poto – Moungali',
    });
  }
  tables.versements = versements;
  const texte = instantane();
  let t = performance.now();
  await invoquer('maj_snapshot_wifi', { snapshotJson: texte });
  const publication = performance.now() - t;
  const publicationServeur = dureeServeur;
  const apresPublication = rss();
  t = performance.now();
  const premier = await requete(port, 'GET', '/api/wifi/snapshot', { jeton: jetons[1], depuis: appareil(1), autres: { 'accept-encoding': 'gzip' } });
  const premiereLecture = performance.now() - t;
  t = performance.now();
  const second = await requete(port, 'GET', '/api/wifi/snapshot', { jeton: jetons[2], depuis: appareil(2), autres: { 'accept-encoding': 'gzip' } });
  const secondeLecture = performance.now() - t;
  const clair = await requete(port, 'GET', '/api/wifi/snapshot', { jeton: jetons[1], depuis: appareil(1) });
  const finale = rss();
  // A second whole republication of the same data (the main device after a restore, say).
  t = performance.now();
  await invoquer('maj_snapshot_wifi', { snapshotJson: texte + ' ' });
  const republication = performance.now() - t;
  const apresRepublication = rss();
  console.log(`\n== ${nombre.toLocaleString('fr-FR')} versements (instantané de ${f1(Buffer.byteLength(texte) / 1e6)} Mo)`);
  console.log(`maj_snapshot_wifi         : ${f1(publication)} ms (dont ${f1(publicationServeur)} ms dans l'hôte) ; RSS ensuite ${f1(apresPublication.actuel)} Mio, pic ${f1(apresPublication.pic)} Mio`);
  console.log(`Première lecture (gzip)   : ${premier.statut}, ${f1(premier.corps.length / 1e6)} Mo sur le fil, ${f1(premiereLecture)} ms (blocs compressés à cette lecture)`);
  console.log(`Lecture suivante (gzip)   : ${second.statut}, ${f1(second.corps.length / 1e6)} Mo, ${f1(secondeLecture)} ms ; en clair ${f1(clair.corps.length / 1e6)} Mo`);
  console.log(`RSS serveur               : ${f1(finale.actuel)} Mio, pic ${f1(finale.pic)} Mio (objectif < 300 Mio)`);
  console.log(`Republication identique   : ${f1(republication)} ms (dont ${f1(dureeServeur)} ms dans l'hôte) ; RSS ensuite ${f1(apresRepublication.actuel)} Mio, pic ${f1(apresRepublication.pic)} Mio`);
  console.log(`Charge de la machine      : ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`);
}

// ---- 4. Stop: time until the port refuses connections.
const debutArret = performance.now();
await invoquer('arreter_serveur_wifi');
for (;;) {
  try { await requete(port, 'GET', '/api/wifi/info'); } catch { break; }
  await attendre(2);
}
console.log(`Arrêt : port fermé ${f1(performance.now() - debutArret)} ms après arreter_serveur_wifi`);
