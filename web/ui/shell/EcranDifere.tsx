// A screen whose code is loaded the first time it is shown, so that start-up only fetches and
// compiles the shell and the dashboard. While it loads, a short status line; when its code cannot
// be loaded (an incomplete installation, a team server that stopped answering), a clear message
// and a retry button instead of a blank screen.
import type { ComponentType } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { messageErreur } from '../../commun/erreurs';

export const MSG_ECRAN_EN_CHARGEMENT = "Chargement de l'écran…";
export const MSG_ECRAN_INDISPONIBLE = "Cet écran n'a pas pu être chargé. Vérifiez la connexion à l'appareil principal, puis réessayez.";

type Chargeur = () => Promise<ComponentType>;

/** A screen component that loads `charger` once (shared by every mount) and then shows it. */
export function ecranDifere(charger: Chargeur): ComponentType {
  let charge: ComponentType | undefined;
  let enCours: Promise<ComponentType> | undefined;
  const obtenir = () => {
    enCours ??= charger().then(
      (c) => (charge = c),
      (e: unknown) => {
        // The next attempt loads again.
        enCours = undefined;
        throw e;
      },
    );
    return enCours;
  };
  return function EcranCharge() {
    const [composant, setComposant] = useState<ComponentType | undefined>(() => charge);
    const [echec, setEchec] = useState<string | null>(null);
    const [essai, setEssai] = useState(0);
    useEffect(() => {
      if (composant) return;
      let actif = true;
      obtenir().then(
        (c) => actif && setComposant(() => c),
        (e: unknown) => actif && setEchec(messageErreur(e)),
      );
      return () => {
        actif = false;
      };
    }, [essai]);
    if (composant) {
      const C = composant;
      return <C />;
    }
    if (echec !== null) {
      return (
        <div class="ecran-indisponible" data-testid="ecran-indisponible">
          <p class="message-erreur" role="alert">
            {MSG_ECRAN_INDISPONIBLE}
          </p>
          <p>{'Détail : ' + echec}</p>
          <button
            type="button"
            class="bouton bouton-principal"
            onClick={() => {
              setEchec(null);
              setEssai((n) => n + 1);
            }}
          >
            Réessayer
          </button>
        </div>
      );
    }
    return (
      <p class="chargement" role="status" data-testid="ecran-en-chargement">
        {MSG_ECRAN_EN_CHARGEMENT}
      </p>
    );
  };
}
