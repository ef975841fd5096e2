#!/usr/bin/env node
// The team server checked from outside, over real loopback sockets, as a collaborator's device
// and a misbehaving client see it. The same checks run against the Linux headless host and
// against the Windows one under Wine:
//
//   node tests/lan/boite-noire.mjs --hote build/host/lan/talmek-sansfenetre
//   node tests/lan/boite-noire.mjs --hote build-windows/host/lan/talmek-sansfenetre.exe --wine
//
// The headless host is started with a fresh data folder; the team server is started through its
// command bridge, as the window's page does. Prints one line per check; exit status 0 when all pass.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, readFileSync, existsSync } from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

const args = process.argv.slice(2);
const option = (nom) => {
  const i = args.indexOf(nom);
  return i >= 0 ? args[i + 1] : undefined;
};
const executable = option('--hote');
const sousWine = args.includes('--wine');
if (!executable || !existsSync(executable)) {
  console.error(`Hôte sans fenêtre absent : ${executable ?? '(--hote manquant)'}`);
  process.exit(2);
}

const dormir = (ms) => new Promise((r) => setTimeout(r, ms));
let echecs = 0;
let reussis = 0;
async function verifier(nom, action) {
  try {
    await action();
    reussis += 1;
    console.log(`ok   ${nom}`);
  } catch (e) {
    echecs += 1;
    console.log(`ÉCHEC ${nom} : ${e?.stack ?? e}`);
  }
}
function egal(obtenu, attendu, quoi) {
  const a = JSON.stringify(obtenu);
  const b = JSON.stringify(attendu);
  if (a !== b) throw new Error(`${quoi} : obtenu ${a}, attendu ${b}`);
}
function vrai(condition, quoi) {
  if (!condition) throw new Error(quoi);
}

// ---- Raw HTTP over one connection --------------------------------------------------------------

/** Opens a connection (from a given loopback source address); resolves when connected. */
function connecter(port, source = '127.0.0.1') {
  return new Promise((ok, ko) => {
    const s = net.connect({ host: '127.0.0.1', port, localAddress: source });
    s.once('connect', () => ok(s));
    s.once('error', ko);
  });
}

/** Everything the peer sends until it closes: { octets, ferme: 'fin' | 'erreur' | 'delai' }. */
function lireJusquALaFin(s, delaiMs) {
  return new Promise((ok) => {
    const morceaux = [];
    let fini = false;
    const finir = (ferme) => {
      if (fini) return;
      fini = true;
      clearTimeout(minuterie);
      ok({ octets: Buffer.concat(morceaux), ferme });
    };
    const minuterie = setTimeout(() => finir('delai'), delaiMs);
    s.on('data', (d) => morceaux.push(d));
    s.once('end', () => finir('fin'));
    s.once('error', () => finir('erreur'));
    s.once('close', () => finir('fin'));
  });
}

function decouper(octets) {
  const texte = octets.toString('latin1');
  const fin = texte.indexOf('\r\n\r\n');
  if (!texte.startsWith('HTTP/1.1 ') || fin < 0) return { recue: false, octets: octets.length };
  const lignes = texte.slice(0, fin).split('\r\n');
  const entetes = {};
  for (const l of lignes.slice(1)) {
    const i = l.indexOf(':');
    entetes[l.slice(0, i).toLowerCase()] = l.slice(i + 1).trim();
  }
  const corps = octets.subarray(Buffer.byteLength(texte.slice(0, fin + 4), 'latin1')).toString('utf8');
  return { recue: true, code: Number(lignes[0].slice(9, 12)), ligne: lignes[0], entetes, noms: lignes.slice(1).map((l) => l.slice(0, l.indexOf(':'))), corps };
}

async function brut(port, octets, { source, delaiMs = 20_000 } = {}) {
  const s = await connecter(port, source);
  const lecture = lireJusquALaFin(s, delaiMs);
  s.write(octets);
  const r = await lecture;
  s.destroy();
  return decouper(r.octets);
}

function requete(methode, cible, port, { corps, jeton, hote } = {}) {
  let t = `${methode} ${cible} HTTP/1.1\r\nHost: ${hote ?? `127.0.0.1:${port}`}\r\n`;
  if (jeton) t += `Authorization: Bearer ${jeton}\r\n`;
  const b = corps === undefined ? '' : typeof corps === 'string' ? corps : JSON.stringify(corps);
  if (b) t += `Content-Type: application/json\r\nContent-Length: ${Buffer.byteLength(b)}\r\n`;
  return `${t}\r\n${b}`;
}

// ---- The headless host ------------------------------------------------------------------------

const donnees = mkdtempSync(join(tmpdir(), 'talmek-boite-noire-'));
const commande = sousWine ? 'wine' : executable;
const parametres = [...(sousWine ? [executable] : []), '--dossier-donnees', donnees, '--fin-avec-entree'];
const hote = spawn(commande, parametres, { stdio: ['pipe', 'pipe', 'inherit'] });
const ligne = await new Promise((ok, ko) => {
  createInterface({ input: hote.stdout }).once('line', ok);
  hote.once('exit', (code) => ko(new Error(`l'hôte s'est arrêté (${code})`)));
  setTimeout(() => ko(new Error("l'hôte n'a pas répondu en 120 s")), 120_000).unref();
});
const { pont, secret } = JSON.parse(ligne);
const portPont = Number(new URL(pont).port);

async function invoquer(commandeHote, argumentsHote = {}) {
  const r = await brut(portPont, requete('POST', `/__hote/invoquer/${commandeHote}`, portPont, { corps: argumentsHote, jeton: secret }));
  const j = JSON.parse(r.corps);
  if (!j.ok) throw new Error(`${commandeHote} : ${j.erreur}`);
  return j.valeur;
}

const hex64 = (c) => c.repeat(64);
const instantane = {
  app_nom: 'TALMEK Flotix',
  app_version: '2.1.0',
  identifiant_paquet: 'com.talmek.flotix',
  structure: { nomOrganisme: 'Transports Boîte Noire' },
  comptes: [
    { id: 'c-awa', identifiant: 'awa', nom_complet: 'Awa Koné', role: 'gestionnaire', actif: true,
      sel_hex: '00112233445566778899aabbccddeeff', pin_hash_hex: hex64('1'), mot_de_passe_hash_hex: hex64('2'), premier_acces: false },
  ],
  invitations: [],
  tables: { flotte_vehicules: [{ id: 'v1', immatriculation: 'AB-123', version_enregistrement: 1, cree_le: '2024-01-01T00:00:00.000Z' }] },
  tombstones: [],
};

let port = 0;
try {
  await verifier('le serveur démarre par la commande du pont', async () => {
    const statut = JSON.parse(await invoquer('demarrer_serveur_wifi', { port: 0, snapshotJson: JSON.stringify(instantane) }));
    egal(statut.actif, true, 'actif');
    port = statut.port;
    vrai(port > 0, 'port');
    vrai(statut.url_base === `http://${statut.ip}:${port}`, `url_base ${statut.url_base}`);
  });
  if (!port) throw new Error('serveur absent : vérifications suivantes impossibles');

  await verifier('GET /api/wifi/info : JSON, en-têtes fixes et rien d’autre', async () => {
    const r = await brut(port, requete('GET', '/api/wifi/info', port));
    egal(r.code, 200, 'code');
    egal(r.noms, ['Content-Type', 'Content-Length', 'Cache-Control', 'Connection'], 'en-têtes');
    egal(r.entetes['content-type'], 'application/json; charset=utf-8', 'type');
    egal(r.entetes['cache-control'], 'no-store', 'cache');
    egal(r.entetes['connection'], 'close', 'connexion');
    egal(Number(r.entetes['content-length']), Buffer.byteLength(r.corps), 'longueur');
    const j = JSON.parse(r.corps);
    egal([j.mode_principal, j.app_nom, j.structure_nom], [true, 'TALMEK Flotix', 'Transports Boîte Noire'], 'info');
  });

  await verifier('en-tête Host étranger refusé (403), localhost accepté', async () => {
    egal((await brut(port, requete('GET', '/api/wifi/info', port, { hote: `evil.example:${port}` }))).code, 403, 'étranger');
    egal((await brut(port, requete('GET', '/api/wifi/info', port, { hote: `127.0.0.1:${port + 1}` }))).code, 403, 'autre port');
    egal((await brut(port, 'GET /api/wifi/info HTTP/1.1\r\n\r\n')).code, 403, 'sans Host');
    egal((await brut(port, requete('GET', '/api/wifi/info', port, { hote: `localhost:${port}` }))).code, 200, 'localhost');
  });

  await verifier('contenu statique, marqueur d’hôte, 404 et 405, OPTIONS', async () => {
    const index = await brut(port, requete('GET', '/rejoindre-equipe?invite=123456', port));
    egal(index.code, 200, 'index');
    egal(index.entetes['content-type'], 'text/html; charset=utf-8', 'type html');
    vrai(index.corps.includes('<meta name="talmek-wifi-host" content="1" /></head>'), 'marqueur avant </head>');
    const icone = await brut(port, requete('GET', '/icones/camion.svg', port));
    egal([icone.code, icone.entetes['content-type']], [200, 'image/svg+xml'], 'icône');
    egal((await brut(port, requete('GET', '/assets/../index.html', port))).code, 404, 'deux points');
    egal((await brut(port, requete('GET', '/absent.png', port))).code, 404, 'absent');
    const supprimer = await brut(port, requete('DELETE', '/', port));
    egal([supprimer.code, supprimer.corps], [405, 'Method Not Allowed'], 'DELETE');
    egal((await brut(port, requete('OPTIONS', '/api/wifi/mutate', port))).code, 204, 'OPTIONS');
  });

  await verifier('connexion, instantané, mutation puis tirage par le poste principal', async () => {
    const sel = await brut(port, requete('GET', '/api/wifi/salt?identifiant=AWA', port));
    egal(JSON.parse(sel.corps).sel_hex, '00112233445566778899aabbccddeeff', 'sel');
    const faux = await brut(port, requete('POST', '/api/wifi/login', port, { corps: { identifiant: 'awa', pin_hash_hex: hex64('9'), mot_de_passe_hash_hex: hex64('2') } }));
    egal([faux.code, JSON.parse(faux.corps).erreur], [401, 'Code PIN incorrect.'], 'mauvais PIN');
    const login = await brut(port, requete('POST', '/api/wifi/login', port, { corps: { identifiant: 'awa', pin_hash_hex: hex64('1'), mot_de_passe_hash_hex: hex64('2'), device_label: 'Téléphone boîte noire' } }));
    egal(login.code, 200, 'login');
    const jeton = JSON.parse(login.corps).token;
    vrai(/^[0-9a-f]{64}$/.test(jeton), 'jeton');
    egal((await brut(port, requete('GET', '/api/wifi/snapshot', port))).code, 401, 'sans jeton');
    const instant = JSON.parse((await brut(port, requete('GET', '/api/wifi/snapshot', port, { jeton }))).corps);
    egal(instant.tables.flotte_vehicules.map((r) => r.id), ['v1'], 'instantané');
    const mutation = await brut(port, requete('POST', '/api/wifi/mutate', port, { jeton, corps: { op_uuid: 'op-bn-1', type: 'upsert', table: 'flotte_vehicules', record: { id: 'v2', immatriculation: 'CD-456 é' } } }));
    egal(mutation.code, 200, 'mutation');
    const tire = JSON.parse(await invoquer('tirer_mutations_wifi'));
    egal(tire.mutations.map((m) => m.record?.id), ['v2'], 'tirage');
    egal(tire.mutations[0].record.immatriculation, 'CD-456 é', 'texte accentué intact');
  });

  await verifier('tête de 70 000 octets sans ligne vide : fermée sans réponse', async () => {
    const s = await connecter(port);
    const lecture = lireJusquALaFin(s, 30_000);
    s.write(`GET /${'a'.repeat(69_990)}`, () => undefined);
    const r = await lecture;
    s.destroy();
    egal(r.octets.length, 0, 'octets reçus');
    vrai(r.ferme !== 'delai', 'la connexion doit être fermée par le serveur');
  });

  await verifier('corps annoncé de 10 000 000 octets : réponse après 4 Mio lus, sans attendre le reste', async () => {
    const s = await connecter(port);
    const lecture = lireJusquALaFin(s, 60_000);
    s.on('error', () => undefined);
    s.write(`POST /api/wifi/mutate HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nContent-Length: 10000000\r\n\r\n`);
    const bloc = Buffer.alloc(65_536, 0x61);
    for (let envoye = 0; envoye < 4 * 1024 * 1024 + 65_536; envoye += bloc.length) {
      if (!s.write(bloc)) await new Promise((r) => s.once('drain', r));
    }
    const r = decouper((await lecture).octets);
    s.destroy();
    vrai(r.recue, 'une réponse est attendue');
    egal([r.code, JSON.parse(r.corps).erreur], [401, 'Jeton de session manquant.'], 'réponse');
  });

  // Connections held by the server: each sends one byte of a request head every second, so that
  // it neither completes its request nor reaches the 5-second read time-out (the 30-second limit
  // for a whole request is far enough).
  const tenir = (sockets) => {
    const tete = `GET /api/wifi/info HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nX-Remplissage: ${'x'.repeat(100)}`;
    let i = 0;
    const minuterie = setInterval(() => {
      for (const s of sockets) if (!s.destroyed) s.write(tete[i % tete.length]);
      i += 1;
    }, 1000);
    return () => clearInterval(minuterie);
  };

  await verifier('8 connexions servies et 64 en attente par adresse, au-delà fermées aussitôt ; une autre adresse servie', async () => {
    const tenues = [];
    const attente = [];
    let lacher = () => undefined;
    try {
      for (let i = 0; i < 8; i += 1) tenues.push(await connecter(port, '127.0.0.2'));
      for (const s of [...tenues]) s.on('error', () => undefined);
      lacher = tenir(tenues);
      for (let i = 0; i < 64; i += 1) attente.push(await connecter(port, '127.0.0.2'));
      for (const s of attente) s.on('error', () => undefined);
      // The accept loop takes them in order; the next one from this address finds the share and
      // the waiting list full and is closed without an answer.
      // It sends a whole request: served or queued, it would get an answer or wait.
      const enTrop = await connecter(port, '127.0.0.2');
      enTrop.on('error', () => undefined);
      const lectureEnTrop = lireJusquALaFin(enTrop, 20_000);
      enTrop.write(requete('GET', '/api/wifi/info', port));
      const r = await lectureEnTrop;
      enTrop.destroy();
      vrai(r.ferme !== 'delai' && r.octets.length === 0, `au-delà de la file : fermée sans réponse (${r.ferme}, ${r.octets.length} octets)`);
      vrai(tenues.concat(attente).every((s) => !s.destroyed && s.readyState === 'open'), 'les 72 premières restent ouvertes');
      const autre = await brut(port, requete('GET', '/api/wifi/info', port), { source: '127.0.0.3', delaiMs: 20_000 });
      egal(autre.code, 200, 'autre appareil servi pendant ce temps');
    } finally {
      lacher();
      for (const s of [...tenues, ...attente]) s.destroy();
    }
    await dormir(1000);  // the server sees them leave
  });

  await verifier('64 connexions servies en tout : la suivante attend son tour, servie quand une place se libère', async () => {
    const tenues = [];
    let lacher = () => undefined;
    try {
      for (let a = 0; a < 8; a += 1)
        for (let i = 0; i < 8; i += 1) tenues.push(await connecter(port, `127.0.1.${a + 10}`));
      for (const s of tenues) s.on('error', () => undefined);
      lacher = tenir(tenues);
      await dormir(1500);
      const s = await connecter(port, '127.0.1.99');
      let repondu = false;
      s.once('data', () => { repondu = true; });
      const lecture = lireJusquALaFin(s, 30_000);
      s.write(requete('GET', '/api/wifi/info', port));
      await dormir(2000);
      vrai(!repondu, 'pas de réponse tant que les 64 places sont prises');
      tenues.pop().destroy();  // a served connection ends: the waiting one gets its turn
      const r = decouper((await lecture).octets);
      s.destroy();
      egal(r.code, 200, 'servie après son tour');
    } finally {
      lacher();
      for (const s of tenues) s.destroy();
    }
    await dormir(1000);
  });

  await verifier('connexion muette fermée par le délai de lecture', async () => {
    const s = await connecter(port, '127.0.0.4');
    const r = await lireJusquALaFin(s, 40_000);
    s.destroy();
    vrai(r.ferme !== 'delai' && r.octets.length === 0, `fermée sans réponse (${r.ferme})`);
  });

  await verifier('arrêt par la commande : plus rien n’écoute', async () => {
    await invoquer('arreter_serveur_wifi');
    await dormir(300);
    const refus = await connecter(port).then((s) => (s.destroy(), false), () => true);
    vrai(refus, 'connexion refusée après l’arrêt');
  });
} catch (e) {
  echecs += 1;
  console.log(`ÉCHEC ${e?.message ?? e}`);
} finally {
  hote.stdin.end();
  const fin = new Promise((r) => hote.once('exit', r));
  await Promise.race([fin, dormir(15_000)]);
  if (hote.exitCode === null) hote.kill('SIGKILL');
  rmSync(donnees, { recursive: true, force: true });
}
console.log(`${reussis} passed, ${echecs} failed`);
process.exit(echecs === 0 && reussis > 0 ? 0 : 1);
