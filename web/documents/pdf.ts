// PDF generation and saving. Large documents render in a worker so the page stays responsive.
import { enregistrerFichier } from '../bridge/fichiers';
import type { TitreOfficiel } from '../formation';
import type { Structure } from '../settings/structure';
import { construireDefinitionPdf, type OptionsDocument } from './definition';
import { rendrePdfBase64, rendreTitreBase64 } from './moteur';

export interface ResultatPdf {
  ok: boolean;
  base64: string;
}

export interface ResultatExportPdf {
  ok: boolean;
  chemin: string;
  message: string;
  definition: object;
}

export interface OptionsGeneration {
  /** Called with the rendering progress between 0 and 1 (worker rendering only). */
  progression?: (p: number) => void;
}

/** Window event carrying the rendering progress (0 to 1, or null when done) of a large document. */
export const EVT_PROGRESSION_PDF = 'talmek-pdf-progression';

function annoncerProgression(p: number | null): void {
  if (typeof window !== 'undefined') window.dispatchEvent(new CustomEvent(EVT_PROGRESSION_PDF, { detail: p }));
}

/** Rows from which a document is rendered in the worker when one can be started (every document). */
export const SEUIL_LIGNES_TRAVAILLEUR = 0;

// ---------------------------------------------------------------------------
// Images: the PDF format carries PNG and JPEG only; other pictures are redrawn as PNG.

const FORMATS_PDF = /^data:image\/(png|jpe?g);/i;

async function convertirEnPng(dataUrl: string): Promise<string> {
  const img = new Image();
  img.decoding = 'async';
  img.src = dataUrl;
  await img.decode();
  const canvas = document.createElement('canvas');
  canvas.width = img.naturalWidth || 1;
  canvas.height = img.naturalHeight || 1;
  const ctx = canvas.getContext('2d');
  if (!ctx) throw new Error('dessin impossible');
  ctx.drawImage(img, 0, 0);
  return canvas.toDataURL('image/png');
}

const conversions = new Map<string, Promise<string>>();

/** A picture in a form the PDF can carry (WebP and others redrawn as PNG; cached per picture). */
export async function imagePourPdf(dataUrl: string | undefined): Promise<string | undefined> {
  if (!dataUrl || FORMATS_PDF.test(dataUrl)) return dataUrl;
  if (typeof document === 'undefined' || typeof Image === 'undefined') return dataUrl;
  let p = conversions.get(dataUrl);
  if (!p) {
    p = convertirEnPng(dataUrl);
    conversions.set(dataUrl, p);
    p.catch(() => conversions.delete(dataUrl));
  }
  try {
    return await p;
  } catch {
    throw new Error("image illisible (logo, signature ou cachet) : choisissez une image PNG ou JPEG");
  }
}

/** The identity with its logo, signature and stamp ready for the PDF. */
export async function structurePourPdf(s: Structure): Promise<Structure> {
  const [logo, signature, cachet] = await Promise.all([
    imagePourPdf(s.afficherLogo ? s.logoDataUrl : undefined),
    imagePourPdf(s.apposerSignature ? s.signatureDataUrl : undefined),
    imagePourPdf(s.apposerCachet ? s.cachetDataUrl : undefined),
  ]);
  return { ...s, logoDataUrl: logo ?? s.logoDataUrl, signatureDataUrl: signature ?? s.signatureDataUrl, cachetDataUrl: cachet ?? s.cachetDataUrl };
}

// ---------------------------------------------------------------------------
// Worker

interface Attente {
  resoudre(b64: string): void;
  rejeter(e: Error): void;
  progression?: (p: number) => void;
}

let travailleur: Worker | null = null;
let travailleurIndisponible = false;
let prochainId = 1;
const attentes = new Map<number, Attente>();

function obtenirTravailleur(): Worker | null {
  if (travailleurIndisponible || typeof Worker === 'undefined' || import.meta.env?.MODE === 'test') return null;
  if (travailleur) return travailleur;
  try {
    const w = new Worker(new URL('./pdf.worker.ts', import.meta.url), { type: 'module' });
    w.onmessage = (e: MessageEvent) => {
      const m = e.data as { id: number; ok?: boolean; base64?: string; erreur?: string; progression?: number };
      const a = attentes.get(m.id);
      if (!a) return;
      if (typeof m.progression === 'number') {
        a.progression?.(m.progression);
        return;
      }
      attentes.delete(m.id);
      if (m.ok && typeof m.base64 === 'string') a.resoudre(m.base64);
      else a.rejeter(new Error(m.erreur || 'rendu PDF impossible'));
    };
    w.onerror = (e) => {
      e.preventDefault?.();
      // The worker could not start or crashed: pending documents are rendered here instead.
      travailleurIndisponible = true;
      travailleur = null;
      w.terminate();
      for (const a of attentes.values()) a.rejeter(new Error('travailleur indisponible'));
      attentes.clear();
    };
    travailleur = w;
    return w;
  } catch {
    travailleurIndisponible = true;
    return null;
  }
}

type Contenu = { options: OptionsDocument } | { titre: TitreOfficiel };

function rendreDansTravailleur(w: Worker, contenu: Contenu, progression?: (p: number) => void): Promise<string> {
  const id = prochainId++;
  return new Promise<string>((resoudre, rejeter) => {
    attentes.set(id, { resoudre, rejeter, progression });
    w.postMessage({ id, ...contenu });
  });
}

/** Renders the document as a PDF file in base64. Rejects on a rendering or image error. */
export async function genererPdfBase64(o: OptionsDocument, options: OptionsGeneration = {}): Promise<ResultatPdf> {
  const pret: OptionsDocument = { ...o, structure: await structurePourPdf(o.structure) };
  const w = (o.lignes?.length ?? 0) >= SEUIL_LIGNES_TRAVAILLEUR ? obtenirTravailleur() : null;
  if (w) {
    const suivre = (p: number) => {
      options.progression?.(p);
      annoncerProgression(p);
    };
    try {
      annoncerProgression(0);
      return { ok: true, base64: await rendreDansTravailleur(w, { options: pret }, suivre) };
    } catch (e) {
      if (!travailleurIndisponible) throw e;
    } finally {
      annoncerProgression(null);
    }
  }
  return { ok: true, base64: await rendrePdfBase64(pret) };
}

/** Renders a certificate or diploma as a PDF file in base64 (in the worker when one can be started). */
export async function genererPdfTitreBase64(t: TitreOfficiel): Promise<ResultatPdf> {
  const w = obtenirTravailleur();
  if (w) {
    try {
      return { ok: true, base64: await rendreDansTravailleur(w, { titre: t }) };
    } catch (e) {
      if (!travailleurIndisponible) throw e;
    }
  }
  return { ok: true, base64: await rendreTitreBase64(t) };
}

/** Renders the document and saves it as a PDF file (opened afterwards when asked). */
export async function exporterPdf(
  o: OptionsDocument,
  nomFichier: string,
  ouvrirApres = true,
  options: OptionsGeneration = {},
): Promise<ResultatExportPdf> {
  const nom = nomFichier.toLowerCase().endsWith('.pdf') ? nomFichier : nomFichier + '.pdf';
  const { base64 } = await genererPdfBase64(o, options);
  const r = await enregistrerFichier(nom, 'application/pdf', base64, ouvrirApres);
  return { ok: r.ok, chemin: r.chemin, message: r.message, definition: construireDefinitionPdf(o) };
}
