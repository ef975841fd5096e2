// The PDF writer and its Roboto faces, loaded on first use (separate chunks of the build) and kept.
import type { PdfMake } from 'pdfmake';
import type { TitreOfficiel } from '../formation';
import { construireDefinitionPdf, type OptionsDocument } from './definition';
import { definitionTitreOfficiel } from './titre-officiel';

let chargement: Promise<PdfMake> | null = null;

export function chargerMoteurPdf(): Promise<PdfMake> {
  if (!chargement) {
    chargement = (async () => {
      // The writer and its fonts are fetched and parsed side by side.
      const [moteur, polices] = await Promise.all([import('pdfmake'), import('pdfmake/build/vfs_fonts')]);
      const pdfMake = moteur.default;
      pdfMake.addVirtualFileSystem(polices.default);
      return pdfMake;
    })();
    // A failed load (missing chunk) is retried on the next request.
    chargement.catch(() => {
      chargement = null;
    });
  }
  return chargement;
}

/** Renders a page description into a PDF file as base64, on the calling thread. */
async function rendreDescriptionBase64(description: object, progression?: (p: number) => void): Promise<string> {
  const pdfMake = await chargerMoteurPdf();
  pdfMake.setProgressCallback(progression);
  try {
    return await pdfMake.createPdf(description).getBase64();
  } finally {
    pdfMake.setProgressCallback(undefined);
  }
}

/** Renders a document definition into a PDF file as base64, on the calling thread. */
export function rendrePdfBase64(o: OptionsDocument, progression?: (p: number) => void): Promise<string> {
  return rendreDescriptionBase64(construireDefinitionPdf(o), progression);
}

/** Renders a certificate or diploma into a PDF file as base64, on the calling thread. */
export function rendreTitreBase64(t: TitreOfficiel, progression?: (p: number) => void): Promise<string> {
  return rendreDescriptionBase64(definitionTitreOfficiel(t), progression);
}
