// The application's own dialogs: a centred box (confirmations, unsaved changes) and a side or
// bottom panel (menus, a row's actions), both modal over a veil.
import type { ComponentChildren } from 'preact';
import { useRef } from 'preact/hooks';
import { useDialogueModal } from '../../commun/dialogueModal';
import { Icone } from '../../commun/Icone';

export interface PropsDialogue {
  /** Accessible name; also the heading unless `entete` is given. */
  titre: string;
  entete?: string;
  testid: string;
  /** A question that needs an answer (role "alertdialog"). */
  alerte?: boolean;
  /** Extra class of the box (for example "dialogue-large"). */
  classe?: string;
  /** What Escape does (the dialog's cancel button); absent, Escape does nothing here. */
  onEchap?: () => void;
  children: ComponentChildren;
}

export function Dialogue(p: PropsDialogue) {
  const boite = useRef<HTMLDivElement>(null);
  const touche = useDialogueModal(boite, p.onEchap);
  return (
    <div class="voile">
      <div
        ref={boite}
        class={'dialogue' + (p.classe ? ' ' + p.classe : '')}
        role={p.alerte ? 'alertdialog' : 'dialog'}
        aria-modal="true"
        aria-label={p.titre}
        data-testid={p.testid}
        onKeyDown={touche}
      >
        <h2>{p.entete ?? p.titre}</h2>
        {p.children}
      </div>
    </div>
  );
}

export interface PropsPanneau {
  /** Accessible name, shown in the panel's bar. */
  titre: string;
  testid: string;
  /** Extra class of the panel (for example "feuille-actions"). */
  classe?: string;
  /** Class of the title in the bar. */
  classeTitre?: string;
  /** Chevron and cross icons in the bar's buttons. */
  icones?: boolean;
  onRetour(): void;
  /** Also called by a click on the veil. */
  onFermer(): void;
  children: ComponentChildren;
}

export function Panneau(p: PropsPanneau) {
  const panneau = useRef<HTMLDivElement>(null);
  const touche = useDialogueModal(panneau, p.onFermer);
  return (
    <div class="voile" onClick={p.onFermer}>
      <div
        ref={panneau}
        onKeyDown={touche}
        class={'panneau-menu' + (p.classe ? ' ' + p.classe : '')}
        role="dialog"
        aria-modal="true"
        aria-label={p.titre}
        data-testid={p.testid}
        onClick={(e) => e.stopPropagation()}
      >
        <div class="panneau-barre">
          <button type="button" class="bouton bouton-discret" onClick={p.onRetour}>
            {p.icones && <Icone nom="chevron-gauche" />}
            {p.icones ? ' Retour' : 'Retour'}
          </button>
          <strong class={p.classeTitre}>{p.titre}</strong>
          <button type="button" class="bouton bouton-discret" onClick={p.onFermer}>
            {p.icones && <Icone nom="fermer" />}
            {p.icones ? ' Fermer' : 'Fermer'}
          </button>
        </div>
        <div class="panneau-contenu">{p.children}</div>
      </div>
    </div>
  );
}
