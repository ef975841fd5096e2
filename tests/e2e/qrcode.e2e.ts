/// <reference types="node" />
// QR codes as Chromium shows them: the data address in an image element (drawn at 200 px and shown
// at 176 px as on the team screen, and at the default 220 px), captured from the screen and read by
// zbarimg, and rasterised on a canvas and read by jsQR, for every version and the length limits.
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import jsQR from 'jsqr';
import { genererQrCode } from '../../web/accounts/qrcode';
import { dossierTemporaire, ouvrirPage, type PageApplication } from './outils';

let app: PageApplication;
let dossier: ReturnType<typeof dossierTemporaire>;

beforeAll(async () => {
  dossier = dossierTemporaire('talmek-qr-');
  app = await ouvrirPage(400, 400);
});

afterAll(async () => {
  await app?.fermer();
  dossier?.supprimer();
});

const lien = (n: number) => {
  const motif = 'http://192.168.1.20:47820/rejoindre-equipe?invite=482913&';
  return motif.repeat(Math.ceil(n / motif.length) + 1).slice(0, n);
};

/** Shows the image at `affichage` px and returns its screen capture (PNG) and its canvas pixels. */
async function afficher(adresse: string, affichage: number): Promise<{ png: Buffer; rgba: Uint8ClampedArray }> {
  const { page } = app;
  await page.setContent(
    `<body style="margin:0;background:#fff"><img id="qr" alt="QR" src="${adresse}" style="width:${affichage}px;height:${affichage}px;margin:24px"></body>`,
  );
  await page.locator('#qr').evaluate((img: HTMLImageElement) => img.decode());
  const png = await page.locator('#qr').screenshot({ scale: 'css' });
  const pixels = await page.locator('#qr').evaluate((img: HTMLImageElement, cote: number) => {
    const canvas = document.createElement('canvas');
    canvas.width = canvas.height = cote;
    const ctx = canvas.getContext('2d')!;
    ctx.drawImage(img, 0, 0, cote, cote);
    return Array.from(ctx.getImageData(0, 0, cote, cote).data);
  }, affichage);
  return { png, rgba: Uint8ClampedArray.from(pixels) };
}

function lireZbar(png: Buffer): Buffer | null {
  const fichier = join(dossier.chemin, 'qr.png');
  writeFileSync(fichier, png);
  try {
    return execFileSync('zbarimg', ['-q', '--nodbus', '--raw', '-Sbinary', fichier], { stdio: ['ignore', 'pipe', 'ignore'] });
  } catch (e) {
    if ((e as { status?: number }).status === 4) return null;
    throw e;
  }
}

describe('QR codes rendered by Chromium', () => {
  const cas: [string, string, number][] = [
    ['an invitation link', 'http://192.168.1.20:47820/rejoindre-equipe?invite=482913', 4],
    ['version 1 full (17 bytes)', lien(17), 1],
    ['version 2 full (32 bytes)', lien(32), 2],
    ['version 3 full (53 bytes)', lien(53), 3],
    ['version 4 full (78 bytes)', lien(78), 4],
    ['version 5 full (106 bytes)', lien(106), 5],
    ['version 6 full (134 bytes)', lien(134), 6],
    ['version 7 full (154 bytes)', lien(154), 7],
    ['version 8 full (192 bytes)', lien(192), 8],
    ['accented text', 'Équipe Taxi Plus — reçu n° 12 : 32 500 FCFA', 3],
  ];

  it.each(cas)('%s at 200 px shown at 176 px and at the default 220 px', async (_nom, texte, version) => {
    for (const [taille, affichage] of [
      [200, 176],
      [undefined, 220],
    ] as const) {
      const { png, rgba } = await afficher(genererQrCode(texte, taille), affichage);
      const j = jsQR(rgba, affichage, affichage);
      expect(j, `jsQR à ${affichage} px`).not.toBeNull();
      expect(j!.version).toBe(version);
      expect(j!.data).toBe(texte);
      expect(lireZbar(png)?.toString('utf8'), `zbarimg à ${affichage} px`).toBe(texte);
    }
  });
});
