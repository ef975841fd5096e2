// The owner's lasting message about collaborators' changes received but not stored in the
// records: how many wait, which ones, and why. It stays until a pull cycle finds nothing waiting.
import { useEffect, useState } from 'preact/hooks';
import { EVT_TIRAGE, dernierTirage, type AttenteEquipe, type BilanTirage } from '../../bridge/equipe';

/** The message's sentences, in order. */
export function phrasesAttente(a: AttenteEquipe): string[] {
  const phrases: string[] = [];
  if (a.enAttente > 0) {
    phrases.push(
      a.enAttente === 1
        ? "1 modification reçue d'un collaborateur n'est pas encore enregistrée sur cet appareil."
        : `${a.enAttente} modifications reçues des collaborateurs ne sont pas encore enregistrées sur cet appareil.`,
    );
  }
  if (a.enMemoireSeulement) {
    phrases.push(
      "Elles n'ont pas pu être écrites sur cet appareil : libérez de l'espace de stockage. Elles restent sur le serveur d'équipe jusqu'à leur enregistrement, même si l'application est fermée.",
    );
  } else if (a.enAttente > 0) {
    phrases.push('Elles sont gardées sur cet appareil et de nouveaux essais ont lieu toutes les 2 secondes.');
  }
  if (a.ecartees > 0) {
    phrases.push(
      a.ecartees === 1
        ? "1 modification d'équipe est mise de côté sur cet appareil (enregistrement impossible après plusieurs essais)."
        : `${a.ecartees} modifications d'équipe sont mises de côté sur cet appareil (enregistrement impossible après plusieurs essais).`,
    );
  }
  if (a.raison) phrases.push('Raison : ' + a.raison);
  return phrases;
}

export function AlerteEquipe() {
  const [attente, setAttente] = useState<AttenteEquipe | undefined>(() => dernierTirage()?.attente);
  useEffect(() => {
    const surTirage = (e: Event) => setAttente((e as CustomEvent<BilanTirage>).detail?.attente);
    window.addEventListener(EVT_TIRAGE, surTirage);
    return () => window.removeEventListener(EVT_TIRAGE, surTirage);
  }, []);
  if (!attente) return null;
  return (
    <div class="alerte-equipe" role="alert" data-testid="alerte-equipe">
      <strong>Modifications d'équipe en attente</strong>
      {phrasesAttente(attente).map((p) => (
        <p key={p}>{p}</p>
      ))}
      {attente.apercu.length > 0 && (
        <ul data-testid="alerte-equipe-apercu">
          {attente.apercu.map((ligne, i) => (
            <li key={i}>{ligne}</li>
          ))}
          {attente.enAttente > attente.apercu.length && <li>{`… et ${attente.enAttente - attente.apercu.length} autre(s)`}</li>}
        </ul>
      )}
    </div>
  );
}
