// The PDF writer and its Roboto faces, loaded on first use (separate chunks of the build) and kept.
import type { PdfMake } from 'pdfmake';
import type { TitreOfficiel } from '../formation';
import { ID_SIGNATURE, construireDefinitionPdf, type OptionsDocument, type Serrage } from './definition';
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

/** A record sheet that carries a signature: it and its signature belong on one page. */
export function estFicheSignee(o: OptionsDocument): boolean {
  return o.signable && (o.pairesFiche?.length ?? 0) > 0 && (o.entetes?.length ?? 0) === 0;
}

interface NoeudPlace {
  id?: string;
  startPosition?: { pageNumber: number };
}

interface Essai {
  document: ReturnType<PdfMake['createPdf']>;
  pages: number;
  /** The signature block starts a page of its own. */
  signatureSeule: boolean;
}

/** Lays the document out with the spacing `serrage` and tells how its pages came out. */
async function essayer(pdfMake: PdfMake, o: OptionsDocument, serrage: Serrage): Promise<Essai> {
  const definition = construireDefinitionPdf(o, serrage) as Record<string, unknown>;
  const pied = definition.footer as (n: number, total: number) => unknown;
  let pages = 0;
  let signatureSeule = false;
  definition.footer = (n: number, total: number) => {
    pages = total;
    return pied(n, total);
  };
  definition.pageBreakBefore = (noeud: NoeudPlace, autour: { getPreviousNodesOnPage(): unknown[] }) => {
    if (noeud.id === ID_SIGNATURE) {
      signatureSeule = (noeud.startPosition?.pageNumber ?? 1) > 1 && autour.getPreviousNodesOnPage().length === 0;
    }
    return false;
  };
  const document = pdfMake.createPdf(definition);
  // The layout is done once the stream is there; the file itself is written only if this one is kept.
  await document.getStream();
  return { document, pages, signatureSeule };
}

/**
 * Renders a document definition into a PDF file as base64, on the calling thread. A record sheet
 * that runs past one page at the designed spacing is laid out tighter, and the first spacing that
 * brings it onto one page is kept; when none does, the designed spacing is kept unless it leaves
 * the signature alone on its page.
 */
export async function rendrePdfBase64(o: OptionsDocument, progression?: (p: number) => void): Promise<string> {
  if (!estFicheSignee(o)) return rendreDescriptionBase64(construireDefinitionPdf(o), progression);
  const pdfMake = await chargerMoteurPdf();
  const essais: Essai[] = [];
  for (const serrage of [0, 1, 2] as const) {
    const e = await essayer(pdfMake, o, serrage);
    if (e.pages <= 1) return e.document.getBase64();
    essais.push(e);
  }
  return (essais.find((e) => !e.signatureSeule) ?? essais[0]!).document.getBase64();
}

/** Renders a certificate or diploma into a PDF file as base64, on the calling thread. */
export function rendreTitreBase64(t: TitreOfficiel, progression?: (p: number) => void): Promise<string> {
  return rendreDescriptionBase64(definitionTitreOfficiel(t), progression);
}
