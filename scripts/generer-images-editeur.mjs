#!/usr/bin/env node
// The maker's three images printed on training certificates and diplomas (and shown on the About
// screen): logo 292 × 147, manager's signature 460 × 356 and circular stamp 440 × 442, PNG with
// transparency, written as data URLs into web/commun/images-editeur.ts (handed out by
// web/commun/configuration.ts).
//
//   node scripts/generer-images-editeur.mjs
//
// The drawings are SVG, rendered by Debian's Chromium on a transparent background with the Roboto
// faces that pdfmake ships. The generated module is committed; the build never runs this script.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { lancerContexte } from './navigateur.mjs';

const RACINE = join(dirname(fileURLToPath(import.meta.url)), '..');
const POLICES = join(RACINE, 'node_modules', 'pdfmake', 'build', 'fonts', 'Roboto');
const SORTIE = join(RACINE, 'web', 'commun', 'images-editeur.ts');

const BLEU = '#1D3F91';
const BLEU_NUIT = '#0E2458';
const OR = '#E8A808';

/** Logo: a gold-ringed blue disc with a road and a "T", the word TALMEK and a gold line. */
function svgLogo() {
  return `<svg xmlns="http://www.w3.org/2000/svg" width="292" height="147" viewBox="0 0 292 147">
  <circle cx="70" cy="73.5" r="58" fill="${BLEU}"/>
  <circle cx="70" cy="73.5" r="58" fill="none" stroke="${OR}" stroke-width="7"/>
  <path d="M52 120 L64 60 H76 L88 120 Z" fill="${BLEU_NUIT}"/>
  <path d="M70 68 V80 M70 90 V102 M70 110 V118" stroke="${OR}" stroke-width="3.5" stroke-linecap="round"/>
  <path d="M36 40 H104 V54 H77 V62 H63 V54 H36 Z" fill="#FFFFFF"/>
  <text x="138" y="82" font-family="Roboto" font-weight="500" font-size="37" fill="${BLEU}">TALMEK</text>
  <rect x="139" y="93" width="142" height="4" rx="2" fill="${OR}"/>
  <text x="139" y="117" font-family="Roboto" font-style="italic" font-size="15" fill="${BLEU}">Formation officielle</text>
</svg>`;
}

/** Signature: one pen stroke with a loop and an underline flourish, dark blue ink. */
function svgSignature() {
  return `<svg xmlns="http://www.w3.org/2000/svg" width="460" height="356" viewBox="0 0 460 356">
  <g fill="none" stroke="${BLEU_NUIT}" stroke-linecap="round" stroke-linejoin="round">
    <path stroke-width="7" d="M48 214 C70 150 104 92 132 84 C156 78 150 128 128 176 C110 216 92 246 98 250
      C108 256 136 204 158 170 C172 150 186 150 182 172 C178 196 170 222 182 224 C196 226 214 186 230 160
      C240 146 252 146 250 164 C248 184 240 210 252 212 C266 214 282 178 298 156 C306 146 318 148 314 166
      C310 186 300 214 316 214 C334 214 352 178 370 150 C382 132 398 128 396 146"/>
    <path stroke-width="5" d="M72 120 C140 96 228 88 292 94"/>
    <path stroke-width="6" d="M40 282 C130 258 250 250 330 258 C372 262 402 270 420 280 C400 290 360 286 332 272"/>
  </g>
</svg>`;
}

/** Stamp: two rings, the texts around them, a star band and TALMEK in the middle, blue ink. */
function svgCachet() {
  const cx = 220;
  const cy = 221;
  return `<svg xmlns="http://www.w3.org/2000/svg" width="440" height="442" viewBox="0 0 440 442">
  <defs>
    <path id="haut" d="M ${cx - 158} ${cy} A 158 158 0 0 1 ${cx + 158} ${cy}"/>
    <path id="bas" d="M ${cx - 178} ${cy} A 178 178 0 0 0 ${cx + 178} ${cy}"/>
  </defs>
  <g transform="rotate(-8 ${cx} ${cy})" fill="${BLEU}" stroke="${BLEU}" opacity="0.9">
    <circle cx="${cx}" cy="${cy}" r="206" fill="none" stroke-width="8"/>
    <circle cx="${cx}" cy="${cy}" r="192" fill="none" stroke-width="3"/>
    <circle cx="${cx}" cy="${cy}" r="128" fill="none" stroke-width="4"/>
    <text font-family="Roboto" font-weight="500" font-size="30" letter-spacing="3" stroke="none">
      <textPath href="#haut" startOffset="50%" text-anchor="middle">FORMATION OFFICIELLE</textPath>
    </text>
    <text font-family="Roboto" font-weight="500" font-size="30" letter-spacing="4" stroke="none">
      <textPath href="#bas" startOffset="50%" text-anchor="middle">★ CERTIFIÉ · BRAZZAVILLE ★</textPath>
    </text>
    <text x="${cx}" y="${cy - 34}" font-family="Roboto" font-size="26" text-anchor="middle" stroke="none">★ ★ ★</text>
    <text x="${cx}" y="${cy + 18}" font-family="Roboto" font-weight="500" font-size="50" text-anchor="middle" stroke="none" letter-spacing="2">TALMEK</text>
    <rect x="${cx - 92}" y="${cy + 34}" width="184" height="5" stroke="none"/>
    <text x="${cx}" y="${cy + 72}" font-family="Roboto" font-size="24" text-anchor="middle" stroke="none" letter-spacing="3">OFFICIEL</text>
  </g>
</svg>`;
}

const IMAGES = [
  { nom: 'LOGO_EDITEUR', largeur: 292, hauteur: 147, svg: svgLogo, description: 'Logo of the maker' },
  { nom: 'SIGNATURE_MANAGER', largeur: 460, hauteur: 356, svg: svgSignature, description: "Signature of the maker's manager" },
  { nom: 'CACHET_EDITEUR', largeur: 440, hauteur: 442, svg: svgCachet, description: "The maker's circular stamp" },
];

function policeCss(famille, fichier, poids, style) {
  const donnees = readFileSync(join(POLICES, fichier)).toString('base64');
  return `@font-face{font-family:${famille};font-weight:${poids};font-style:${style};src:url(data:font/ttf;base64,${donnees}) format('truetype')}`;
}

async function generer() {
  const profil = mkdtempSync(join(tmpdir(), 'talmek-images-editeur-'));
  const contexte = await lancerContexte(profil);
  try {
    const page = await contexte.newPage();
    const polices = [
      policeCss('Roboto', 'Roboto-Regular.ttf', 400, 'normal'),
      policeCss('Roboto', 'Roboto-Medium.ttf', 500, 'normal'),
      policeCss('Roboto', 'Roboto-Italic.ttf', 400, 'italic'),
    ].join('');
    const lignes = [
      '// Generated by scripts/generer-images-editeur.mjs: do not edit by hand.',
      '// PNG images with transparency, as data URLs.',
      '',
    ];
    for (const image of IMAGES) {
      await page.setViewportSize({ width: image.largeur, height: image.hauteur });
      await page.setContent(
        `<!DOCTYPE html><html><head><style>${polices}html,body{margin:0;background:transparent}svg{display:block}</style></head><body>${image.svg()}</body></html>`,
      );
      await page.evaluate(() => document.fonts.ready);
      const png = await page.screenshot({ omitBackground: true, clip: { x: 0, y: 0, width: image.largeur, height: image.hauteur } });
      lignes.push(`/** ${image.description}, ${image.largeur} × ${image.hauteur} pixels. */`);
      lignes.push(`export const ${image.nom} =\n  'data:image/png;base64,${png.toString('base64')}';`);
      lignes.push('');
      console.log(`${image.nom}: ${image.largeur} × ${image.hauteur}, ${png.length} octets`);
    }
    writeFileSync(SORTIE, lignes.join('\n'));
  } finally {
    await contexte.close();
    rmSync(profil, { recursive: true, force: true });
  }
}

await generer();
