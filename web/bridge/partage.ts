// Local sharing as the main device's screens see it: the server status shown, starting and
// stopping the team server (with its 2-second pull), publishing a fresh snapshot after a change
// made here, and revoking a connected device.
import {
  STATUT_ARRETE,
  arreterTirageEquipe,
  demarrerTirageEquipe,
  instantaneDeDemarrage,
  reprendreEquipe,
  statutDepuis,
  tirageEquipeActif,
  tirerEtAppliquer,
  type OptionsTirage,
  type StatutServeurWifi,
} from './equipe';
import { pontHote } from './pont';

/** The port asked for first; the server takes the next free one up to 47829, else any. */
export const PORT_PARTAGE = 47820;

let statut: StatutServeurWifi = { ...STATUT_ARRETE };
let options: OptionsTirage = {};
/** The port of the last start in this page: asked again, so that open pages and links keep working. */
let dernierPort = 0;
const abonnes = new Set<(s: StatutServeurWifi) => void>();

function changer(s: StatutServeurWifi): StatutServeurWifi {
  statut = s;
  if (s.actif && s.port > 0) dernierPort = s.port;
  for (const f of abonnes) f(s);
  return s;
}

/** The status last read or returned by the server (stopped until then). */
export function statutPartage(): StatutServeurWifi {
  return statut;
}

/** Calls `f` after every change of the shown status; returns the unsubscribe function. */
export function ecouterStatutPartage(f: (s: StatutServeurWifi) => void): () => void {
  abonnes.add(f);
  return () => abonnes.delete(f);
}

/** True where the desktop host offers the team server. */
export function partageDisponible(): boolean {
  return pontHote() !== null;
}

/**
 * Start-up of the main device's page: reads the server status (a reloaded page finds a server
 * still running) and resumes the pull with `opts`, kept for later starts.
 */
export async function reprendrePartage(opts: OptionsTirage = {}): Promise<StatutServeurWifi> {
  options = opts;
  return changer(await reprendreEquipe(opts));
}

/** Starts the server with a fresh snapshot and the 2-second pull; rejects with the host's text. */
export async function demarrerPartage(): Promise<StatutServeurWifi> {
  const pont = pontHote();
  if (!pont) throw new Error('Hôte natif absent.');
  const instantane = await instantaneDeDemarrage();
  const texte = await pont.invoke('demarrer_serveur_wifi', {
    port: dernierPort || PORT_PARTAGE,
    snapshotJson: instantane.texte,
  });
  const s = statutDepuis(texte);
  if (s.actif) {
    // The server holds this snapshot: the pull cycles send only what changes from now on.
    instantane.publie();
    demarrerTirageEquipe(options);
  }
  return changer(s);
}

/**
 * Stops the server, then pulls once more so that changes accepted just before the stop are
 * stored now rather than at the next start; the shown status becomes the stopped one.
 */
export async function arreterPartage(): Promise<StatutServeurWifi> {
  const pont = pontHote();
  if (!pont) throw new Error('Hôte natif absent.');
  await pont.invoke('arreter_serveur_wifi', {});
  arreterTirageEquipe();
  changer({ ...STATUT_ARRETE });
  // A cycle already running answers null: wait for the loop's cycle to end, then pull.
  for (let i = 0; i < 3 && (await tirerEtAppliquer()) === null; i++) await new Promise((r) => setTimeout(r, 200));
  return statut;
}

/**
 * After a change made on this device (record, account, invitation): while the server runs, one
 * pull cycle, which stores the collaborators' waiting changes and then publishes the snapshot.
 */
export function publierChangement(): void {
  if (statut.actif || tirageEquipeActif()) void tirerEtAppliquer();
}

/** Closes a collaborator's session on the server. */
export async function revoquerSessionWifi(token: string): Promise<void> {
  const pont = pontHote();
  if (!pont) throw new Error('Hôte natif absent.');
  await pont.invoke('revoquer_session_wifi', { token });
}
