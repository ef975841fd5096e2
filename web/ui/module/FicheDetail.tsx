// The record sheet: every field with its short label, paired two by two where they fit, then the
// record's actions.
import type { ComponentChildren } from 'preact';
import { useMemo } from 'preact/hooks';
import { optimiserLibelles } from '../../commun/libelles';
import type { DefinitionModule, Fiche } from '../../modules/modele';
import { champStatut, lignesFiche } from './liste';
import { BadgeStatut } from './Tableaux';
import { idDe } from './vue';

export interface PropsFicheDetail {
  config: DefinitionModule;
  fiche: Fiche;
  devise: string;
  peutEcrire: boolean;
  peutSupprimer: boolean;
  onSupprimer(): void;
  onModifier(): void;
  onWhatsApp(): void;
  /** Extra buttons (document layer). */
  extra?: ComponentChildren;
}

export function FicheDetail({ config, fiche, devise, peutEcrire, peutSupprimer, onSupprimer, onModifier, onWhatsApp, extra }: PropsFicheDetail) {
  const labels = useMemo(() => optimiserLibelles(config.champs, devise), [config, devise]);
  const premiere = config.colonnes[0];
  const valeurPremiere = premiere ? String(fiche[premiere] ?? '').trim() : '';
  const titre = 'Fiche ' + config.objetCentral + ' — ' + (valeurPremiere || idDe(fiche).slice(0, 8));
  const statut = champStatut(config);
  const lignes = lignesFiche(config, fiche, devise);
  return (
    <article class="fiche-detail carte" data-testid="fiche-detail">
      <header class="fiche-entete">
        <div>
          <h2>{titre}</h2>
          <p class="texte-discret">Version {String(fiche.version_enregistrement ?? '')}</p>
        </div>
        {statut && <BadgeStatut valeur={fiche[statut.cle]} />}
      </header>
      <div class="fiche-grille">
        {lignes.map((l) => (
          <div key={l[0]!.champ.cle} class={'fiche-ligne' + (l.length === 1 ? ' entiere' : '')}>
            {l.map((e) => (
              <div key={e.champ.cle} class="fiche-element">
                <div class="fiche-libelle">{labels[e.champ.cle]?.label ?? e.champ.libelle}</div>
                <div class="fiche-valeur">{e.champ.type === 'statut' ? <BadgeStatut valeur={fiche[e.champ.cle]} /> : e.texte}</div>
              </div>
            ))}
          </div>
        ))}
      </div>
      <div class="actions">
        {peutSupprimer && (
          <button type="button" class="bouton bouton-danger" onClick={onSupprimer}>
            Supprimer
          </button>
        )}
        {peutEcrire && (
          <button type="button" class="bouton bouton-principal" onClick={onModifier}>
            Modifier
          </button>
        )}
        <button type="button" class="bouton" onClick={onWhatsApp}>
          WhatsApp
        </button>
        {extra}
      </div>
    </article>
  );
}
