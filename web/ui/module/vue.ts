// The module screen's view as one reducer: which view is shown (list, form, record sheet), the
// form's values, the selection, the banner message and which dialog or panel is open.
import type { Fiche, Valeur } from '../../modules/modele';
import type { ErreursChamps } from '../formulaire';

export type VueEcranModule = 'liste' | 'formulaire' | 'fiche';

/** Records waiting for the deletion confirmation, and how the dialog names them. */
export interface Suppression {
  ids: string[];
  libelle: string;
}

export interface EtatVue {
  vue: VueEcranModule;
  /** The record being edited, or null for a new record. */
  edition: { id: string; version: number } | null;
  valeurs: Fiche;
  erreurs: ErreursChamps;
  /** The form was changed since it was opened. */
  sale: boolean;
  ficheOuverte: Fiche | null;
  selection: ReadonlySet<string>;
  message: string;
  // Dialogs and panels, closed by "back" in this order.
  actionsLigne: Fiche | null;
  quitter: boolean;
  outilsOuverts: boolean;
  suppression: Suppression | null;
  creationRapide: string | null;
}

export type ActionVue =
  | { type: 'nouveau'; valeurs: Fiche }
  | { type: 'modifier'; fiche: Fiche; valeurs: Fiche }
  | { type: 'ouvrirFiche'; fiche: Fiche }
  | { type: 'retourListe' }
  | { type: 'valeur'; cle: string; valeur: Valeur }
  | { type: 'erreurs'; erreurs: ErreursChamps }
  /** Records read again: the open sheet shows their stored state. */
  | { type: 'donnees'; fiches: Fiche[] }
  | { type: 'message'; texte: string }
  | { type: 'cocher'; id: string }
  | { type: 'toutCocher'; affichees: Fiche[] }
  | { type: 'decocher'; ids: string[] }
  | { type: 'actionsLigne'; fiche: Fiche | null }
  | { type: 'quitter'; ouvert: boolean }
  | { type: 'outils'; ouverts: boolean }
  | { type: 'suppression'; suppression: Suppression | null }
  | { type: 'creationRapide'; cle: string | null }
  /** Closes the dialog or panel on top (see `dessus`). */
  | { type: 'fermerDessus' };

export const idDe = (f: Fiche): string => String(f.id ?? '');

export function etatInitial(): EtatVue {
  return {
    vue: 'liste',
    edition: null,
    valeurs: {},
    erreurs: {},
    sale: false,
    ficheOuverte: null,
    selection: new Set(),
    message: '',
    actionsLigne: null,
    quitter: false,
    outilsOuverts: false,
    suppression: null,
    creationRapide: null,
  };
}

/** The dialog or panel that "back" closes first, or null when none is open. */
export function dessus(e: EtatVue): 'actionsLigne' | 'quitter' | 'outilsOuverts' | 'suppression' | 'creationRapide' | null {
  if (e.actionsLigne) return 'actionsLigne';
  if (e.quitter) return 'quitter';
  if (e.outilsOuverts) return 'outilsOuverts';
  if (e.suppression) return 'suppression';
  if (e.creationRapide) return 'creationRapide';
  return null;
}

export function reduireVue(e: EtatVue, a: ActionVue): EtatVue {
  switch (a.type) {
    case 'nouveau':
      return { ...e, vue: 'formulaire', valeurs: a.valeurs, erreurs: {}, sale: false, edition: null, outilsOuverts: false };
    case 'modifier':
      return {
        ...e,
        vue: 'formulaire',
        valeurs: a.valeurs,
        erreurs: {},
        sale: false,
        edition: { id: idDe(a.fiche), version: Number(a.fiche.version_enregistrement) || 1 },
        actionsLigne: null,
      };
    case 'ouvrirFiche':
      return { ...e, vue: 'fiche', ficheOuverte: a.fiche, actionsLigne: null };
    case 'retourListe':
      return { ...e, vue: 'liste', ficheOuverte: null, edition: null, sale: false, quitter: false };
    case 'valeur':
      return { ...e, valeurs: { ...e.valeurs, [a.cle]: a.valeur }, sale: true };
    case 'erreurs':
      return { ...e, erreurs: a.erreurs };
    case 'donnees': {
      const o = e.ficheOuverte;
      if (!o) return e;
      const stockee = a.fiches.find((f) => idDe(f) === idDe(o));
      return stockee && stockee !== o ? { ...e, ficheOuverte: stockee } : e;
    }
    case 'message':
      return { ...e, message: a.texte };
    case 'cocher': {
      const s = new Set(e.selection);
      if (s.has(a.id)) s.delete(a.id);
      else s.add(a.id);
      return { ...e, selection: s };
    }
    case 'toutCocher': {
      const toutes = a.affichees.length > 0 && a.affichees.every((f) => e.selection.has(idDe(f)));
      return { ...e, selection: toutes ? new Set() : new Set(a.affichees.map(idDe)) };
    }
    case 'decocher':
      return { ...e, selection: new Set([...e.selection].filter((id) => !a.ids.includes(id))) };
    case 'actionsLigne':
      return { ...e, actionsLigne: a.fiche };
    case 'quitter':
      return { ...e, quitter: a.ouvert };
    case 'outils':
      return { ...e, outilsOuverts: a.ouverts };
    case 'suppression':
      return { ...e, suppression: a.suppression, actionsLigne: a.suppression ? null : e.actionsLigne };
    case 'creationRapide':
      return { ...e, creationRapide: a.cle };
    case 'fermerDessus': {
      const d = dessus(e);
      if (d === null) return e;
      return { ...e, [d]: d === 'quitter' || d === 'outilsOuverts' ? false : null };
    }
  }
}
