// Interactive help, offline: getting started, one page per module built from its definition,
// and the same content as a printable guide.
import { useState } from 'preact/hooks';
import { IMAGES_EDITEUR, NUMERO_SUPPORT_AFFICHE } from '../../commun/configuration';
import { MODULES } from '../../modules';
import { IDENTITE_APPLICATION } from '../../modules/identite';
import type { DefinitionModule } from '../../modules/modele';
import { useCoquille } from '../shell/contexte';
import { documentsCoquille } from '../shell/extensions';
import { Icone } from '../../commun/Icone';
import { libelleEnDevise } from '../../commun/libelles';
import './aide.css';

/** The labels step 2 names: the required fields, or the first four when none is required. */
export function champsEtape2(m: DefinitionModule): string[] {
  const obligatoires = m.champs.filter((c) => c.obligatoire);
  return (obligatoires.length ? obligatoires : m.champs.slice(0, 4)).map((c) => c.libelle);
}

function PriseEnMain() {
  const c = useCoquille();
  return (
    <div class="cartes-aide">
      <article class="carte carte-aide">
        <h2>1. Travail 100 % hors ligne et données locales</h2>
        <p>
          Toutes vos données sont enregistrées directement sur votre appareil. Aucune connexion Internet n'est requise pour saisir, rechercher,
          filtrer, imprimer ou exporter vos documents PDF et CSV.
        </p>
      </article>
      <article class="carte carte-aide">
        <h2>2. Mises à jour ponctuelles et journal des nouveautés</h2>
        <p>
          Dans <strong>Mises à jour & Nouveautés</strong>, consultez à tout moment sans Internet ce que chaque version apporte en français simple.
        </p>
        <p>
          Lorsque vous cliquez sur <strong>Vérifier les mises à jour</strong>, l'application interroge une seule fois le service officiel TALMEK ;
          vos fiches, documents et réglages restent intacts pendant toute mise à jour.
        </p>
        {c.ecranDisponible('mises_a_jour') && (
          <button type="button" class="bouton" onClick={() => c.ouvrirEcran('mises_a_jour')}>
            Ouvrir Mises à jour & Nouveautés
          </button>
        )}
      </article>
      <article class="carte carte-aide">
        <h2>3. Sauvegardes chiffrées et sécurité</h2>
        <p>
          Dans <strong>Paramètres</strong>, exportez régulièrement une sauvegarde chiffrée protégée par votre phrase secrète. Verrouillez votre
          session en un clic avec le bouton cadenas dans la barre supérieure.
        </p>
      </article>
    </div>
  );
}

function AideModule({ m }: { m: DefinitionModule }) {
  const c = useCoquille();
  return (
    <article class="carte carte-aide" data-testid={'aide-' + m.id}>
      <h2>{'Module : ' + m.nom}</h2>
      <p>
        {'Objet géré : '}
        <strong>{m.objetCentral}</strong>
        {' · Document associé : '}
        <strong>{m.documents[0]?.nom ?? 'Document A4'}</strong>.
      </p>
      <ol class="etapes-aide">
        <li>
          Touchez le bouton carré <strong>« + »</strong> en haut à droite de la liste pour ouvrir le formulaire de création.
        </li>
        <li>
          {'Renseignez les champs obligatoires : '}
          <strong>{champsEtape2(m).map((l) => libelleEnDevise(l, c.identite.devise)).join(', ')}</strong>.
        </li>
        <li>
          Ouvrez n'importe quelle ligne pour consulter la fiche complète, modifier, partager sur WhatsApp, afficher <strong>Aperçu & PDF A4</strong>{' '}
          ou <strong>Imprimer</strong>.
        </li>
        <li>
          Utilisez <strong>Fiche vierge</strong> en tête de liste pour imprimer un relevé papier à remplir sur le terrain puis reporter sans doublon,
          ou <strong>CSV</strong> pour exporter / importer vos tableaux.
        </li>
      </ol>
      <button type="button" class="bouton bouton-principal" onClick={() => c.ouvrirModule(m.id)}>
        {'Ouvrir ' + m.nom}
      </button>
    </article>
  );
}

export function EcranAide() {
  const c = useCoquille();
  const [sujet, setSujet] = useState<string>('prise-en-main');
  const [resultat, setResultat] = useState('');
  const documents = documentsCoquille();
  const module = MODULES.find((m) => m.id === sujet);

  return (
    <section class="ecran ecran-aide" data-testid="ecran-aide">
      <header class="carte carte-aide entete-aide">
        <img src={IMAGES_EDITEUR.logo} alt="TALMEK" class="logo-editeur" height={40} />
        <div>
          <h1>{'Aide interactive hors ligne — ' + IDENTITE_APPLICATION.nom}</h1>
          <p class="texte-discret">{'Guide pas-à-pas disponible sans Internet · Assistance WhatsApp : ' + NUMERO_SUPPORT_AFFICHE}</p>
        </div>
      </header>
      <div class="actions">
        {documents?.ouvrirGuideAide && (
          <button type="button" class="bouton bouton-principal" data-testid="btn-pdf-aide" onClick={() => documents.ouvrirGuideAide?.(setResultat)}>
            <Icone nom="imprimer" /> Guide PDF / Imprimer
          </button>
        )}
        {c.ecranDisponible('formation') && (
          <button type="button" class="bouton" onClick={() => c.ouvrirEcran('formation')}>
            <Icone nom="formation" /> Ouvrir la Formation
          </button>
        )}
      </div>
      <p class="statut-aide" role="status" data-testid="resultat-guide-aide">
        {resultat}
      </p>
      <nav class="sujets-aide" aria-label="Sujets de l'aide">
        <button type="button" class={'sujet-aide' + (sujet === 'prise-en-main' ? ' actif' : '')} aria-pressed={sujet === 'prise-en-main'} onClick={() => setSujet('prise-en-main')}>
          <Icone nom="aide" /> Prise en main
        </button>
        {MODULES.map((m) => (
          <button
            key={m.id}
            type="button"
            class={'sujet-aide' + (sujet === m.id ? ' actif' : '')}
            aria-pressed={sujet === m.id}
            data-testid={'sujet-aide-' + m.id}
            onClick={() => setSujet(m.id)}
          >
            <Icone nom={m.icone} /> {m.nomCourt ?? m.nom}
          </button>
        ))}
      </nav>
      {module ? <AideModule m={module} /> : <PriseEnMain />}
    </section>
  );
}
