// Cell alignment on the module list: alignment mode, selection, the bar and the cell attributes
// the list table applies. State per module, shared by the toggle, the bar and the table.
import type { ComponentChildren } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import type { DefinitionModule, Fiche } from '../modules/modele';
import { BarreAlignement, type PorteeAlignement, type SelectionAlignement } from './BarreAlignement';
import {
  LIGNE_ENTETE,
  PADDING_CSS,
  cleCellule,
  compterReglages,
  enregistrerMiseEnPage,
  lireMiseEnPage,
  reinitialiserMiseEnPage,
  resoudreAlignement,
  type MiseEnPageTableau,
} from './page';

interface EtatAlignement {
  mode: boolean;
  selection: SelectionAlignement | null;
  portee: PorteeAlignement;
  miseEnPage: MiseEnPageTableau;
}

const etats = new Map<string, EtatAlignement>();
const abonnes = new Set<() => void>();

function etatDe(moduleId: string): EtatAlignement {
  let e = etats.get(moduleId);
  if (!e) {
    e = { mode: false, selection: null, portee: 'cellule', miseEnPage: lireMiseEnPage(moduleId) };
    etats.set(moduleId, e);
  }
  return e;
}

function changer(moduleId: string, m: Partial<EtatAlignement>): void {
  etats.set(moduleId, { ...etatDe(moduleId), ...m });
  for (const f of abonnes) f();
}

/** Forgets the selection and reloads the stored layout (a module is opened again). */
export function rechargerAlignement(moduleId: string): void {
  etats.set(moduleId, { mode: false, selection: null, portee: 'cellule', miseEnPage: lireMiseEnPage(moduleId) });
  for (const f of abonnes) f();
}

function useEtat(moduleId: string): EtatAlignement {
  const [, setV] = useState(0);
  useEffect(() => {
    const f = () => setV((v) => v + 1);
    abonnes.add(f);
    return () => void abonnes.delete(f);
  }, []);
  return etatDe(moduleId);
}

const libelleColonne = (m: DefinitionModule, cle: string) => m.champs.find((c) => c.cle === cle)?.libelle ?? cle;
const typeColonne = (m: DefinitionModule, cle: string) => m.champs.find((c) => c.cle === cle)?.type;

/** Toggle of the alignment mode, in the list tools. */
/** The alignment mode switch of the list tools; `onChoisi` is told when it is used. */
export function BoutonAlignement({ module, fiches, onChoisi }: { module: DefinitionModule; fiches: Fiche[]; onChoisi?: () => void }) {
  const e = useEtat(module.id);
  const n = compterReglages(e.miseEnPage);
  const basculer = () => {
    onChoisi?.();
    if (e.mode) return changer(module.id, { mode: false });
    const premiere = fiches[0];
    const col = module.colonnes[0];
    const selection =
      e.selection ?? (premiere && col ? { ligneId: String(premiere.id ?? ''), colCle: col, estEntete: false, libelleCol: libelleColonne(module, col), indexLigne: 1 } : null);
    changer(module.id, { mode: true, selection, portee: e.selection ? e.portee : 'cellule' });
  };
  return (
    <button
      type="button"
      class={'bouton' + (e.mode ? ' bouton-principal' : '')}
      aria-pressed={e.mode}
      data-testid={'alignement-cellules-' + module.id}
      title="Ajuster l'alignement horizontal, vertical et les marges de chaque cellule du tableau"
      onClick={basculer}
    >
      {'Alignement' + (n > 0 ? ` (${n})` : '')}
    </button>
  );
}

/** The bar above the list, while alignment mode is on and the list has rows. */
export function BarreAlignementModule({ module, fiches }: { module: DefinitionModule; fiches: Fiche[] }): ComponentChildren {
  const e = useEtat(module.id);
  if (!e.mode || fiches.length === 0) return null;
  return (
    <BarreAlignement
      miseEnPage={e.miseEnPage}
      selection={e.selection}
      portee={e.portee}
      typeColonne={e.selection ? typeColonne(module, e.selection.colCle) : undefined}
      onPortee={(portee) => changer(module.id, { portee })}
      onChange={(mep) => changer(module.id, { miseEnPage: enregistrerMiseEnPage(module.id, mep) })}
      onReinitialiser={() => changer(module.id, { miseEnPage: reinitialiserMiseEnPage(module.id) })}
    />
  );
}

/** Hook: whether alignment mode is on for the module (the list then shows its full table). */
export function useModeAlignement(module: DefinitionModule): boolean {
  return useEtat(module.id).mode;
}

export interface CellulesAlignees {
  /** Attributes, style and handlers of a column header. */
  entete(colCle: string): Record<string, unknown>;
  /** Attributes, style and handlers of a body cell (row number from 1). */
  cellule(fiche: Fiche, colCle: string, indexLigne: number): Record<string, unknown>;
}

/** Hook of the list table: the effective layout of each cell and the selection handlers. */
export function useCellulesAlignees(module: DefinitionModule): CellulesAlignees {
  const e = useEtat(module.id);
  const style = (ligneId: string, col: string) => {
    const a = resoudreAlignement(e.miseEnPage, ligneId, col, typeColonne(module, col));
    return { a, style: { textAlign: a.h, verticalAlign: a.v, padding: PADDING_CSS[a.pad] } };
  };
  const selectionnee = (ligneId: string, col: string) => !!e.selection && e.selection.ligneId === ligneId && e.selection.colCle === col;
  return {
    entete(col) {
      const { style: s } = style(LIGNE_ENTETE, col);
      const choisir = () =>
        changer(module.id, {
          mode: true,
          portee: 'colonne',
          selection: { ligneId: LIGNE_ENTETE, colCle: col, estEntete: true, libelleCol: libelleColonne(module, col), indexLigne: 0 },
        });
      return {
        'data-col-key': col,
        style: { ...s, ...(selectionnee(LIGNE_ENTETE, col) && e.mode ? { outline: '2px solid #E8A808', outlineOffset: '-2px' } : {}) },
        title: e.mode ? 'Cliquer pour aligner cette colonne' : 'Cliquer pour trier (double-clic pour aligner)',
        onClickCapture: (ev: MouseEvent) => {
          if (!e.mode) return;
          ev.stopPropagation();
          ev.preventDefault();
          choisir();
        },
        onDblClick: choisir,
      };
    },
    cellule(fiche, col, indexLigne) {
      const id = String(fiche.id ?? '');
      const { a, style: s } = style(id, col);
      const choisir = () =>
        changer(module.id, {
          mode: true,
          portee: 'cellule',
          selection: { ligneId: id, colCle: col, estEntete: false, libelleCol: libelleColonne(module, col), indexLigne },
        });
      return {
        'data-cell-key': cleCellule(id, col),
        'data-align-h': a.h,
        'data-align-v': a.v,
        'data-align-pad': a.pad,
        style: { ...s, ...(selectionnee(id, col) && e.mode ? { outline: '2px solid #E8A808', outlineOffset: '-2px' } : {}) },
        onClick: e.mode ? choisir : undefined,
        onDblClick: choisir,
      };
    },
  };
}
