// Document operations called by the module screen: save as PDF and print.
import { messageErreur } from '../commun/erreurs';
import type { DefinitionModule, Fiche } from '../modules/modele';
import { composerDocumentModule } from './composition';
import { imprimerDocument } from './impression';
import { exporterPdf, type OptionsGeneration } from './pdf';
import { libelleOrientation, type Orientation, type TypeDocument } from './page';

export interface ResultatDocumentModule {
  ok: boolean;
  message: string;
  chemin?: string;
}


/** Base of a module document's file name: "fiche-vierge-<id>" for a blank form, else the module id. */
export function baseNomFichier(module: DefinitionModule, type: TypeDocument): string {
  return (type === 'vierge' ? 'fiche-vierge-' : '') + module.id;
}

/** File name the viewer uses when sharing. */
export function nomFichierPdfVisualiseur(module: DefinitionModule, type: TypeDocument, orientation: Orientation): string {
  return `${baseNomFichier(module, type)}-${orientation}.pdf`;
}

export async function exporterPdfModule(
  module: DefinitionModule,
  cibles: Fiche[],
  titre: string,
  orientation: Orientation,
  type: TypeDocument,
  ouvrirApres: boolean,
  options: OptionsGeneration = {},
): Promise<ResultatDocumentModule> {
  const libelle = libelleOrientation(orientation);
  try {
    const d = composerDocumentModule(module, cibles, titre, orientation, type);
    const nom = `${baseNomFichier(module, type)}-${orientation}-${Date.now()}.pdf`;
    const r = await exporterPdf(d, nom, ouvrirApres, options);
    const message = r.message ? `${r.message} (${libelle})` : r.ok ? `Export PDF terminé (${libelle}).` : "Échec de l'export PDF.";
    return { ok: r.ok, message, chemin: r.chemin };
  } catch (e) {
    return { ok: false, message: 'Erreur export PDF : ' + messageErreur(e) };
  }
}

export async function imprimerDocumentModule(
  module: DefinitionModule,
  cibles: Fiche[],
  titre: string,
  orientation: Orientation,
  type: TypeDocument,
): Promise<ResultatDocumentModule> {
  const libelle = libelleOrientation(orientation);
  try {
    const r = await imprimerDocument(composerDocumentModule(module, cibles, titre, orientation, type));
    const message = r.message ? `${r.message} (${libelle})` : r.ok ? `Impression prête (${libelle}).` : 'Impression impossible.';
    return { ok: r.ok, message };
  } catch (e) {
    return { ok: false, message: 'Erreur impression : ' + messageErreur(e) };
  }
}
