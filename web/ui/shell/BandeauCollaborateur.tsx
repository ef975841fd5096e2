// The collaborator status banner: connection state, waiting changes, "Synchroniser" and
// "Déconnexion".
import { useState } from 'preact/hooks';
import type { LiaisonCollaborateur } from './contexte';

export function BandeauCollaborateur({ liaison, onDeconnexion }: { liaison: LiaisonCollaborateur; onDeconnexion(): void }) {
  const [synchro, setSynchro] = useState(false);
  const synchroniser = async () => {
    setSynchro(true);
    try {
      await liaison.synchroniser();
    } finally {
      setSynchro(false);
    }
  };
  const attente = liaison.enAttente > 0 ? ' · ' + liaison.enAttente + ' modification(s) en attente d\'envoi' : '';
  return (
    <div class={'bandeau-collaborateur' + (liaison.enLigne ? '' : ' hors-ligne')} role="status" data-testid="bandeau-collaborateur">
      <span data-testid="etat-collaborateur">{(liaison.enLigne ? 'Wi-Fi synchronisé' : 'Hors ligne') + attente}</span>
      <span class="bandeau-actions">
        <button type="button" class="bouton bouton-discret" data-testid="bouton-synchroniser" disabled={synchro} onClick={() => void synchroniser()}>
          Synchroniser
        </button>
        <button type="button" class="bouton bouton-discret" data-testid="bouton-deconnexion-wifi" onClick={onDeconnexion}>
          Déconnexion
        </button>
      </span>
    </div>
  );
}
