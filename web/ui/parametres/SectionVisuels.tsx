// Logo, signature and stamp: import (checked and scaled down), the check box that puts each on
// documents, and "Retour au manuscrit". Every change is stored at once.
import { useRef, useState } from 'preact/hooks';
import { TAILLE_MAX_IMAGE, TYPES_IMAGES_ACCEPTES, importerImage } from '../../settings/images';
import { enregistrerStructure, structureCourante, type Structure } from '../../settings/structure';
import type { PropsSection } from './EcranParametres';
import { useStructure } from './SectionIdentite';

export const MESSAGE_VISUEL_IMPORTE = 'Visuel importé et activé pour vos documents A4.';
export const MESSAGE_RETOUR_MANUSCRIT = 'Retour au manuscrit activé : vos documents laissent un espace libre pour signature manuelle.';

type CleImage = 'logo' | 'signature' | 'cachet';

interface LigneVisuel {
  cle: CleImage;
  importer: string;
  caseACocher: string;
  image: 'logoDataUrl' | 'signatureDataUrl' | 'cachetDataUrl';
  drapeau: 'afficherLogo' | 'apposerSignature' | 'apposerCachet';
  apercu: string;
}

const LIGNES: readonly LigneVisuel[] = [
  { cle: 'logo', importer: 'Importer mon logo', caseACocher: 'Afficher mon logo sur les PDF', image: 'logoDataUrl', drapeau: 'afficherLogo', apercu: 'Logo importé' },
  {
    cle: 'signature',
    importer: 'Importer ma signature',
    caseACocher: 'Apposer ma signature',
    image: 'signatureDataUrl',
    drapeau: 'apposerSignature',
    apercu: 'Signature importée',
  },
  { cle: 'cachet', importer: 'Importer mon cachet', caseACocher: 'Apposer mon cachet', image: 'cachetDataUrl', drapeau: 'apposerCachet', apercu: 'Cachet importé' },
];

export function SectionVisuels({ utilisateur, afficherMessage }: PropsSection) {
  const s = useStructure();
  const [enCours, setEnCours] = useState(false);
  const fichiers = useRef<Partial<Record<CleImage, HTMLInputElement | null>>>({});

  const enregistrer = async (partiel: Partial<Structure>, message?: string) => {
    const r = await enregistrerStructure({ ...structureCourante(), ...partiel }, utilisateur, message);
    afficherMessage(r.message);
  };

  const importer = async (ligne: LigneVisuel, input: HTMLInputElement) => {
    const fichier = input.files?.[0];
    input.value = '';
    if (!fichier) return;
    setEnCours(true);
    try {
      const r = await importerImage(fichier);
      if (!r.ok) {
        afficherMessage(r.message);
        return;
      }
      await enregistrer({ [ligne.image]: r.image.dataUrl, [ligne.drapeau]: true }, MESSAGE_VISUEL_IMPORTE);
    } finally {
      setEnCours(false);
    }
  };

  return (
    <section class="carte carte-parametres" id="param-section-visuels" aria-labelledby="titre-param-visuels">
      <h2 id="titre-param-visuels">Logo, signature et cachet client sur vos documents A4 (UNI-17)</h2>
      <p class="texte-discret">
        {'Formats PNG, JPEG ou WebP ; une image plus grande est réduite à ' +
          TAILLE_MAX_IMAGE +
          ' pixels sur son plus grand côté (la transparence est conservée).'}
      </p>
      <ul class="lignes-visuels">
        {LIGNES.map((l) => (
          <li key={l.cle} class="ligne-visuel" data-testid={'param-visuel-' + l.cle}>
            <button type="button" class="bouton" data-testid={'param-importer-' + l.cle} disabled={enCours} onClick={() => fichiers.current[l.cle]?.click()}>
              {l.importer}
            </button>
            <input
              ref={(el) => {
                fichiers.current[l.cle] = el;
              }}
              type="file"
              accept={TYPES_IMAGES_ACCEPTES}
              class="fichier-cache"
              tabIndex={-1}
              aria-hidden="true"
              data-testid={'param-fichier-' + l.cle}
              onChange={(e) => void importer(l, e.currentTarget)}
            />
            <label class="case-parametre">
              <input
                type="checkbox"
                data-testid={'param-case-' + l.cle}
                checked={s[l.drapeau]}
                onChange={(e) => void enregistrer({ [l.drapeau]: e.currentTarget.checked })}
              />
              {l.caseACocher}
            </label>
            {s[l.image] && <img class="apercu-visuel" src={s[l.image]} alt={l.apercu} height={34} data-testid={'param-apercu-' + l.cle} />}
          </li>
        ))}
      </ul>
      <div class="actions">
        <button
          type="button"
          class="bouton"
          data-testid="btn-retour-manuscrit"
          onClick={() => void enregistrer({ apposerSignature: false, apposerCachet: false }, MESSAGE_RETOUR_MANUSCRIT)}
        >
          Retour au manuscrit
        </button>
      </div>
    </section>
  );
}
