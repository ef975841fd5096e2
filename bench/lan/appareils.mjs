// Collaborators' devices for bench/lan/charge.mjs, on their own thread: 10 pollers reading the
// snapshot every 4 s (conditionally, accepting gzip, as the collaborator client does) and, unless
// told otherwise, 4 writers posting a mutation every 50 ms, each from its own loopback address.
// Posts back the measured latencies and bytes.
import { randomUUID } from 'node:crypto';
import net from 'node:net';
import { parentPort, workerData } from 'node:worker_threads';

const { port, jetons, duree, table, lignes, redacteurs = true } = workerData;
const appareil = (i) => `127.0.0.${10 + i}`;
const attendre = (ms) => new Promise((r) => setTimeout(r, ms));

// A bare socket client (no HTTP library on the way): sends the request, counts the bytes up to
// the server's close, reads the status from the first line.
function requete(methode, chemin, { corps = '', jeton, depuis, entetes = '' }) {
  return new Promise((resoudre, rejeter) => {
    const debut = performance.now();
    const s = net.connect({ host: '127.0.0.1', port, localAddress: depuis });
    let premier = null;
    let tete = '';
    let octets = 0;
    s.on('connect', () => {
      s.write(
        `${methode} ${chemin} HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nAuthorization: Bearer ${jeton}\r\n${entetes}` +
          (corps ? `Content-Type: application/json\r\nContent-Length: ${Buffer.byteLength(corps)}\r\n` : '') +
          `\r\n${corps}`,
      );
    });
    s.on('data', (m) => {
      premier ??= m.subarray(0, 12).toString('latin1');
      if (tete.length < 2048) tete += m.subarray(0, 2048).toString('latin1');
      octets += m.length;
    });
    s.on('end', () => {
      const etiquette = /\r\nETag: ([^\r]*)/i.exec(tete)?.[1];
      resoudre({ statut: Number(premier?.slice(9, 12)), octets, etiquette, ms: performance.now() - debut });
    });
    s.on('error', rejeter);
  });
}

const fin = performance.now() + duree;
const mesures = {
  instantane: [], mutation: [], erreurs: 0, fenetresInstantane: [],
  // Per answer kind: 200 (changed) and 304 (unchanged), latencies and bytes received.
  change: { ms: [], octets: [] }, inchange: { ms: [], octets: [] },
};
const absolu = () => performance.timeOrigin + performance.now();

async function sondeur(i) {
  let etiquette = null;
  await attendre(i * 400);
  while (performance.now() < fin) {
    const debut = performance.now();
    const t0 = absolu();
    const entetes = `Accept-Encoding: gzip\r\n${etiquette ? `If-None-Match: ${etiquette}\r\n` : ''}`;
    const r = await requete('GET', '/api/wifi/snapshot', { jeton: jetons[i], depuis: appareil(i), entetes });
    if (r.statut === 200 || r.statut === 304) {
      mesures.instantane.push(r.ms);
      mesures.fenetresInstantane.push([t0, absolu()]);
      const genre = r.statut === 200 ? mesures.change : mesures.inchange;
      genre.ms.push(r.ms);
      genre.octets.push(r.octets);
      if (r.etiquette) etiquette = r.etiquette;
    } else mesures.erreurs++;
    await attendre(Math.max(0, 4000 - (performance.now() - debut)));
  }
}

async function redacteur(i) {
  while (performance.now() < fin) {
    const cible = lignes[Math.floor(Math.random() * lignes.length)];
    const corps = JSON.stringify({
      op_uuid: randomUUID(), type: 'upsert', table,
      record: { id: cible.id, montant: cible.montant + 1, libelle: 'Versement corrigé', date: '16/01/2026' },
    });
    const r = await requete('POST', '/api/wifi/mutate', { corps, jeton: jetons[i], depuis: appareil(i) });
    if (r.statut === 200) mesures.mutation.push(r.ms); else mesures.erreurs++;
    await attendre(50);
  }
}

await Promise.all([...Array.from({ length: 10 }, (_, i) => sondeur(i)), ...(redacteurs ? [10, 11, 12, 13] : []).map((i) => redacteur(i))]);
parentPort.postMessage(mesures);
