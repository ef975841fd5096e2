// Alignment and spacing bar of the module list table.
import type { JSX } from 'preact';
import {
  LIGNE_ENTETE,
  changerDensite,
  modifierCellule,
  modifierColonne,
  resoudreAlignement,
  type AlignementH,
  type AlignementV,
  type Densite,
  type MiseEnPageTableau,
  type ReglageCellule,
} from './page';

export type PorteeAlignement = 'cellule' | 'colonne';

export interface SelectionAlignement {
  ligneId: string;
  colCle: string;
  estEntete: boolean;
  libelleCol: string;
  /** 1-based row number shown to the user; 0 for the header. */
  indexLigne: number;
}

/** Text naming the selected cell. */
export function libelleCible(sel: SelectionAlignement | null): string {
  if (!sel) return 'Cliquez sur une cellule du tableau';
  return sel.estEntete ? 'En-tête · ' + sel.libelleCol : `Ligne ${sel.indexLigne} · ${sel.libelleCol}`;
}

/** The layout after one choice of the bar (not yet saved). */
export function appliquerChoix(
  mep: MiseEnPageTableau,
  sel: SelectionAlignement | null,
  portee: PorteeAlignement,
  choix: ReglageCellule,
): MiseEnPageTableau {
  if (!sel) return choix.pad ? changerDensite(mep, choix.pad) : mep;
  if (portee === 'colonne') return modifierColonne(mep, sel.colCle, choix);
  return modifierCellule(mep, sel.estEntete ? LIGNE_ENTETE : sel.ligneId, sel.colCle, choix);
}

export interface ProprietesBarreAlignement {
  miseEnPage: MiseEnPageTableau;
  selection: SelectionAlignement | null;
  portee: PorteeAlignement;
  /** Field type of the selected column, for its default alignment. */
  typeColonne?: string;
  onPortee: (p: PorteeAlignement) => void;
  /** Receives the new layout; the caller saves it and shows it. */
  onChange: (mep: MiseEnPageTableau) => void;
  onReinitialiser: () => void;
}

const H: [AlignementH, string][] = [['left', 'Gauche'], ['center', 'Centré'], ['right', 'Droite']];
const V: [AlignementV, string][] = [['top', 'Haut'], ['middle', 'Milieu'], ['bottom', 'Bas']];
const PAD: [Densite, string][] = [['compact', 'Compact'], ['normal', 'Normal'], ['confort', 'Confort']];

export function BarreAlignement(p: ProprietesBarreAlignement): JSX.Element {
  const sel = p.selection;
  const effectif = sel
    ? resoudreAlignement(p.miseEnPage, sel.estEntete ? LIGNE_ENTETE : sel.ligneId, sel.colCle, p.typeColonne)
    : { h: 'left' as AlignementH, v: 'middle' as AlignementV, pad: p.miseEnPage.densiteGlobale };
  const choisir = (c: ReglageCellule) => p.onChange(appliquerChoix(p.miseEnPage, sel, p.portee, c));
  const bouton = (actif: boolean, testId: string, libelle: string, action: () => void, inactif = false) => (
    <button type="button" class={'bouton' + (actif ? ' bouton-principal' : '')} aria-pressed={actif} data-testid={testId} disabled={inactif} onClick={action}>
      {libelle}
    </button>
  );
  return (
    <div role="toolbar" aria-label="Alignement et espacement des cellules du tableau" data-testid="barre-alignement-cellules" class="barre-alignement">
      <span class="barre-alignement-cible">{libelleCible(sel)}</span>
      <span class="barre-alignement-groupe">
        Portée :{bouton(p.portee === 'cellule', 'align-portee-cellule', 'Cellule', () => p.onPortee('cellule'))}
        {bouton(p.portee === 'colonne', 'align-portee-colonne', 'Colonne', () => p.onPortee('colonne'))}
      </span>
      <span class="barre-alignement-groupe">
        Horizontal :{H.map(([v, l]) => bouton(effectif.h === v, 'align-h-' + v, l, () => choisir({ h: v }), !sel))}
      </span>
      <span class="barre-alignement-groupe">
        Vertical :{V.map(([v, l]) => bouton(effectif.v === v, 'align-v-' + v, l, () => choisir({ v }), !sel))}
      </span>
      <span class="barre-alignement-groupe">
        Marges :{PAD.map(([v, l]) => bouton(effectif.pad === v, 'align-pad-' + v, l, () => choisir({ pad: v })))}
      </span>
      <button type="button" class="bouton" data-testid="align-reset" onClick={p.onReinitialiser}>
        Réinitialiser
      </button>
    </div>
  );
}
