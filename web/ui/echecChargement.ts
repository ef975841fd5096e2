// What the page shows when part of the application's code cannot be loaded (a file missing from
// an incomplete installation, a team server that stopped answering): a clear message and a way
// to try again, never a blank page.
import { IDENTITE_APPLICATION } from '../modules/identite';
import { messageErreur } from '../commun/erreurs';

export const MSG_ECHEC_CHARGEMENT =
  "Une partie de l'application n'a pas pu être chargée. Vérifiez la connexion à l'appareil principal ou réinstallez l'application, puis réessayez.";

/** Replaces the content of `racine` with the failure message, its cause and a retry button. */
export function afficherEchecChargement(racine: HTMLElement, erreur: unknown): void {
  const principal = document.createElement('main');
  principal.className = 'ecran-connexion';
  principal.setAttribute('data-testid', 'echec-chargement');
  const carte = document.createElement('div');
  carte.className = 'carte carte-connexion';
  const titre = document.createElement('h1');
  titre.className = 'connexion-titre';
  titre.textContent = IDENTITE_APPLICATION.nom;
  const message = document.createElement('p');
  message.className = 'message-erreur';
  message.setAttribute('role', 'alert');
  message.textContent = MSG_ECHEC_CHARGEMENT;
  const detail = document.createElement('p');
  detail.className = 'texte-secondaire';
  detail.textContent = 'Détail : ' + messageErreur(erreur);
  const bouton = document.createElement('button');
  bouton.type = 'button';
  bouton.className = 'bouton bouton-principal';
  bouton.textContent = 'Réessayer';
  bouton.addEventListener('click', () => location.reload());
  carte.append(titre, message, detail, bouton);
  principal.append(carte);
  racine.replaceChildren(principal);
}
