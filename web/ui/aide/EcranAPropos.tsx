// About: the application, its version and purpose, the support contact and the publisher card.
import {
  ADRESSE_PORTAIL,
  IMAGES_EDITEUR,
  NOM_EDITEUR,
  NOM_MANAGER,
  NUMERO_SUPPORT_AFFICHE,
  SLOGAN_EDITEUR,
  TITRE_MANAGER,
} from '../../commun/configuration';
import { IDENTITE_APPLICATION } from '../../modules/identite';
import { useCoquille } from '../shell/contexte';
import './aide.css';

export function EcranAPropos() {
  const c = useCoquille();
  const { nom, version, finalite } = IDENTITE_APPLICATION;
  return (
    <section class="ecran ecran-apropos" data-testid="ecran-apropos">
      <article class="carte carte-aide carte-apropos">
        <div class="apropos-entete">
          <img src={IMAGES_EDITEUR.icone} alt="" width={56} height={56} />
          <img src={IMAGES_EDITEUR.logo} alt={'Logo ' + NOM_EDITEUR} class="logo-editeur" height={40} />
          <div>
            <h1>{'À propos — ' + nom}</h1>
            <p class="texte-discret">{'Version publique ' + version}</p>
          </div>
          {c.ecranDisponible('mises_a_jour') && (
            <button type="button" class="bouton" data-testid="btn-apropos-mises-a-jour" onClick={() => c.ouvrirEcran('mises_a_jour')}>
              Mises à jour & Nouveautés
            </button>
          )}
        </div>
        <p>{finalite}</p>
        <dl class="apropos-faits">
          <dt>Version publique :</dt>
          <dd>{version}</dd>
          <dt>Assistance officielle TALMEK (WhatsApp) :</dt>
          <dd>{NUMERO_SUPPORT_AFFICHE}</dd>
          <dt>Portail officiel :</dt>
          <dd>{ADRESSE_PORTAIL}</dd>
        </dl>
        <section class="carte-editeur" aria-labelledby="titre-editeur">
          <h2 id="titre-editeur">Éditeur officiel</h2>
          <p class="slogan-editeur">
            <em>{SLOGAN_EDITEUR}</em>
          </p>
          <p class="pour-editeur">{'POUR ' + NOM_EDITEUR}</p>
          <p class="titre-manager">{TITRE_MANAGER}</p>
          <div class="visas-editeur">
            <img src={IMAGES_EDITEUR.signatureManager} alt={'Signature — ' + NOM_MANAGER} height={64} />
            <img src={IMAGES_EDITEUR.cachet} alt={'Cachet ' + NOM_EDITEUR} width={84} height={84} />
          </div>
          <hr class="filet-editeur" />
          <p class="nom-manager">{NOM_MANAGER}</p>
        </section>
      </article>
    </section>
  );
}
