// The PDF writer and its Roboto faces, loaded on first use (separate chunks of the build) and kept.
import type { PdfMake } from 'pdfmake';
import { construireDefinitionPdf, type OptionsDocument } from './definition';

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

/** Renders a document definition into a PDF file as base64, on the calling thread. */
export async function rendrePdfBase64(o: OptionsDocument, progression?: (p: number) => void): Promise<string> {
  const pdfMake = await chargerMoteurPdf();
  pdfMake.setProgressCallback(progression);
  try {
    return await pdfMake.createPdf(construireDefinitionPdf(o)).getBase64();
  } finally {
    pdfMake.setProgressCallback(undefined);
  }
}
