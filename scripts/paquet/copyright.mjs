// Writes the package's copyright file (Debian's machine-readable format) on standard output: the
// application itself, then what its executable embeds: the web libraries of package.json's
// dependencies (their own licence files), the Roboto fonts of pdfmake and the Lucide icons.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const RACINE = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const paquet = JSON.parse(readFileSync(join(RACINE, 'package.json'), 'utf8'));

/** A licence text as the continuation lines of a field (blank lines become " ."). */
const enLignes = (texte) =>
  texte.trim().split('\n').map((l) => (l.trim() === '' ? ' .' : ` ${l.replace(/\s+$/, '')}`)).join('\n');

const blocs = [
  `Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: TALMEK Flotix
Upstream-Contact: TALMEK <contact@talmek.com>
Source: https://www.talmek.com/`,
  `Files: *
Copyright: TALMEK
License: TALMEK
 Tous droits réservés. Ce logiciel est distribué par TALMEK à ses
 utilisateurs ; sa copie, sa modification et sa redistribution ne sont
 permises qu'avec l'accord écrit de TALMEK.`,
];
const licences = new Map();
for (const nom of Object.keys(paquet.dependencies).sort()) {
  const dossier = join(RACINE, 'node_modules', nom);
  const meta = JSON.parse(readFileSync(join(dossier, 'package.json'), 'utf8'));
  const texte = readFileSync(join(dossier, 'LICENSE'), 'utf8');
  const ligneCopyright = texte.split('\n').find((l) => /^\s*Copyright/i.test(l))?.trim().replace(/^Copyright\s*(\(c\))?\s*/i, '') ?? nom;
  const licence = `${meta.license}-${nom.replace(/[^A-Za-z0-9]+/g, '-').replace(/^-|-$/g, '')}`;
  licences.set(licence, texte);
  blocs.push(`Files: embedded/web/${nom}/*
Copyright: ${ligneCopyright}
Comment: ${nom} ${meta.version}, compiled into the executable's web content.
License: ${licence}`);
}
blocs.push(`Files: embedded/fonts/Roboto/*
Copyright: 2011 Google Inc.
Comment: Roboto Regular, Medium, Italic and MediumItalic, shipped with pdfmake and embedded in
 the executable for the PDF documents.
License: Apache-2.0
 On Debian systems, the complete text of the Apache License 2.0 can be found
 in "/usr/share/common-licenses/Apache-2.0".`);
const icones = readFileSync(join(RACINE, 'assets', 'LICENCES-ICONES.txt'), 'utf8');
const isc = icones.slice(icones.indexOf('ISC License'), icones.indexOf('\n---', icones.indexOf('ISC License'))).replace(/^ISC License\s*/, '');
const mit = icones.slice(icones.indexOf('The MIT License (MIT) (for the icons listed above)')).replace(/^.*\n\s*/, '');
blocs.push(`Files: embedded/icons/lucide/*
Copyright: Lucide Icons and Contributors; 2013-present Cole Bemis (icons derived from Feather)
Comment: The interface icons (public/icones/ of the web content) are Lucide's, see
 assets/LICENCES-ICONES.txt in the sources for the list.
License: ISC-Lucide and MIT-Feather`);
licences.set('ISC-Lucide', isc);
licences.set('MIT-Feather', mit);
for (const [nom, texte] of licences) blocs.push(`License: ${nom}\n${enLignes(texte)}`);
process.stdout.write(`${blocs.join('\n\n')}\n`);
