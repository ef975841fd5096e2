// Identity card: edits change the identity in memory at once (documents made meanwhile use
// them); "Enregistrer l'identité" stores it.
import { useEffect, useState } from 'preact/hooks';
import {
  PAYS,
  definirStructureCourante,
  ecouterStructure,
  enregistrerStructure,
  libellePays,
  structureCourante,
  structurePourPays,
  type Structure,
} from '../../settings/structure';
import type { PropsSection } from './EcranParametres';

/** The identity as the screen shows it, kept equal to the one in memory. */
export function useStructure(): Structure {
  const [s, setS] = useState<Structure>(structureCourante);
  useEffect(() => {
    setS(structureCourante());
    return ecouterStructure(setS);
  }, []);
  return s;
}

export function SectionIdentite({ utilisateur, afficherMessage }: PropsSection) {
  const s = useStructure();
  const [enCours, setEnCours] = useState(false);
  const modifier = (partiel: Partial<Structure>) => definirStructureCourante({ ...structureCourante(), ...partiel });
  const champ = (cle: 'nomOrganisme' | 'villeSignature' | 'signataireFonction' | 'signataireNom' | 'mentionsDroite') => ({
    value: s[cle],
    onInput: (e: Event) => modifier({ [cle]: (e.currentTarget as HTMLInputElement).value }),
  });

  const enregistrer = async (e: Event) => {
    e.preventDefault();
    setEnCours(true);
    try {
      afficherMessage((await enregistrerStructure(structureCourante(), utilisateur)).message);
    } finally {
      setEnCours(false);
    }
  };

  return (
    <form class="carte carte-parametres" id="param-section-identite" aria-labelledby="titre-param-identite" onSubmit={(e) => void enregistrer(e)}>
      <h2 id="titre-param-identite">Identité de votre entreprise et documents A4</h2>
      <div class="grille-parametres">
        <label class="champ">
          <span class="champ-libelle">Entreprise *</span>
          <input type="text" data-testid="param-nom-org" autoComplete="organization" {...champ('nomOrganisme')} />
        </label>
        <label class="champ">
          <span class="champ-libelle">Pays & devise</span>
          <select
            data-testid="param-pays"
            value={s.paysCode}
            onChange={(e) => definirStructureCourante(structurePourPays(structureCourante(), (e.currentTarget as HTMLSelectElement).value))}
          >
            {PAYS.map((p) => (
              <option key={p.code} value={p.code}>
                {libellePays(p)}
              </option>
            ))}
          </select>
        </label>
        <label class="champ">
          <span class="champ-libelle">Ville signature</span>
          <input type="text" data-testid="param-ville" {...champ('villeSignature')} />
        </label>
        <label class="champ">
          <span class="champ-libelle">Fonction</span>
          <input type="text" data-testid="param-fonction" {...champ('signataireFonction')} />
        </label>
        <label class="champ">
          <span class="champ-libelle">Signataire</span>
          <input type="text" data-testid="param-signataire" autoComplete="name" {...champ('signataireNom')} />
        </label>
        <label class="champ champ-large">
          <span class="champ-libelle">Mentions en-tête A4</span>
          <textarea rows={3} data-testid="param-mentions" {...champ('mentionsDroite')} />
        </label>
      </div>
      <div class="actions">
        <button type="submit" class="bouton bouton-principal" data-testid="btn-sauver-structure" disabled={enCours}>
          Enregistrer l'identité
        </button>
      </div>
    </form>
  );
}
