// Form display (field height and label gap, applied and stored at each move, with a live sample),
// and the tools: update screen, encrypted backups, example data.
import type { ComponentType } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { republierEnEntier } from '../../bridge/equipe';
import { messageErreur } from '../../commun/erreurs';
import {
  BORNES_ESPACEMENT,
  BORNES_HAUTEUR,
  appliquerPreferencesAffichage,
  enregistrerPreferencesAffichage,
  lirePreferencesAffichage,
  preferencesParDefaut,
  type PreferencesAffichage,
  type ProfilAffichage,
} from '../../settings/preferences';
import { effacerExemples, genererExemples } from '../../store';
import { useCoquille } from '../shell/contexte';
import { Icone } from '../../commun/Icone';
import { PointRappel } from '../shell/PointRappel';
import { useProfil } from '../shell/profil';
import type { PropsSection } from './EcranParametres';

export function SectionAffichage({ utilisateur, afficherMessage, outilsSauvegarde }: PropsSection & { outilsSauvegarde: readonly ComponentType[] }) {
  const c = useCoquille();
  const profil: ProfilAffichage = useProfil().telephone ? 'telephone' : 'bureau';
  const compteId = c.compte?.id ?? null;
  const [p, setP] = useState<PreferencesAffichage>(() => lirePreferencesAffichage(profil, compteId));
  const [exemplesEnCours, setExemplesEnCours] = useState(false);
  useEffect(() => setP(lirePreferencesAffichage(profil, compteId)), [profil, compteId]);

  const telephone = profil === 'telephone';
  const unite = telephone ? 'dp' : 'px';
  const appliquer = (valeurs: Partial<PreferencesAffichage>) => {
    const n = enregistrerPreferencesAffichage(profil, valeurs, compteId);
    appliquerPreferencesAffichage(n);
    setP(n);
  };
  const glisser = (cle: 'hauteurChampPx' | 'espacementLibellePx') => (e: Event) =>
    appliquer({ ...p, [cle]: Number((e.currentTarget as HTMLInputElement).value), personnaliseParUtilisateur: true });

  const exemples = async (action: 'generer' | 'effacer') => {
    setExemplesEnCours(true);
    try {
      if (action === 'generer') afficherMessage((await genererExemples(utilisateur)) + ' exemples créés.');
      else afficherMessage((await effacerExemples(utilisateur)) + ' exemples supprimés (vos fiches réelles sont préservées).');
      republierEnEntier();
      await c.rafraichirComptages();
    } catch (e) {
      afficherMessage(messageErreur(e));
    } finally {
      setExemplesEnCours(false);
    }
  };

  return (
    <section class="carte carte-parametres" id="param-section-affichage" aria-labelledby="titre-param-affichage">
      <h2 id="titre-param-affichage">Affichage des formulaires, sauvegardes chiffrées et mises à jour</h2>
      <div class="grille-parametres">
        <label class="champ">
          <span class="champ-libelle">{'Hauteur (' + p.hauteurChampPx + ' ' + unite + ')'}</span>
          <input
            type="range"
            min={BORNES_HAUTEUR.min}
            max={BORNES_HAUTEUR.max}
            step={1}
            value={p.hauteurChampPx}
            data-testid="slider-hauteur-champs"
            onInput={glisser('hauteurChampPx')}
          />
        </label>
        <label class="champ">
          <span class="champ-libelle">{'Écart libellé (' + p.espacementLibellePx + ' ' + unite + ')'}</span>
          <input
            type="range"
            min={BORNES_ESPACEMENT.min}
            max={BORNES_ESPACEMENT.max}
            step={1}
            value={p.espacementLibellePx}
            data-testid="slider-espacement-libelle"
            onInput={glisser('espacementLibellePx')}
          />
        </label>
      </div>
      <div class="apercu-formulaire" data-testid="apercu-formulaire">
        <h3>Aperçu immédiat (mémorisé pour votre compte)</h3>
        <label class="champ">
          <span class="champ-libelle">Exemple de libellé</span>
          <input
            type="text"
            readOnly
            value={telephone ? 'Saisie 40 dp / 2 dp — compacte et confortable' : 'Saisie confortable 16 px — hauteur et espacement appliqués'}
          />
        </label>
      </div>
      <div class="actions">
        <button type="button" class="bouton" data-testid="btn-reset-reglages-form" onClick={() => appliquer(preferencesParDefaut(profil))}>
          {telephone ? 'Rétablir (40 dp / 2 dp)' : 'Rétablir les valeurs par défaut'}
        </button>
      </div>

      <h3 class="titre-outils">Outils</h3>
      <div class="actions">
        {c.ecranDisponible('mises_a_jour') && (
          <button type="button" class="bouton" data-testid="param-ouvrir-mises-a-jour" onClick={() => c.ouvrirEcran('mises_a_jour')}>
            <Icone nom="rafraichir" /> Mises à jour & Nouveautés
            <PointRappel />
          </button>
        )}
        {outilsSauvegarde.map((Outil, i) => (
          <Outil key={i} />
        ))}
        <button type="button" class="bouton" data-testid="btn-generer-exemples" disabled={exemplesEnCours} onClick={() => void exemples('generer')}>
          Générer des exemples
        </button>
        <button type="button" class="bouton" data-testid="btn-effacer-exemples" disabled={exemplesEnCours} onClick={() => void exemples('effacer')}>
          Effacer les exemples
        </button>
      </div>
    </section>
  );
}
