// Remembered page orientation per kind of document (local storage, shared by every account of
// the device). The document engine reads them; the settings screen sets and resets them.

export type Orientation = 'portrait' | 'landscape';
export type TypeDocument = 'fiche' | 'liste' | 'vierge' | 'contrat';

export const CLE_ORIENTATIONS = 'talmek-doc-orientation-v1';

export interface OrientationsMemorisees {
  fiche: Orientation;
  liste: Orientation;
  vierge: Orientation;
  contrat: Orientation;
  derniere: Orientation;
}

/** Portrait for record sheets and contracts, landscape for statements and blank forms. */
export function orientationRecommandee(type: TypeDocument | string): Orientation {
  return type === 'liste' || type === 'vierge' ? 'landscape' : 'portrait';
}

export function orientationsParDefaut(): OrientationsMemorisees {
  return { fiche: 'portrait', liste: 'landscape', vierge: 'landscape', contrat: 'portrait', derniere: 'portrait' };
}

function stockage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

const estOrientation = (v: unknown): v is Orientation => v === 'portrait' || v === 'landscape';
const estObjet = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

export function lireOrientations(): OrientationsMemorisees {
  const defauts = orientationsParDefaut();
  let stocke: unknown;
  try {
    const brut = stockage()?.getItem(CLE_ORIENTATIONS);
    stocke = brut == null ? undefined : JSON.parse(brut);
  } catch {
    stocke = undefined;
  }
  if (!estObjet(stocke)) return defauts;
  const resultat = { ...defauts };
  for (const cle of Object.keys(defauts) as (keyof OrientationsMemorisees)[]) {
    const v = stocke[cle];
    if (estOrientation(v)) resultat[cle] = v;
  }
  return resultat;
}

export function orientationMemorisee(type: TypeDocument): Orientation {
  return lireOrientations()[type] ?? orientationRecommandee(type);
}

export function memoriserOrientation(type: TypeDocument, orientation: Orientation): OrientationsMemorisees {
  const o = estOrientation(orientation) ? orientation : orientationRecommandee(type);
  const nouvelles = { ...lireOrientations(), [type]: o, derniere: o };
  try {
    stockage()?.setItem(CLE_ORIENTATIONS, JSON.stringify(nouvelles));
  } catch {
    // Storage full or unavailable: the change is dropped.
  }
  return nouvelles;
}

export function retablirOrientations(): OrientationsMemorisees {
  try {
    stockage()?.removeItem(CLE_ORIENTATIONS);
  } catch {
    // ignored: defaults are returned anyway
  }
  return orientationsParDefaut();
}
