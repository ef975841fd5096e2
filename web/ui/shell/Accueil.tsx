// Dashboard: organisation and session, example loading, key figures, quick access to the modules,
// and the tools and cards other parts plug in (see extensions.ts).
import { useState } from 'preact/hooks';
import { republierEnEntier } from '../../bridge/equipe';
import { messageErreur } from '../../commun/erreurs';
import { MODULES } from '../../modules';
import { genererExemples } from '../../store';
import { libelleRole } from '../../accounts';
import { useCoquille } from './contexte';
import { Icone } from '../../commun/Icone';
import { documentsCoquille, type ExtensionsAccueil } from './extensions';

export function Accueil({ telephone, extensions }: { telephone: boolean; extensions?: ExtensionsAccueil }) {
  const c = useCoquille();
  const documents = documentsCoquille();
  const [chargement, setChargement] = useState(false);
  const [message, setMessage] = useState('');
  const total = MODULES.reduce((s, m) => s + (c.comptages[m.id] ?? 0), 0);
  const session = c.compte ? c.compte.nom_complet + ' (' + libelleRole(c.compte.role) + ')' : '';
  const exemplesPossibles = total === 0 && !c.collaborateur && c.permissions.peutEcrire;

  const chargerExemples = async () => {
    if (!c.compte) return;
    setChargement(true);
    setMessage('');
    try {
      const n = await genererExemples(c.compte.identifiant);
      republierEnEntier();
      await c.rafraichirComptages();
      setMessage(n + ' fiche(s) d\'exemple chargée(s).');
    } catch (e) {
      setMessage(messageErreur(e));
    } finally {
      setChargement(false);
    }
  };

  return (
    <section class="ecran ecran-accueil" data-testid="ecran-accueil">
      {extensions?.avis?.map((Avis, i) => <Avis key={i} />)}
      <div class="accueil-titre">
        <h1>{'Tableau de bord — ' + c.identite.nomOrganisme}</h1>
        {telephone ? (
          <ul class="puces" aria-label="Informations de session">
            <li class="puce">{c.identite.nomPays}</li>
            <li class="puce">{c.identite.devise}</li>
            {session && <li class="puce">{session}</li>}
          </ul>
        ) : (
          <p class="texte-discret">
            {c.identite.nomPays + ' · ' + c.identite.devise}
            {session && <> · {'Session : ' + session}</>}
          </p>
        )}
      </div>

      <div class="actions">
        {exemplesPossibles && (
          <button type="button" class="bouton bouton-principal" data-testid="bouton-charger-exemples" disabled={chargement} onClick={() => void chargerExemples()}>
            Charger des exemples (5 modules)
          </button>
        )}
        {documents && (
          <button type="button" class="bouton" data-testid="bouton-rapport-synthese" onClick={() => void (c.liaison ? documents.ouvrirRapportSynthese(true, c.liaison.tables) : documents.ouvrirRapportSynthese(c.collaborateur))}>
            Rapport PDF / Imprimer la synthèse
          </button>
        )}
        {c.ecranDisponible('aide') && (
          <button type="button" class="bouton" onClick={() => c.ouvrirEcran('aide')}>
            <Icone nom="aide" /> Guide interactif
          </button>
        )}
        {extensions?.outils?.map((Outil, i) => <Outil key={i} />)}
      </div>
      {message && (
        <p class="boite-info" role="status">
          {message}
        </p>
      )}

      <div class="chiffres-cles">
        <div class="chiffre" data-testid="chiffre-total">
          <span class="chiffre-libelle">Total enregistrements</span>
          <strong class="chiffre-valeur">{total}</strong>
        </div>
        <div class="chiffre">
          <span class="chiffre-libelle">Modules intégrés</span>
          <strong class="chiffre-valeur">{MODULES.length}</strong>
        </div>
        {c.collaborateur && (
          <div class="chiffre" data-testid="chiffre-mode-collaborateur">
            <span class="chiffre-libelle">Mode collaborateur</span>
            <strong class="chiffre-valeur">{c.liaison?.enLigne ? 'Wi-Fi synchronisé' : 'Hors ligne'}</strong>
          </div>
        )}
      </div>

      {extensions?.cartes?.map((Carte, i) => <Carte key={i} />)}

      <h2 class="titre-section">Accès rapide aux cinq modules</h2>
      <div class="acces-rapide">
        {MODULES.map((m) => (
          <button key={m.id} type="button" class="tuile-module" data-testid={'acces-' + m.id} onClick={() => c.ouvrirModule(m.id)}>
            <Icone nom={m.icone} taille={28} />
            <span class="tuile-nom">{telephone ? (m.nomCourt ?? m.nom) : m.nom}</span>
            <span class="badge" aria-label={(c.comptages[m.id] ?? 0) + ' fiche(s)'}>
              {c.comptages[m.id] ?? 0}
            </span>
          </button>
        ))}
      </div>
    </section>
  );
}
