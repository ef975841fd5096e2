// Dashboard buttons of the money screens.
import { useCoquille } from '../shell/contexte';

export function OutilsPilotage() {
  const c = useCoquille();
  return (
    <>
      {c.ecranDisponible('versements_jour') && (
        <button type="button" class="bouton bouton-principal" data-testid="bouton-versements-jour" onClick={() => c.ouvrirEcran('versements_jour')}>
          Versements du jour
        </button>
      )}
      {c.ecranDisponible('releve_conducteur') && (
        <button type="button" class="bouton" data-testid="bouton-releve" onClick={() => c.ouvrirEcran('releve_conducteur')}>
          Relevés conducteurs
        </button>
      )}
      {c.ecranDisponible('rentabilite') && (
        <button type="button" class="bouton" data-testid="bouton-rentabilite" onClick={() => c.ouvrirEcran('rentabilite')}>
          Rentabilité par véhicule
        </button>
      )}
    </>
  );
}
