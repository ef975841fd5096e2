// The shell's layer for backups and synchronisation: the backup dialog, the conflict dialog over
// any screen while conflicts wait, and the message of the last resolution.
import { useEffect, useState } from 'preact/hooks';
import { definirStructureCourante } from '../../settings/structure';
import { conflitsEnAttente, ecouterConflits, viderConflits, type EntreeConflit } from '../../sync/conflits';
import { annoncerDonneesModifiees } from '../../sync/evenements';
import type { CouchesCoquille } from '../shell/extensions';
import { useCoquille } from '../shell/contexte';
import { dialogueSauvegarde, ecouterDialogueSauvegarde, fermerDialogueSauvegarde, signalerTravailSauvegarde, type DemandeSauvegarde } from './etat';
import { ModaleConflitsSync } from './ModaleConflitsSync';
import { ModaleSauvegarde } from './ModaleSauvegarde';
import './donnees.css';

export function CouchesDonnees() {
  const c = useCoquille();
  const [demande, setDemande] = useState<DemandeSauvegarde | null>(dialogueSauvegarde);
  const [file, setFile] = useState<readonly EntreeConflit[]>(conflitsEnAttente);
  const [message, setMessage] = useState('');
  useEffect(() => ecouterDialogueSauvegarde(setDemande), []);
  useEffect(() => ecouterConflits(setFile), []);
  const utilisateur = c.compte?.identifiant ?? 'proprietaire';
  const premier = file[0];

  return (
    <>
      {demande && (
        <ModaleSauvegarde
          key={demande.mode}
          mode={demande.mode}
          fichier={demande.fichier}
          utilisateur={utilisateur}
          onTravail={signalerTravailSauvegarde}
          onRestauree={async (r) => {
            if (r.structure) definirStructureCourante(r.structure);
            annoncerDonneesModifiees();
            await c.rafraichirComptages();
          }}
          onFermer={(texte) => {
            fermerDialogueSauvegarde();
            if (texte) demande.surMessage?.(texte);
          }}
        />
      )}
      {premier && (
        <ModaleConflitsSync
          key={premier.table + ':' + premier.id}
          file={file}
          contexte={{ utilisateur, collaborateur: c.collaborateur }}
          onMessage={setMessage}
          annonce={message}
          onResolu={() => {
            void c.rafraichirComptages();
            c.onDonneesModifiees();
          }}
        />
      )}
      {message && !premier && (
        <div class="message-synchronisation" role="status" data-testid="message-synchronisation">
          <span>{message}</span>
          <button type="button" class="bouton bouton-discret" onClick={() => setMessage('')}>
            Fermer
          </button>
        </div>
      )}
    </>
  );
}

/** The layer and its two back steps, handed to the shell (ui/ecrans.ts). */
export const COUCHES_DONNEES: CouchesCoquille = {
  composants: [CouchesDonnees],
  sauvegarde: { active: () => dialogueSauvegarde() !== null, fermer: fermerDialogueSauvegarde },
  conflits: { active: () => conflitsEnAttente().length > 0, fermer: viderConflits },
};
