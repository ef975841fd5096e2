#!/usr/bin/env node
// Application images: interface icons, favicons, window icons and product logos.
//
//   node scripts/generer-images.mjs              regenerate everything under assets/
//                                                (needs rsvg-convert, /usr/bin/convert, fontkit)
//   node scripts/generer-images.mjs --verifier   check the committed files (Node only)
//        [--compte FICHIER]                      also write {"passed":n,"failed":n} to FICHIER
//
// The images are committed; the normal build only copies assets/public/ into dist/.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, relative, sep } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const RACINE = join(dirname(fileURLToPath(import.meta.url)), '..');
const ASSETS = join(RACINE, 'assets');
const PUBLIC = join(ASSETS, 'public');
const LUCIDE = join(RACINE, 'node_modules', 'lucide-static');
const ROBOTO_MEDIUM = join(RACINE, 'node_modules', 'pdfmake', 'build', 'fonts', 'Roboto', 'Roboto-Medium.ttf');
const CONVERT = '/usr/bin/convert'; // real ImageMagick (another "convert" may come first in PATH)

const BLEU = '#1D3F91';
const BLEU_CLAIR = '#2A55B8';
const BLEU_NUIT = '#0E2458';
const OR = '#E8A808';
const OR_FONCE = '#C48C00';
const BLANC = '#FFFFFF';
// Stroke colour of the interface icons when no CSS colour reaches them (an <img> has no
// inherited colour): slate grey, readable on the light and the dark theme.
const GRIS_ICONES = '#64748B';

// Interface icon name -> Lucide icon (lucide-static, ISC licence).
export const ICONES = {
  accueil: 'house',
  aide: 'circle-question-mark',
  ajouter: 'plus',
  alerte: 'triangle-alert',
  annuler: 'circle-x',
  apercu: 'eye',
  archive: 'archive',
  balance: 'scale',
  banque: 'landmark',
  billet: 'banknote',
  'bouton-plus': 'circle-plus',
  cadenas: 'lock',
  calendrier: 'calendar-days',
  camion: 'truck',
  carte: 'map',
  categorie: 'tag',
  certificat: 'award',
  check: 'check',
  'chevron-bas': 'chevron-down',
  'chevron-droite': 'chevron-right',
  'chevron-gauche': 'chevron-left',
  cle: 'key-round',
  client: 'user',
  cloche: 'bell',
  'code-qr': 'qr-code',
  colis: 'package',
  compte: 'circle-user',
  copier: 'copy',
  corbeille: 'trash-2',
  crayon: 'pencil',
  dashboard: 'layout-dashboard',
  deconnexion: 'log-out',
  diplome: 'graduation-cap',
  document: 'file-text',
  dossier: 'folder',
  entrepot: 'warehouse',
  equipe: 'users',
  exporter: 'upload',
  facture: 'receipt-text',
  fermer: 'x',
  filtre: 'funnel',
  formation: 'book-open',
  horloge: 'clock',
  importer: 'download',
  imprimer: 'printer',
  info: 'info',
  inventaire: 'clipboard-list',
  journal: 'scroll-text',
  liste: 'list',
  menu: 'menu',
  'mode-clair': 'sun',
  'mode-sombre': 'moon',
  paiement: 'wallet',
  parametres: 'settings',
  partage: 'share-2',
  rafraichir: 'refresh-cw',
  recherche: 'search',
};

// Square PNG files and their side in pixels (paths relative to assets/).
export const PNG_CARRES = {
  'public/favicon-16x16.png': 16,
  'public/favicon-32x32.png': 32,
  'public/favicon-48x48.png': 48,
  'public/apple-touch-icon.png': 180,
  'public/icon-192.png': 192,
  'public/icon-256.png': 256,
  'public/icon-512.png': 512,
  'public/medias/logos/logo-flotix-256.png': 256,
  'public/medias/logos/logo-flotix-512.png': 512,
  'public/medias/logos/logo-flotix-1024.png': 1024,
  'icons/128x128.png': 128,
  'icons/128x128@2x.png': 256,
};

const TAILLES_ICO = [16, 32, 48];
const BUDGET_PNG = 300 * 1024; // every PNG together
const BUDGET_LOGO_1024 = 120 * 1024;

/** Every file that assets/public/ must hold, relative to it, with "/" separators. */
export function fichiersPublicsAttendus() {
  return [
    'favicon.svg',
    'favicon.ico',
    ...Object.keys(PNG_CARRES).filter((p) => p.startsWith('public/')).map((p) => p.slice('public/'.length)),
    'medias/logos/logo-flotix-hdr.svg',
    ...Object.keys(SVG_EDITEUR),
    ...Object.keys(ICONES).map((nom) => `icones/${nom}.svg`),
  ].sort();
}

// ---------------------------------------------------------------------------
// Drawings

/**
 * The vehicle (front view of a taxi-minibus) on a 512-unit grid; it spans x 80..432, y 92..418.
 * `fond` is the colour seen through the windshield and the grille.
 */
function vehicule(fond) {
  return [
    `<rect x="206" y="92" width="100" height="40" rx="10" fill="${OR}"/>`, // roof sign
    `<rect x="80" y="190" width="36" height="58" rx="14" fill="${OR}"/>`, // mirrors
    `<rect x="396" y="190" width="36" height="58" rx="14" fill="${OR}"/>`,
    `<rect x="132" y="362" width="62" height="56" rx="16" fill="${BLEU_NUIT}"/>`, // tyres
    `<rect x="318" y="362" width="62" height="56" rx="16" fill="${BLEU_NUIT}"/>`,
    `<rect x="108" y="122" width="296" height="246" rx="54" fill="${OR}"/>`, // body
    `<path d="${PARE_BRISE}" fill="${fond}"/>`,
    `<path d="M214 158h54l-69 109h-54z" fill="${BLANC}" fill-opacity=".14"/>`, // glare, inside the glass
    `<rect x="134" y="292" width="64" height="36" rx="18" fill="${BLANC}"/>`, // headlights
    `<rect x="314" y="292" width="64" height="36" rx="18" fill="${BLANC}"/>`,
    `<rect x="220" y="298" width="72" height="24" rx="12" fill="${fond}"/>`, // grille
    `<rect x="92" y="346" width="328" height="34" rx="17" fill="${OR_FONCE}"/>`, // bumper
  ].join('');
}
const PARE_BRISE =
  'M160 158h192a20 20 0 0 1 19.6 16l14 74a16 16 0 0 1-15.7 19H142.1a16 16 0 0 1-15.7-19l14-74A20 20 0 0 1 160 158z';

/** The application mark: the vehicle on a blue tile. `plein` fills the square (no rounded corners). */
function svgMarque({ plein = false } = {}) {
  const rx = plein ? 0 : 112;
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" width="512" height="512" viewBox="0 0 512 512">` +
    `<defs><linearGradient id="tuile" x1="0" y1="0" x2="0" y2="1">` +
    `<stop offset="0" stop-color="${BLEU_CLAIR}"/><stop offset="1" stop-color="${BLEU}"/></linearGradient></defs>` +
    `<rect width="512" height="512" rx="${rx}" fill="url(#tuile)"/>` +
    vehicule(BLEU) +
    `</svg>\n`
  );
}

/** Simplified mark drawn on the 16-pixel grid, for browser tabs and the smallest icons. */
function svgFavicon() {
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">` +
    `<rect width="16" height="16" rx="3.5" fill="${BLEU}"/>` +
    `<rect x="6" y="1" width="4" height="2.5" rx=".5" fill="${OR}"/>` +
    `<rect x="2" y="5" width="2" height="3" rx=".75" fill="${OR}"/>` +
    `<rect x="12" y="5" width="2" height="3" rx=".75" fill="${OR}"/>` +
    `<rect x="4" y="12" width="2" height="2" rx=".5" fill="${BLEU_NUIT}"/>` +
    `<rect x="10" y="12" width="2" height="2" rx=".5" fill="${BLEU_NUIT}"/>` +
    `<rect x="3" y="3" width="10" height="9" rx="2" fill="${OR}"/>` +
    `<rect x="4" y="4" width="8" height="4" rx="1" fill="${BLEU}"/>` +
    `<rect x="4" y="9" width="2" height="1.5" rx=".5" fill="${BLANC}"/>` +
    `<rect x="10" y="9" width="2" height="1.5" rx=".5" fill="${BLANC}"/>` +
    `</svg>\n`
  );
}

/** Text as one outline path (Roboto Medium), baseline at (x, y), cap height `hauteurCap` pixels. */
async function texteEnChemin(texte, x, y, hauteurCap, approche = 0) {
  const fontkit = await import('fontkit');
  const police = fontkit.openSync(ROBOTO_MEDIUM);
  const k = hauteurCap / police.capHeight;
  const rendu = police.layout(texte);
  let curseur = x;
  let d = '';
  rendu.glyphs.forEach((glyphe, i) => {
    const chemin = glyphe.path.scale(k, -k).translate(curseur + rendu.positions[i].xOffset * k, y);
    d += chemin.toSVG();
    curseur += rendu.positions[i].xAdvance * k + approche;
  });
  return { d: d.replace(/-?\d+\.\d+/g, (n) => String(Math.round(Number(n) * 100) / 100)), fin: curseur - approche };
}

/** Header logo: a blue plate with the vehicle, "TALMEK" in white and "Flotix" in gold. */
async function svgLogoEntete() {
  const H = 64;
  const echelle = 46 / 326; // vehicle height 326 units -> 46 px
  const xVehicule = 12 - 80 * echelle;
  const yVehicule = (H - 46) / 2 - 92 * echelle;
  const debutTexte = 12 + 352 * echelle + 14;
  const ligne = 44; // cap height 24 px centred on the plate
  const talmek = await texteEnChemin('TALMEK', debutTexte, ligne, 24, 0.4);
  const flotix = await texteEnChemin('Flotix', talmek.fin + 9, ligne, 24);
  const L = Math.ceil(flotix.fin + 16);
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" width="${L}" height="${H}" viewBox="0 0 ${L} ${H}" role="img" aria-label="TALMEK Flotix">` +
    `<rect width="${L}" height="${H}" rx="14" fill="${BLEU}"/>` +
    `<g transform="translate(${arrondi(xVehicule)} ${arrondi(yVehicule)}) scale(${arrondi(echelle, 5)})">${vehicule(BLEU)}</g>` +
    `<path fill="${BLANC}" d="${talmek.d}"/>` +
    `<path fill="${OR}" d="${flotix.d}"/>` +
    `</svg>\n`
  );
}

function arrondi(n, chiffres = 2) {
  const f = 10 ** chiffres;
  return Math.round(n * f) / f;
}

/** The manager's signature on the publisher card: one pen stroke, navy ink on transparency. */
function svgSignatureManager() {
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" width="240" height="96" viewBox="0 0 240 96" role="img" aria-label="Signature">` +
    `<path d="M14 66c10-22 22-44 30-44 7 0-4 40 2 40 8 0 14-30 22-30 6 0 2 22 8 22 7 0 12-18 20-18 5 0 3 14 9 14 ` +
    `9 0 16-26 26-26 6 0-2 28 6 28 10 0 18-20 30-20 8 0 4 12 12 12 8 0 20-8 34-14" ` +
    `fill="none" stroke="${BLEU_NUIT}" stroke-width="3.2" stroke-linecap="round" stroke-linejoin="round"/>` +
    `<path d="M30 80c44-6 96-8 150-6" fill="none" stroke="${BLEU_NUIT}" stroke-width="2" stroke-linecap="round"/>` +
    `</svg>\n`
  );
}

/** The publisher's circular stamp: a double blue ring, its name along the ring, a star. */
function svgCachetEditeur() {
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" width="160" height="160" viewBox="0 0 160 160" role="img" aria-label="Cachet TALMEK">` +
    `<defs><path id="anneau" d="M80 80m-56 0a56 56 0 1 1 112 0a56 56 0 1 1-112 0"/></defs>` +
    `<g fill="none" stroke="${BLEU}" opacity=".85">` +
    `<circle cx="80" cy="80" r="74" stroke-width="4"/><circle cx="80" cy="80" r="66" stroke-width="1.5"/>` +
    `<circle cx="80" cy="80" r="40" stroke-width="1.5"/></g>` +
    `<text fill="${BLEU}" opacity=".85" font-family="Roboto, Arial, sans-serif" font-size="13" font-weight="700" letter-spacing="2">` +
    `<textPath href="#anneau">TALMEK · ÉDITEUR OFFICIEL · TALMEK · ÉDITEUR OFFICIEL ·</textPath></text>` +
    `<path d="M80 58l6.5 13.2 14.5 2.1-10.5 10.2 2.5 14.5L80 91.2l-13 6.8 2.5-14.5L59 73.3l14.5-2.1z" fill="${OR}"/>` +
    `</svg>\n`
  );
}

/** The maker's own images (About screen), relative to assets/public/. */
export const SVG_EDITEUR = {
  'medias/editeur/signature-manager.svg': svgSignatureManager,
  'medias/editeur/cachet-editeur.svg': svgCachetEditeur,
};

/** One Lucide icon as a compact SVG: stroke in currentColor, a default colour for <img> use. */
export function svgIcone(nomLucide) {
  const source = readFileSync(join(LUCIDE, 'icons', `${nomLucide}.svg`), 'utf8');
  const version = JSON.parse(readFileSync(join(LUCIDE, 'package.json'), 'utf8')).version;
  const interieur = /<svg\b[^>]*>([\s\S]*)<\/svg>/.exec(source)?.[1];
  if (!interieur) throw new Error(`Icône Lucide illisible : ${nomLucide}`);
  const formes = interieur
    .replace(/\s+/g, ' ')
    .replace(/\s*\/>\s*/g, '/>')
    .trim();
  return (
    `<!-- @license lucide-static v${version} - ISC (${nomLucide}) -->\n` +
    `<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" ` +
    `stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" color="${GRIS_ICONES}">` +
    `${formes}</svg>\n`
  );
}

// ---------------------------------------------------------------------------
// Generation

function ecrire(cheminRelatif, contenu) {
  const cible = join(ASSETS, cheminRelatif);
  mkdirSync(dirname(cible), { recursive: true });
  writeFileSync(cible, contenu);
}

/** Renders an SVG to a square PNG and stores it compressed, without dates or metadata. */
function rendrePng(svg, cote, cible, travail) {
  const source = join(travail, `source-${cote}-${Math.random().toString(36).slice(2)}.svg`);
  const brut = `${source}.png`;
  writeFileSync(source, svg);
  execFileSync('rsvg-convert', ['-w', String(cote), '-h', String(cote), source, '-o', brut]);
  mkdirSync(dirname(cible), { recursive: true });
  execFileSync(CONVERT, [
    brut, '-strip',
    '-define', 'png:exclude-chunk=date,time',
    '-define', 'png:compression-level=9',
    '-define', 'png:compression-filter=5',
    '-define', 'png:compression-strategy=1',
    cible,
  ]);
  // Keep whichever is smaller: some flat drawings compress better straight from rsvg.
  if (statSync(brut).size < statSync(cible).size) writeFileSync(cible, readFileSync(brut));
  return cible;
}

/** Licence notice of the third-party material drawn into the images. */
function noticeLicences() {
  const version = JSON.parse(readFileSync(join(LUCIDE, 'package.json'), 'utf8')).version;
  const largeur = Math.max(...Object.keys(ICONES).map((n) => n.length));
  const table = Object.entries(ICONES)
    .map(([nom, lucide]) => `  ${nom.padEnd(largeur)}  ${lucide}`)
    .join('\n');
  return [
    'TALMEK Flotix : licences des images tierces',
    '============================================',
    '',
    `Les icônes de public/icones/ sont celles de Lucide (paquet npm lucide-static ${version},`,
    'https://lucide.dev), reprises sans modification du tracé. Correspondance nom -> icône Lucide :',
    '',
    table,
    '',
    'Le mot « TALMEK Flotix » du logo d’en-tête (public/medias/logos/logo-flotix-hdr.svg) est tracé',
    'd’après les contours de la police Roboto Medium (Google, licence Apache 2.0,',
    'https://www.apache.org/licenses/LICENSE-2.0).',
    '',
    'Le véhicule des favicons, icônes d’application et logos est un dessin propre à TALMEK Flotix.',
    '',
    '--- Licence de Lucide (fichier LICENSE de lucide-static) ---',
    '',
    readFileSync(join(LUCIDE, 'LICENSE'), 'utf8').trimEnd(),
    '',
  ].join('\n');
}

async function generer() {
  const travail = mkdtempSync(join(tmpdir(), 'talmek-images-'));
  try {
    rmSync(PUBLIC, { recursive: true, force: true });
    rmSync(join(ASSETS, 'icons'), { recursive: true, force: true });

    for (const [nom, lucide] of Object.entries(ICONES)) ecrire(`public/icones/${nom}.svg`, svgIcone(lucide));

    const marque = svgMarque();
    const favicon = svgFavicon();
    ecrire('public/favicon.svg', favicon);
    ecrire('public/medias/logos/logo-flotix-hdr.svg', await svgLogoEntete());
    for (const [chemin, dessin] of Object.entries(SVG_EDITEUR)) ecrire(`public/${chemin}`, dessin());

    for (const [chemin, cote] of Object.entries(PNG_CARRES)) {
      // The detailed mark blurs below 32 px; the touch icon is masked by the system, so full-bleed.
      const svg = cote < 32 ? favicon : chemin.endsWith('apple-touch-icon.png') ? svgMarque({ plein: true }) : marque;
      rendrePng(svg, cote, join(ASSETS, chemin), travail);
    }

    const couches = TAILLES_ICO.map((cote) => rendrePng(cote < 32 ? favicon : marque, cote, join(travail, `ico-${cote}.png`), travail));
    execFileSync(CONVERT, [...couches, join(PUBLIC, 'favicon.ico')]);

    ecrire('LICENCES-ICONES.txt', noticeLicences());
  } finally {
    rmSync(travail, { recursive: true, force: true });
  }
}

// ---------------------------------------------------------------------------
// Verification (no image tool needed)

function listerFichiers(dossier) {
  const resultat = [];
  const parcourir = (d) => {
    for (const entree of readdirSync(d, { withFileTypes: true })) {
      const chemin = join(d, entree.name);
      if (entree.isDirectory()) parcourir(chemin);
      else resultat.push(relative(dossier, chemin).split(sep).join('/'));
    }
  };
  if (existsSync(dossier)) parcourir(dossier);
  return resultat.sort();
}

/** Width and height from the IHDR chunk, or null when the bytes are not a PNG. */
export function dimensionsPng(octets) {
  const signature = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
  if (octets.length < 24 || signature.some((o, i) => octets[i] !== o)) return null;
  if (octets.toString('latin1', 12, 16) !== 'IHDR') return null;
  return { largeur: octets.readUInt32BE(16), hauteur: octets.readUInt32BE(20) };
}

/** Image sizes listed in an ICO directory, or null when the bytes are not an icon file. */
export function taillesIco(octets) {
  if (octets.length < 6 || octets.readUInt16LE(0) !== 0 || octets.readUInt16LE(2) !== 1) return null;
  const nombre = octets.readUInt16LE(4);
  if (octets.length < 6 + 16 * nombre) return null;
  const tailles = [];
  for (let i = 0; i < nombre; i++) {
    const entree = 6 + 16 * i;
    const largeur = octets[entree] || 256;
    const hauteur = octets[entree + 1] || 256;
    const taille = octets.readUInt32LE(entree + 8);
    const debut = octets.readUInt32LE(entree + 12);
    if (largeur !== hauteur || debut + taille > octets.length) return null;
    tailles.push(largeur);
  }
  return tailles.sort((a, b) => a - b);
}

/** Problems of a standalone SVG meant to be loaded as an image. */
function defautsSvg(texte) {
  const defauts = [];
  if (!/<svg\b[^>]*\bxmlns="http:\/\/www\.w3\.org\/2000\/svg"/.test(texte)) defauts.push('élément <svg> sans espace de noms');
  if (!/<svg\b[^>]*\bviewBox="[\d. ]+"/.test(texte)) defauts.push('viewBox absente');
  if (!texte.trimEnd().endsWith('</svg>')) defauts.push('ne se termine pas par </svg>');
  if (/<script\b|\bon[a-z]+\s*=|(?:href|src)\s*=\s*"(?!#)/i.test(texte)) defauts.push('script ou référence externe');
  return defauts;
}

function verifier() {
  const controles = [];
  const controle = (nom, fn) => {
    const erreurs = [];
    try {
      fn((message) => erreurs.push(message));
    } catch (e) {
      erreurs.push(String(e?.message ?? e));
    }
    controles.push({ nom, erreurs });
  };

  controle('liste exacte des fichiers de assets/public', (erreur) => {
    const presents = new Set(listerFichiers(PUBLIC));
    const attendus = new Set(fichiersPublicsAttendus());
    for (const f of attendus) if (!presents.has(f)) erreur(`manquant : ${f}`);
    for (const f of presents) if (!attendus.has(f)) erreur(`en trop : ${f}`);
  });

  controle('dimensions des PNG', (erreur) => {
    for (const [chemin, cote] of Object.entries(PNG_CARRES)) {
      const fichier = join(ASSETS, chemin);
      if (!existsSync(fichier)) { erreur(`manquant : ${chemin}`); continue; }
      const dim = dimensionsPng(readFileSync(fichier));
      if (!dim) erreur(`pas un PNG : ${chemin}`);
      else if (dim.largeur !== cote || dim.hauteur !== cote) erreur(`${chemin} : ${dim.largeur}×${dim.hauteur} au lieu de ${cote}×${cote}`);
    }
  });

  controle('favicon.ico en 16, 32 et 48 px', (erreur) => {
    const tailles = taillesIco(readFileSync(join(PUBLIC, 'favicon.ico')));
    if (!tailles) erreur('favicon.ico illisible');
    else if (tailles.join(',') !== TAILLES_ICO.join(',')) erreur(`favicon.ico contient ${tailles.join(', ')} px`);
  });

  controle('icônes conformes à lucide-static', (erreur) => {
    for (const [nom, lucide] of Object.entries(ICONES)) {
      const fichier = join(PUBLIC, 'icones', `${nom}.svg`);
      if (!existsSync(fichier)) { erreur(`manquante : ${nom}`); continue; }
      const texte = readFileSync(fichier, 'utf8');
      for (const d of defautsSvg(texte)) erreur(`${nom}.svg : ${d}`);
      if (texte !== svgIcone(lucide)) erreur(`${nom}.svg diffère de l'icône Lucide « ${lucide} » (relancer la génération)`);
    }
  });

  controle('images de l’éditeur à jour', (erreur) => {
    for (const [chemin, dessin] of Object.entries(SVG_EDITEUR)) {
      const fichier = join(PUBLIC, chemin);
      if (existsSync(fichier) && readFileSync(fichier, 'utf8') !== dessin()) erreur(`${chemin} diffère de son dessin (relancer la génération)`);
    }
  });

  controle('favicon.svg et logo d’en-tête', (erreur) => {
    for (const chemin of ['favicon.svg', 'medias/logos/logo-flotix-hdr.svg', ...Object.keys(SVG_EDITEUR)]) {
      const fichier = join(PUBLIC, chemin);
      if (!existsSync(fichier)) { erreur(`manquant : ${chemin}`); continue; }
      for (const d of defautsSvg(readFileSync(fichier, 'utf8'))) erreur(`${chemin} : ${d}`);
    }
  });

  controle('poids des images', (erreur) => {
    let total = 0;
    for (const chemin of Object.keys(PNG_CARRES)) {
      const fichier = join(ASSETS, chemin);
      if (existsSync(fichier)) total += statSync(fichier).size;
    }
    if (total > BUDGET_PNG) erreur(`PNG : ${total} octets au total (plafond ${BUDGET_PNG})`);
    const logo = join(PUBLIC, 'medias/logos/logo-flotix-1024.png');
    if (existsSync(logo) && statSync(logo).size > BUDGET_LOGO_1024) erreur(`logo 1024 : ${statSync(logo).size} octets`);
  });

  controle('notice de licence des icônes', (erreur) => {
    const fichier = join(ASSETS, 'LICENCES-ICONES.txt');
    if (!existsSync(fichier)) erreur('assets/LICENCES-ICONES.txt manquant');
    else if (!/ISC License/.test(readFileSync(fichier, 'utf8'))) erreur('licence ISC de Lucide absente');
  });

  let echecs = 0;
  for (const { nom, erreurs } of controles) {
    console.log(`${erreurs.length ? '✗' : '✓'} ${nom}`);
    for (const e of erreurs) console.log(`    ${e}`);
    if (erreurs.length) echecs += 1;
  }
  console.log(`Images : ${controles.length - echecs} contrôles réussis, ${echecs} en échec.`);
  return { passed: controles.length - echecs, failed: echecs };
}

// ---------------------------------------------------------------------------

const args = process.argv.slice(2);
const principal = process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href;
if (!principal) {
  // imported for its tables and readers
} else if (args.includes('--verifier')) {
  const bilan = verifier();
  const i = args.indexOf('--compte');
  if (i >= 0 && args[i + 1]) writeFileSync(args[i + 1], JSON.stringify(bilan) + '\n');
  process.exit(bilan.failed ? 1 : 0);
} else if (args.length === 0) {
  await generer();
  console.log(`Images générées dans ${relative(RACINE, ASSETS)}/ ; vérification :`);
  process.exit(verifier().failed ? 1 : 0);
} else {
  console.error('Usage : node scripts/generer-images.mjs [--verifier [--compte FICHIER]]');
  process.exit(2);
}
