// Entry buttons for encrypted backups and synchronisation packages, for the owner of the main
// device. One component, so that it moves as a whole to the screen that will carry it.
import { useRef, useState } from 'preact/hooks';
import { exporterPaquet, importerPaquet } from '../../sync/paquet';
import { useCoquille } from '../shell/contexte';
import { ouvrirDialogueSauvegarde } from './etat';

/** Accepted by the restore picker. */
export const FICHIERS_SAUVEGARDE = 'application/json,.json';
/** Accepted by the package picker. */
export const FICHIERS_PAQUET = 'application/json';

export function OutilsDonnees() {
  const c = useCoquille();
  const [message, setMessage] = useState('');
  const [enCours, setEnCours] = useState(false);
  const choixSauvegarde = useRef<HTMLInputElement>(null);
  const choixPaquet = useRef<HTMLInputElement>(null);
  if (c.collaborateur || c.compte?.role !== 'proprietaire') return null;
  const utilisateur = c.compte.identifiant;

  const fichierChoisi = (e: Event): File | null => {
    const entree = e.target as HTMLInputElement;
    const f = entree.files?.[0] ?? null;
    // The same file may be chosen again later.
    entree.value = '';
    return f;
  };

  const exporterLePaquet = async () => {
    setEnCours(true);
    setMessage('');
    try {
      setMessage((await exporterPaquet()).message);
    } finally {
      setEnCours(false);
    }
  };

  const importerLePaquet = async (f: File) => {
    setEnCours(true);
    setMessage('');
    try {
      const r = await importerPaquet(f, utilisateur);
      setMessage(r.message);
      if (r.ok) {
        await c.rafraichirComptages();
        c.onDonneesModifiees();
      }
    } finally {
      setEnCours(false);
    }
  };

  return (
    <>
      <button
        type="button"
        class="bouton"
        data-testid="btn-exporter-sauvegarde"
        disabled={enCours}
        onClick={() => ouvrirDialogueSauvegarde({ mode: 'export', surMessage: setMessage })}
      >
        Exporter sauvegarde AES-256-GCM
      </button>
      <button type="button" class="bouton" data-testid="btn-restaurer-sauvegarde" disabled={enCours} onClick={() => choixSauvegarde.current?.click()}>
        Restaurer sauvegarde
      </button>
      <input
        ref={choixSauvegarde}
        type="file"
        accept={FICHIERS_SAUVEGARDE}
        hidden
        aria-label="Fichier de sauvegarde à restaurer"
        data-testid="fichier-sauvegarde"
        onChange={(e) => {
          const f = fichierChoisi(e);
          if (f) ouvrirDialogueSauvegarde({ mode: 'restauration', fichier: f, surMessage: setMessage });
        }}
      />
      <button type="button" class="bouton" data-testid="btn-exporter-paquet" disabled={enCours} onClick={() => void exporterLePaquet()}>
        Exporter paquet de synchronisation
      </button>
      <button type="button" class="bouton" data-testid="btn-importer-paquet" disabled={enCours} onClick={() => choixPaquet.current?.click()}>
        Importer paquet de synchronisation
      </button>
      <input
        ref={choixPaquet}
        type="file"
        accept={FICHIERS_PAQUET}
        hidden
        aria-label="Paquet de synchronisation à importer"
        data-testid="fichier-paquet"
        onChange={(e) => {
          const f = fichierChoisi(e);
          if (f) void importerLePaquet(f);
        }}
      />
      {message && (
        <p class="boite-info message-donnees" role="status" data-testid="message-donnees">
          <span>{message}</span>
          <button type="button" class="bouton bouton-discret" onClick={() => setMessage('')}>
            Fermer
          </button>
        </p>
      )}
    </>
  );
}
