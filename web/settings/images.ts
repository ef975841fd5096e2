// Logo, signature and stamp images imported for A4 documents. An imported file must really be a
// PNG, JPEG or WebP image (its first bytes are checked, not its name); it is scaled down so that
// its longest side is at most TAILLE_MAX_IMAGE pixels and stored as PNG or JPEG (the PDF writer
// reads these two formats only), transparency kept.

export const TYPES_IMAGES_ACCEPTES = 'image/png,image/jpeg,image/webp';

/** Longest side kept: about 450 dpi over a 96-point header logo, 300 dpi over a full-width signature. */
export const TAILLE_MAX_IMAGE = 600;

/** Files larger than this are not even read (no phone photo comes near it). */
export const OCTETS_MAX_FICHIER = 40 * 1024 * 1024;

/** A file small enough in both senses is kept byte for byte (PNG or JPEG). */
export const OCTETS_MAX_SANS_CONVERSION = 300 * 1024;

export const QUALITE_JPEG = 0.88;

export const MESSAGE_IMAGE_ILLISIBLE = 'Impossible de charger ce fichier image.';

export type FormatImage = 'png' | 'jpeg' | 'webp';

/** The format named by a file's first bytes, or null when they are not those of PNG, JPEG or WebP. */
export function formatImage(octets: Uint8Array): FormatImage | null {
  const a = (i: number) => octets[i] ?? -1;
  if ([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a].every((o, i) => a(i) === o)) return 'png';
  if (a(0) === 0xff && a(1) === 0xd8 && a(2) === 0xff) return 'jpeg';
  const ascii = (debut: number, texte: string) => [...texte].every((c, i) => a(debut + i) === c.charCodeAt(0));
  if (ascii(0, 'RIFF') && ascii(8, 'WEBP')) return 'webp';
  return null;
}

/** The size an image is drawn at: the longest side brought to `max` at most, never enlarged. */
export function dimensionsReduites(largeur: number, hauteur: number, max: number = TAILLE_MAX_IMAGE): { largeur: number; hauteur: number } {
  const cote = Math.max(largeur, hauteur);
  if (cote <= max) return { largeur, hauteur };
  const k = max / cote;
  return { largeur: Math.max(1, Math.round(largeur * k)), hauteur: Math.max(1, Math.round(hauteur * k)) };
}

const MIME: Record<FormatImage, string> = { png: 'image/png', jpeg: 'image/jpeg', webp: 'image/webp' };

export interface ImageImportee {
  dataUrl: string;
  largeur: number;
  hauteur: number;
  format: 'png' | 'jpeg';
  /** Whether the stored image has transparent pixels. */
  transparente: boolean;
  /** Whether the file was re-encoded (scaled or converted). */
  convertie: boolean;
}

export type ResultatImport = { ok: true; image: ImageImportee } | { ok: false; message: string };

function lireDataUrl(blob: Blob): Promise<string> {
  return new Promise((ok, echec) => {
    const lecteur = new FileReader();
    lecteur.onload = () => ok(String(lecteur.result));
    lecteur.onerror = () => echec(lecteur.error ?? new Error('lecture'));
    lecteur.readAsDataURL(blob);
  });
}

type Dessinable = CanvasImageSource & { width: number; height: number };

async function decoder(blob: Blob): Promise<{ image: Dessinable; largeur: number; hauteur: number; liberer(): void }> {
  if (typeof createImageBitmap === 'function') {
    const b = await createImageBitmap(blob);
    return { image: b, largeur: b.width, hauteur: b.height, liberer: () => b.close() };
  }
  const adresse = URL.createObjectURL(blob);
  try {
    const img = new Image();
    img.decoding = 'async';
    await new Promise<void>((ok, echec) => {
      img.onload = () => ok();
      img.onerror = () => echec(new Error('image illisible'));
      img.src = adresse;
    });
    return { image: img, largeur: img.naturalWidth, hauteur: img.naturalHeight, liberer: () => URL.revokeObjectURL(adresse) };
  } catch (e) {
    URL.revokeObjectURL(adresse);
    throw e;
  }
}

function versBlob(toile: HTMLCanvasElement, type: string, qualite?: number): Promise<Blob> {
  return new Promise((ok, echec) => toile.toBlob((b) => (b ? ok(b) : echec(new Error('encodage'))), type, qualite));
}

function aDesPixelsTransparents(donnees: Uint8ClampedArray): boolean {
  for (let i = 3; i < donnees.length; i += 4) if (donnees[i]! < 255) return true;
  return false;
}

/**
 * Reads an image file for the documents: refuses what is not a PNG, JPEG or WebP image or cannot
 * be decoded (with the settings' message), keeps a small PNG or JPEG as it is, and otherwise
 * scales it to TAILLE_MAX_IMAGE and re-encodes it (PNG when transparent, JPEG otherwise).
 */
export async function importerImage(fichier: Blob): Promise<ResultatImport> {
  const refus = { ok: false as const, message: MESSAGE_IMAGE_ILLISIBLE };
  if (fichier.size === 0 || fichier.size > OCTETS_MAX_FICHIER) return refus;
  let decodee: Awaited<ReturnType<typeof decoder>> | null = null;
  try {
    const entete = new Uint8Array(await fichier.slice(0, 16).arrayBuffer());
    const format = formatImage(entete);
    if (!format) return refus;
    const typee = fichier.type === MIME[format] ? fichier : new Blob([fichier], { type: MIME[format] });
    decodee = await decoder(typee);
    const { largeur, hauteur } = decodee;
    if (!(largeur > 0 && hauteur > 0)) return refus;
    const cible = dimensionsReduites(largeur, hauteur);

    const toile = document.createElement('canvas');
    toile.width = cible.largeur;
    toile.height = cible.hauteur;
    const ctx = toile.getContext('2d', { willReadFrequently: true });
    if (!ctx) return refus;
    ctx.imageSmoothingEnabled = true;
    ctx.imageSmoothingQuality = 'high';
    ctx.drawImage(decodee.image, 0, 0, cible.largeur, cible.hauteur);
    const transparente = format !== 'jpeg' && aDesPixelsTransparents(ctx.getImageData(0, 0, cible.largeur, cible.hauteur).data);

    const gardeTelQuel =
      format !== 'webp' && cible.largeur === largeur && cible.hauteur === hauteur && fichier.size <= OCTETS_MAX_SANS_CONVERSION;
    if (gardeTelQuel) {
      return {
        ok: true,
        image: { dataUrl: await lireDataUrl(typee), largeur, hauteur, format, transparente, convertie: false },
      };
    }
    // A PNG stays a PNG (sharp edges of a drawn logo) unless, opaque, it is still heavy once
    // scaled (a photo saved as PNG); a transparent image is always a PNG, an opaque photo a JPEG.
    let sortie: 'png' | 'jpeg' = transparente || format === 'png' ? 'png' : 'jpeg';
    let blob = await versBlob(toile, MIME[sortie], sortie === 'jpeg' ? QUALITE_JPEG : undefined);
    if (sortie === 'png' && !transparente && blob.size > OCTETS_MAX_SANS_CONVERSION) {
      sortie = 'jpeg';
      blob = await versBlob(toile, MIME.jpeg, QUALITE_JPEG);
    }
    return {
      ok: true,
      image: { dataUrl: await lireDataUrl(blob), largeur: cible.largeur, hauteur: cible.hauteur, format: sortie, transparente, convertie: true },
    };
  } catch {
    return refus;
  } finally {
    decodee?.liberer();
  }
}
