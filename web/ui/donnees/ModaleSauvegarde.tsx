// The backup dialog: pass phrase, then an encrypted export or a restore, with its progress.
import { useEffect, useRef, useState } from 'preact/hooks';
import {
  MESSAGE_ECHEC_SAUVEGARDE,
  MESSAGE_PHRASE_COURTE,
  MESSAGE_RESTAURATION_INVALIDE,
  exporterSauvegarde,
  phraseAcceptable,
  restaurerSauvegarde,
  type ResultatRestauration,
} from '../../backup/sauvegarde';
import { Dialogue } from '../shell/Dialogue';
import type { ModeSauvegarde } from './etat';

export interface PropsModaleSauvegarde {
  mode: ModeSauvegarde;
  /** The file to restore. */
  fichier?: Blob;
  /** Identifier of the current account, for the journal. */
  utilisateur: string;
  /** Closes the dialog, with the message to show where the entry buttons are (if any). */
  onFermer(message?: string): void;
  /** After a restore: the identity and counts are refreshed by the caller. */
  onRestauree?(r: ResultatRestauration): void | Promise<void>;
  /** Tells whether an operation is running (the dialog cannot be closed meanwhile). */
  onTravail?(enCours: boolean): void;
}

interface Avancement {
  etape: string;
  fraction: number;
}

export function ModaleSauvegarde(p: PropsModaleSauvegarde) {
  const [phrase, setPhrase] = useState('');
  const [erreur, setErreur] = useState('');
  const [avancement, setAvancement] = useState<Avancement | null>(null);
  const exporter = p.mode === 'export';
  const enCours = avancement !== null;

  useEffect(() => () => p.onTravail?.(false), []);
  // The field is disabled while the work runs, which takes the focus away: a refusal gives it
  // back, so the phrase can be typed again at once.
  const champ = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (!enCours && erreur) champ.current?.focus();
  }, [enCours, erreur]);

  const suivi = (etape: string, fraction: number) => setAvancement({ etape, fraction });

  const valider = async (e: Event) => {
    e.preventDefault();
    if (enCours) return;
    if (!phraseAcceptable(phrase)) {
      setErreur(MESSAGE_PHRASE_COURTE);
      return;
    }
    setErreur('');
    setAvancement({ etape: 'Préparation…', fraction: 0 });
    p.onTravail?.(true);
    try {
      if (exporter) {
        const r = await exporterSauvegarde(phrase, { suivi });
        p.onTravail?.(false);
        if (r.fermer) p.onFermer(r.message);
        else setErreur(r.message);
        return;
      }
      if (!p.fichier) throw new Error(MESSAGE_RESTAURATION_INVALIDE);
      const r = await restaurerSauvegarde(p.fichier, phrase, p.utilisateur, { suivi });
      // The data are restored: a failed refresh of what is shown does not undo that.
      await Promise.resolve(p.onRestauree?.(r)).catch(() => undefined);
      p.onTravail?.(false);
      p.onFermer(`Sauvegarde restaurée : ${r.tablesRestaurees} module(s), ${r.lignesRestaurees} fiche(s).`);
    } catch {
      p.onTravail?.(false);
      setErreur(exporter ? MESSAGE_ECHEC_SAUVEGARDE : MESSAGE_RESTAURATION_INVALIDE);
    } finally {
      setAvancement(null);
    }
  };

  const titre = exporter ? 'Exporter une sauvegarde chiffrée' : 'Restaurer une sauvegarde chiffrée';
  return (
    <Dialogue titre="Sauvegarde chiffrée AES-256-GCM" entete={titre} testid="dialogue-sauvegarde" onEchap={() => !enCours && p.onFermer()}>
      <form data-testid="modal-sauvegarde" onSubmit={(e) => void valider(e)}>
        <p class="texte-discret sauvegarde-intro">Chiffrement local AES-256-GCM (PBKDF2 600 000 itérations). Conservez soigneusement cette phrase secrète.</p>
        <label class="champ">
          <span class="champ-libelle">Phrase secrète *</span>
          <input
            ref={champ}
            type="password"
            data-testid="input-phrase-sauvegarde"
            placeholder="6 caractères minimum"
            autoComplete={exporter ? 'new-password' : 'current-password'}
            value={phrase}
            disabled={enCours}
            aria-invalid={erreur !== ''}
            aria-describedby={erreur ? 'erreur-sauvegarde' : undefined}
            onInput={(e) => {
              setPhrase((e.target as HTMLInputElement).value);
              setErreur('');
            }}
          />
        </label>
        {erreur && (
          <p class="message-erreur" role="alert" id="erreur-sauvegarde" data-testid="erreur-sauvegarde">
            {erreur}
          </p>
        )}
        {avancement && (
          <div class="avancement" role="status">
            <span>{avancement.etape}</span>
            <progress max={100} value={Math.round(avancement.fraction * 100)} aria-label={avancement.etape} />
          </div>
        )}
        <div class="actions">
          <button type="button" class="bouton" disabled={enCours} onClick={() => p.onFermer()}>
            Annuler
          </button>
          <button type="submit" class="bouton bouton-principal" data-testid="confirmer-sauvegarde" disabled={enCours}>
            {exporter ? 'Chiffrer et enregistrer' : 'Déchiffrer et restaurer'}
          </button>
        </div>
      </form>
    </Dialogue>
  );
}
