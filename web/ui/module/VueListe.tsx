// The module list: header and count, key figures, toolbar, selection bar, the bar plugged in above
// the table, then the table (wide, or three columns on a narrow window) or what stands in for it.
import type { Dispatch } from 'preact/hooks';
import type { DefinitionModule, Fiche } from '../../modules/modele';
import { BarreOutils } from './BarreOutils';
import { BarreSelection } from './BarreSelection';
import type { EcranHote, ExtensionsDocuments } from './extensions';
import { champStatut, texteCompte } from './liste';
import { CALCUL, TableEtroite, TableLarge } from './Tableaux';
import type { EtatListeModule } from './useListe';
import { useEtroit } from './useEtroit';
import { idDe, type ActionVue, type Suppression } from './vue';

export interface PropsVueListe {
  config: DefinitionModule;
  devise: string;
  peutEcrire: boolean;
  peutSupprimer: boolean;
  liste: EtatListeModule;
  /** Every record of the module (the list shows `liste.affichees`). */
  fiches: Fiche[];
  chargement: boolean;
  /**
   * While loading, the first records are shown: counts, key figures, totals, exports and
   * documents wait for the whole table, the search and sort already work on what is there.
   */
  partiel: boolean;
  selection: ReadonlySet<string>;
  outilsOuverts: boolean;
  documents?: ExtensionsDocuments;
  /** The screen as the document buttons see it. */
  ecran: EcranHote;
  dispatch: Dispatch<ActionVue>;
  onNouveau(): void;
  onOuvrir(f: Fiche): void;
  onModifier(f: Fiche): void;
  onSupprimer(s: Suppression): void;
  onImporter(): void;
  onExporter(): void;
}

export function VueListe(p: PropsVueListe) {
  const { config, devise, peutEcrire, peutSupprimer, liste, fiches, chargement, partiel, selection, documents, dispatch } = p;
  const { affichees } = liste;
  const etroit = useEtroit();
  const statut = champStatut(config);
  const selectionnees = selection.size > 0 ? affichees.filter((f) => selection.has(idDe(f))) : [];
  // In cell alignment mode the full table is shown even on a narrow screen.
  const tableComplete = documents?.useTableComplete?.(config) ?? false;
  const Table = etroit && !tableComplete ? TableEtroite : TableLarge;
  return (
  <>
    <div class="entete-liste">
      <div>
        <h1 class="titre-module">{config.nom}</h1>
        <p class="texte-discret" data-testid="compte-module">
          {partiel ? 'Chargement de toutes les fiches…' : texteCompte(affichees, peutEcrire)}
        </p>
      </div>
      {peutEcrire && (
        <button
          type="button"
          class="bouton bouton-principal"
          aria-label={'Ajouter ' + config.objetCentral}
          title={'Ajouter ' + config.objetCentral}
          data-testid="bouton-ajouter"
          onClick={p.onNouveau}
        >
          + <span class="libelle-ajouter">{'Ajouter ' + config.objetCentral}</span>
        </button>
      )}
    </div>
    {!partiel && config.indicateurs.length > 0 && (
      <div class="indicateurs-module" data-testid="indicateurs" aria-busy={liste.chiffres ? undefined : 'true'}>
        {(liste.chiffres?.indicateurs ?? config.indicateurs.map((i) => ({ libelle: i.libelle, valeur: CALCUL }))).map((i) => (
          <div key={i.libelle} class="chiffre">
            <div class="chiffre-libelle">{i.libelle}</div>
            <strong class="chiffre-valeur">{i.valeur}</strong>
          </div>
        ))}
      </div>
    )}
    <BarreOutils
      recherche={liste.recherche}
      filtreStatut={liste.filtreStatut}
      statut={statut}
      etroit={etroit}
      outilsOuverts={p.outilsOuverts}
      peutEcrire={peutEcrire}
      listeVide={affichees.length === 0 || partiel}
      onChercher={liste.chercher}
      onFiltrer={liste.filtrer}
      onOutils={(ouverts) => dispatch({ type: 'outils', ouverts })}
      onImporter={p.onImporter}
      onExporter={p.onExporter}
      extra={partiel ? undefined : documents?.outilsListe?.(config, affichees, p.ecran)}
    />
    <BarreSelection
      nombre={selection.size}
      peutSupprimer={peutSupprimer}
      onSupprimer={() => p.onSupprimer({ ids: [...selection], libelle: `${selection.size} élément(s) sélectionné(s)` })}
      extra={selection.size > 0 ? documents?.actionsSelection?.(config, selectionnees, p.ecran) : undefined}
    />
    {documents?.avantTableau?.(config, affichees)}
    {chargement && (!partiel || affichees.length === 0) ? (
      <p class="chargement">Chargement des données locales...</p>
    ) : fiches.length === 0 ? (
      <div class="vide-module carte" data-testid="module-vide">
        <p>{'Aucun élément enregistré dans ' + config.nom + '.'}</p>
        {peutEcrire && (
          <button type="button" class="bouton bouton-principal" onClick={p.onNouveau}>
            Créer le premier élément
          </button>
        )}
      </div>
    ) : affichees.length === 0 ? (
      <div class="vide-module carte" data-testid="aucun-resultat">
        <p>Aucun résultat ne correspond à votre recherche ou à vos filtres.</p>
        <button type="button" class="bouton" onClick={liste.effacerFiltres}>
          Effacer les filtres
        </button>
      </div>
    ) : (
      <Table
        config={config}
        fiches={affichees}
        devise={devise}
        selection={selection}
        triColonne={liste.triColonne}
        triSens={liste.triSens}
        peutEcrire={peutEcrire}
        lignesMin={liste.lignesMin}
        partiel={partiel}
        totaux={liste.chiffres ? liste.chiffres.totaux : undefined}
        onTrier={liste.trier}
        triEnCours={liste.triEnCours}
        onCocher={(id) => dispatch({ type: 'cocher', id })}
        onToutCocher={() => dispatch({ type: 'toutCocher', affichees })}
        onOuvrir={p.onOuvrir}
        onModifier={p.onModifier}
        onActions={(fiche) => dispatch({ type: 'actionsLigne', fiche })}
        useCellules={Table === TableLarge ? documents?.useCellules : undefined}
      />
    )}
  </>
  );
}
