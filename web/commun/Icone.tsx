// Interface icons and the application's own marks, drawn inline from the embedded icon set
// (icones/<nom>.svg, lucide-static, ISC licence) and the logo files. Inline drawings cost the
// page almost nothing, where each SVG file shown as an image is a separate document for the
// engine to build (tens of milliseconds apiece on a cold start).

const SOURCES_ICONES = import.meta.glob<string>('../../assets/public/icones/*.svg', { query: '?raw', import: 'default', eager: true });

/** Drawing of each icon (what its file holds inside `<svg>`), by name. */
const ICONES = new Map<string, string>();
for (const [chemin, texte] of Object.entries(SOURCES_ICONES)) {
  const nom = chemin.slice(chemin.lastIndexOf('/') + 1, -'.svg'.length);
  const m = /<svg[^>]*>([\s\S]*)<\/svg>/.exec(texte);
  if (m) ICONES.set(nom, m[1]!);
}

// Every icon of the set shares the same frame: a 24-unit square, stroked in the set's grey.
export function Icone({ nom, taille = 20, classe = '' }: { nom: string; taille?: number; classe?: string }) {
  return (
    <svg
      xmlns="http://www.w3.org/2000/svg"
      viewBox="0 0 24 24"
      width={taille}
      height={taille}
      fill="none"
      stroke="currentColor"
      stroke-width="2"
      stroke-linecap="round"
      stroke-linejoin="round"
      {...{ color: '#64748B' }}
      aria-hidden="true"
      focusable="false"
      class={('icone ' + classe).trim()}
      data-icone={nom}
      dangerouslySetInnerHTML={{ __html: ICONES.get(nom) ?? '' }}
    />
  );
}

const SOURCES_MARQUES = import.meta.glob<string>(['../../assets/public/favicon.svg', '../../assets/public/medias/logos/logo-flotix-hdr.svg'], {
  query: '?raw',
  import: 'default',
  eager: true,
});

function marque(fin: string): string {
  const entree = Object.entries(SOURCES_MARQUES).find(([chemin]) => chemin.endsWith(fin));
  return entree ? entree[1] : '';
}

const EMBLEME = marque('/favicon.svg');
const LOGO = marque('/logo-flotix-hdr.svg');

/**
 * The application's emblem (`libelle` empty: decorative) or its wide logo, drawn inline at the
 * given height; the width follows the drawing's proportions.
 */
export function Marque({ logo = false, hauteur, classe, libelle = '', testid }: { logo?: boolean; hauteur: number; classe: string; libelle?: string; testid?: string }) {
  const attributs = libelle ? { role: 'img' as const, 'aria-label': libelle } : { 'aria-hidden': true as const };
  return (
    <span
      class={'marque ' + classe}
      style={{ height: hauteur + 'px', aspectRatio: logo ? '316 / 64' : '1 / 1' }}
      data-testid={testid}
      {...attributs}
      dangerouslySetInnerHTML={{ __html: logo ? LOGO : EMBLEME }}
    />
  );
}
