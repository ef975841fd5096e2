// Dashboard notice shown after an update until it is dismissed.
import { useState } from 'preact/hooks';
import { avisMiseAJourEnAttente, fermerAvisMiseAJour } from '../../settings/rappels';
import { useCoquille } from '../shell/contexte';

export function CarteVersionInstallee() {
  const c = useCoquille();
  const [version, setVersion] = useState(avisMiseAJourEnAttente);
  if (!version || c.collaborateur) return null;
  const fermer = () => {
    fermerAvisMiseAJour();
    setVersion(null);
  };
  return (
    <section class="carte carte-version-installee" data-testid="carte-version-installee" aria-labelledby="titre-version-installee">
      <h2 id="titre-version-installee">{'Version ' + version + ' installée'}</h2>
      <p>Vos données sont intactes et l'application continue de fonctionner entièrement hors ligne.</p>
      <div class="actions">
        {c.ecranDisponible('mises_a_jour') && (
          <button
            type="button"
            class="bouton bouton-principal"
            onClick={() => {
              fermer();
              c.ouvrirEcran('mises_a_jour');
            }}
          >
            Lire le journal des mises à jour
          </button>
        )}
        <button type="button" class="bouton" onClick={fermer}>
          Fermer
        </button>
      </div>
    </section>
  );
}
