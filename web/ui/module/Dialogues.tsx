// The module screen's dialogs: deletion confirmation, unsaved changes, and a row's actions panel.
import type { ComponentChildren } from 'preact';
import { libelleFiche } from '../../modules/fiche';
import type { Fiche } from '../../modules/modele';
import { Dialogue, Panneau } from '../shell/Dialogue';
import type { Suppression } from './vue';

export function DialogueSuppression(p: { suppression: Suppression; onAnnuler(): void; onConfirmer(): void }) {
  return (
    <Dialogue titre="Confirmer la suppression" testid="dialogue-suppression" alerte onEchap={p.onAnnuler}>
      <p>
        Voulez-vous supprimer définitivement <strong>{p.suppression.libelle}</strong> ? Cette opération est enregistrée dans
        le journal d'audit SHA-256.
      </p>
      <div class="actions">
        <button type="button" class="bouton" onClick={p.onAnnuler}>
          Annuler
        </button>
        <button type="button" class="bouton bouton-danger" onClick={p.onConfirmer}>
          Confirmer la suppression
        </button>
      </div>
    </Dialogue>
  );
}

export function DialogueQuitter(p: { onContinuer(): void; onAbandonner(): void; onEnregistrer(): void }) {
  return (
    <Dialogue titre="Modifications non enregistrées" testid="dialogue-quitter" alerte onEchap={p.onContinuer}>
      <p>
        Vous avez commencé à renseigner ce formulaire. Souhaitez-vous enregistrer avant de quitter ou abandonner vos
        modifications ?
      </p>
      <div class="actions">
        <button type="button" class="bouton" onClick={p.onContinuer}>
          Continuer la saisie
        </button>
        <button type="button" class="bouton bouton-danger" onClick={p.onAbandonner}>
          Abandonner
        </button>
        <button type="button" class="bouton bouton-principal" onClick={p.onEnregistrer}>
          Enregistrer
        </button>
      </div>
    </Dialogue>
  );
}

export interface PropsActionsLigne {
  fiche: Fiche;
  peutEcrire: boolean;
  peutSupprimer: boolean;
  onFermer(): void;
  onOuvrir(): void;
  onModifier(): void;
  onSupprimer(): void;
  /** Extra entries (document layer), between "Modifier" and "Supprimer". */
  extra?: ComponentChildren;
}

/** The "⋮" panel of a narrow-table row. */
export function ActionsLigne(p: PropsActionsLigne) {
  return (
    <Panneau
      titre={libelleFiche(p.fiche)}
      testid="actions-ligne"
      classe="feuille-actions"
      classeTitre="barre-contextuelle-titre"
      onRetour={p.onFermer}
      onFermer={p.onFermer}
    >
      <button type="button" class="entree-menu" onClick={p.onOuvrir}>
        Ouvrir la fiche détaillée
      </button>
      {p.peutEcrire && (
        <button type="button" class="entree-menu" onClick={p.onModifier}>
          Modifier l'enregistrement
        </button>
      )}
      {p.extra}
      {p.peutSupprimer && (
        <button type="button" class="entree-menu texte-danger" onClick={p.onSupprimer}>
          Supprimer
        </button>
      )}
    </Panneau>
  );
}
