// The generic module screen: list, record sheet and form of any module, driven by its definition.
import type { ComponentChildren } from 'preact';
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { permissionsDe } from '../../accounts/roles';
import { enregistrerFichier, ouvrirWhatsApp } from '../../bridge/fichiers';
import { texteEnBase64 } from '../../bridge/pont';
import { completerCalculs, libelleFiche, valeursInitiales } from '../../modules/fiche';
import type { DefinitionModule, Fiche, Valeur } from '../../modules/modele';
import { lireTable } from '../../store';
import { exporterCsv, importerCsv, lireFichierTexte, MESSAGE_CSV_ILLISIBLE, nomFichierCsv, TYPE_CSV } from '../../commun/csv';
import { optimiserLibelles } from '../../commun/libelles';
import { FormulaireFiche, validerFormulaire, type ErreursChamps } from '../formulaire';
import { MESSAGE_WHATSAPP_FICHE, resumeWhatsApp } from '../../commun/resume-whatsapp';
import { ecrireFiche, supprimerFichesVia, type ContexteEcriture, type EnvoyerMutation, type ResultatEcriture } from './ecriture';
import {
  TOUS,
  champStatut,
  filtrerFiches,
  indicateursAffiches,
  lignesFiche,
  normaliserRecherche,
  texteRecherche,
  texteCompte,
  triApresClic,
  trierFiches,
  trierParModification,
  type Sens,
} from './liste';
import { avecBrouillon, ecrireBrouillon, effacerBrouillon, etatListe, memoriserListe } from './memoire';
import { BadgeStatut, TableEtroite, TableLarge, type UseCellules } from './Tableaux';
import './module.css';

export type VueEcranModule = 'liste' | 'formulaire' | 'fiche';

/** Extension points for the document hand-offs (viewer, PDF, print, orientation, alignment). */
export interface ExtensionsDocuments {
  /** Extra tools beside "Importer CSV" and "CSV", given the displayed records. */
  outilsListe?(module: DefinitionModule, affichees: Fiche[], fermerOutils: () => void): ComponentChildren;
  /** Extra buttons of the record sheet. */
  actionsFiche?(module: DefinitionModule, fiche: Fiche): ComponentChildren;
  /** Extra buttons of the selection bar, given the selected records in displayed order. */
  actionsSelection?(module: DefinitionModule, selection: Fiche[]): ComponentChildren;
  /** Extra entries of a row's action sheet. */
  actionsLigne?(module: DefinitionModule, fiche: Fiche, fermer: () => void): ComponentChildren;
  /** Shown above the list table (the cell alignment bar), given the displayed records. */
  avantTableau?(module: DefinitionModule, affichees: Fiche[]): ComponentChildren;
  /** Per-cell layout of the wide list table. */
  useCellules?: UseCellules;
  /** Hook: whether the wide table must be shown even on a narrow screen (cell alignment mode). */
  useTableComplete?(config: DefinitionModule): boolean;
}

export interface PropsEcranModule {
  config: DefinitionModule;
  utilisateur: string;
  role: string;
  devise: string;
  structure: { nomOrganisme: string };
  modeFormation: boolean;
  /** Collaborator device: the main device's records by table name. */
  tablesExternes?: Record<string, Fiche[]>;
  /** Collaborator device: sends one mutation to the main device. */
  onMutationExterne?: EnvoyerMutation;
  onEntrainerFormulaire?: () => void;
  onDonneesModifiees?: () => void;
  onDirtyChange?: (sale: boolean) => void;
  onVueChange?: (vue: VueEcranModule, titre: string) => void;
  documents?: ExtensionsDocuments;
}

type Suppression = { ids: string[]; libelle: string };

const idDe = (f: Fiche): string => String(f.id ?? '');
const LARGEUR_ETROITE = 640;
const estEtroit = () => typeof window !== 'undefined' && window.innerWidth < LARGEUR_ETROITE;

function Dialogue(props: { titre: string; testid: string; alerte?: boolean; children: ComponentChildren }) {
  return (
    <div class="voile">
      <div class="dialogue" role={props.alerte ? 'alertdialog' : 'dialog'} aria-modal="true" aria-label={props.titre} data-testid={props.testid}>
        <h2>{props.titre}</h2>
        {props.children}
      </div>
    </div>
  );
}

export function EcranModule(props: PropsEcranModule) {
  const { config, devise, modeFormation } = props;
  const { peutEcrire, peutSupprimer } = permissionsDe(props.role);
  const collaborateur = !modeFormation && !!props.tablesExternes;
  const contexte: ContexteEcriture = {
    utilisateur: props.utilisateur,
    modeFormation,
    onMutationExterne: modeFormation ? undefined : props.onMutationExterne,
  };

  // List state, taken from the remembered state of this module.
  const memoire = useMemo(() => etatListe(config), [config]);
  const [recherche, setRecherche] = useState(memoire.recherche);
  const [filtreStatut, setFiltreStatut] = useState(memoire.filtreStatut);
  const [triColonne, setTriColonne] = useState<string | null>(memoire.triColonne);
  const [triSens, setTriSens] = useState<Sens>(memoire.triSens);
  const scrollMemorise = useRef(memoire.scrollY);

  const [fiches, setFiches] = useState<Fiche[]>([]);
  const [references, setReferences] = useState<Record<string, Fiche[]>>({});
  const [chargement, setChargement] = useState(true);
  const [selection, setSelection] = useState<ReadonlySet<string>>(new Set());
  const [vue, setVue] = useState<VueEcranModule>('liste');
  const [edition, setEdition] = useState<{ id: string; version: number } | null>(null);
  const [valeurs, setValeurs] = useState<Fiche>({});
  const [erreurs, setErreurs] = useState<ErreursChamps>({});
  const [ficheOuverte, setFicheOuverte] = useState<Fiche | null>(null);
  const [message, setMessage] = useState('');
  const [suppression, setSuppression] = useState<Suppression | null>(null);
  const [quitter, setQuitter] = useState(false);
  const [creationRapide, setCreationRapide] = useState<string | null>(null);
  const [actionsLigne, setActionsLigne] = useState<Fiche | null>(null);
  const [outilsOuverts, setOutilsOuverts] = useState(false);
  const [sale, setSale] = useState(false);
  const [etroit, setEtroit] = useState(estEtroit);
  const [lignesMin, setLignesMin] = useState(0);
  const fichierCsv = useRef<HTMLInputElement>(null);

  useEffect(() => {
    const suivre = () => setEtroit(estEtroit());
    window.addEventListener('resize', suivre);
    return () => window.removeEventListener('resize', suivre);
  }, []);

  // Remembered list state: written whenever search, filter or sort changes.
  useEffect(() => {
    memoriserListe(config.id, { recherche, filtreStatut, triColonne, triSens, scrollY: scrollMemorise.current });
  }, [config.id, recherche, filtreStatut, triColonne, triSens]);

  const memoriserDefilement = () => {
    scrollMemorise.current = window.scrollY;
    memoriserListe(config.id, { recherche, filtreStatut, triColonne, triSens, scrollY: window.scrollY });
  };

  // Loading
  const tablesReferencees = useMemo(
    () => [...new Set(config.champs.filter((c) => c.type === 'reference' && c.reference).map((c) => c.reference!))],
    [config],
  );

  const garderMonde = useCallback(
    (liste: Fiche[]) => trierParModification(liste.filter((f) => (f.est_formation === true) === modeFormation)),
    [modeFormation],
  );

  const charger = useCallback(async () => {
    if (collaborateur) {
      const externes = props.tablesExternes ?? {};
      const propres = (l: Fiche[] | undefined) => trierParModification((l ?? []).filter((f) => f.est_formation !== true));
      const liste = propres(externes[config.table]);
      const refs: Record<string, Fiche[]> = {};
      for (const t of tablesReferencees) refs[t] = propres(externes[t]);
      setFiches(liste);
      setReferences(refs);
      setFicheOuverte((o) => (o ? (liste.find((f) => idDe(f) === idDe(o)) ?? o) : o));
      setChargement(false);
      return;
    }
    // The module's table and its reference tables are read together.
    const refs: Record<string, Fiche[]> = {};
    const [lue] = await Promise.all([
      lireTable<Fiche>(config.table).then(garderMonde, (e: unknown) => {
        setMessage(e instanceof Error ? e.message : String(e));
        return [] as Fiche[];
      }),
      ...tablesReferencees.map(async (t) => {
        try {
          refs[t] = garderMonde(await lireTable<Fiche>(t));
        } catch {
          refs[t] = [];
        }
      }),
    ]);
    const liste = lue as Fiche[];
    setFiches(liste);
    setReferences(refs);
    setFicheOuverte((o) => (o ? (liste.find((f) => idDe(f) === idDe(o)) ?? o) : o));
    setChargement(false);
  }, [collaborateur, props.tablesExternes, config, tablesReferencees, garderMonde]);

  useEffect(() => {
    void charger();
  }, [charger]);

  // Displayed list: sorted once per data or sort change, filtered on every keystroke.
  const triees = useMemo(() => trierFiches(config, fiches, { triColonne, triSens }), [config, fiches, triColonne, triSens]);
  // A search that extends the previous one filters the previous result instead of every record.
  const dernierFiltre = useRef<{ triees: Fiche[]; filtreStatut: string; q: string; resultat: Fiche[] } | null>(null);
  const affichees = useMemo(() => {
    const q = normaliserRecherche(recherche);
    const d = dernierFiltre.current;
    const base = d && d.triees === triees && d.filtreStatut === filtreStatut && d.q !== '' && q.startsWith(d.q) ? d.resultat : triees;
    const resultat = filtrerFiches(config, base, { recherche, filtreStatut });
    dernierFiltre.current = { triees, filtreStatut, q, resultat };
    return resultat;
  }, [config, triees, recherche, filtreStatut]);

  // The searchable text of every record is prepared while the page is idle, so that the first
  // keystroke does not pay for it.
  useEffect(() => {
    let i = 0;
    let annule = false;
    const attendre: (f: () => void) => void =
      typeof requestIdleCallback === 'function' ? (f) => requestIdleCallback(f, { timeout: 500 }) : (f) => setTimeout(f, 50);
    const tranche = () => {
      if (annule) return;
      const fin = Math.min(fiches.length, i + 500);
      for (; i < fin; i++) texteRecherche(fiches[i]!);
      if (i < fiches.length) attendre(tranche);
    };
    attendre(tranche);
    return () => {
      annule = true;
    };
  }, [fiches]);
  const indicateurs = useMemo(() => indicateursAffiches(config, affichees, devise), [config, affichees, devise]);
  const statut = champStatut(config);

  // Report the view and dirty flag to the shell.
  const titreVue =
    vue === 'liste'
      ? config.nom
      : (vue === 'formulaire' ? (edition ? 'Modifier — ' : 'Nouveau — ') : 'Fiche — ') + config.objetCentral;
  useEffect(() => {
    props.onVueChange?.(vue, titreVue);
  }, [vue, titreVue]);
  useEffect(() => {
    props.onDirtyChange?.(sale && vue === 'formulaire');
  }, [sale, vue]);
  useEffect(() => () => props.onDirtyChange?.(false), []);

  // Back to the list at the remembered scroll position.
  const [defilerVers, setDefilerVers] = useState<number | null>(null);
  const retourListe = () => {
    setVue('liste');
    setFicheOuverte(null);
    setEdition(null);
    setSale(false);
    setQuitter(false);
    const y = scrollMemorise.current;
    setLignesMin(Math.ceil(y / 30) + 60);
    setDefilerVers(y);
  };
  useLayoutEffect(() => {
    if (defilerVers === null || vue !== 'liste' || chargement) return;
    window.scrollTo(0, defilerVers);
    setDefilerVers(null);
  }, [defilerVers, vue, chargement, affichees]);

  // Creating and editing
  const nouveau = () => {
    if (!peutEcrire) {
      setMessage("Rôle Lecteur : la création d'enregistrements n'est pas autorisée.");
      return;
    }
    memoriserDefilement();
    setValeurs(avecBrouillon(config.id, modeFormation, valeursInitiales(config)));
    setErreurs({});
    setSale(false);
    setEdition(null);
    setOutilsOuverts(false);
    setVue('formulaire');
    window.scrollTo(0, 0);
  };

  const modifier = (f: Fiche) => {
    if (!peutEcrire) {
      setMessage("Rôle Lecteur : la modification n'est pas autorisée.");
      return;
    }
    if (vue === 'liste') memoriserDefilement();
    const v: Fiche = {};
    for (const c of config.champs) v[c.cle] = f[c.cle] ?? '';
    v.id = f.id;
    setValeurs(v);
    setErreurs({});
    setSale(false);
    setEdition({ id: idDe(f), version: Number(f.version_enregistrement) || 1 });
    setActionsLigne(null);
    setVue('formulaire');
    window.scrollTo(0, 0);
  };

  const ouvrirFiche = (f: Fiche) => {
    memoriserDefilement();
    setFicheOuverte(f);
    setActionsLigne(null);
    setVue('fiche');
    window.scrollTo(0, 0);
  };

  const changerValeur = (cle: string, v: Valeur) => {
    setValeurs((anciennes) => {
      const suivantes = { ...anciennes, [cle]: v };
      if (!edition) ecrireBrouillon(config.id, modeFormation, suivantes);
      return suivantes;
    });
    setSale(true);
  };

  const ecrire = (table: string, fiche: Fiche, base: number | null = null): Promise<ResultatEcriture> =>
    ecrireFiche(contexte, table, fiche, base);

  const enregistrer = async (completes: Fiche) => {
    if (!peutEcrire) {
      setMessage('Rôle Lecteur : enregistrement refusé (lecture seule).');
      return;
    }
    const record: Fiche = { ...completerCalculs(config, completes), est_exemple: false };
    delete record.id;
    if (edition) record.id = edition.id;
    const r = await ecrire(config.table, record, edition ? edition.version : null);
    if (!r.ok) {
      setMessage(r.message || 'Enregistrement non appliqué.');
      setQuitter(false);
      if (r.conflit) retourListe();
      return;
    }
    if (!edition) effacerBrouillon(config.id, modeFormation);
    setMessage(r.message || (edition ? 'Modifications enregistrées.' : 'Enregistrement créé avec succès.'));
    await charger();
    props.onDonneesModifiees?.();
    retourListe();
  };

  /** Validation then save, for the unsaved-changes dialog's "Enregistrer". */
  const enregistrerDepuisDialogue = () => {
    const errs = validerFormulaire(config, valeurs);
    if (Object.keys(errs).length > 0) {
      setErreurs(errs);
      setQuitter(false);
      return;
    }
    void enregistrer(completerCalculs(config, valeurs));
  };

  const quitterVue = () => {
    if (vue === 'formulaire' && sale) {
      setQuitter(true);
      return;
    }
    retourListe();
  };

  // Deleting
  const demanderSuppression = (s: Suppression) => {
    if (!peutSupprimer) {
      setMessage("Votre rôle ne permet pas la suppression d'enregistrements.");
      return;
    }
    setActionsLigne(null);
    setSuppression(s);
  };

  const confirmerSuppression = async () => {
    if (!suppression) return;
    const { ids } = suppression;
    const r = await supprimerFichesVia(contexte, config.table, ids);
    setSuppression(null);
    if (!r.ok && r.compte === 0) {
      setMessage(r.message ?? "Suppression refusée par l'appareil maître.");
      return;
    }
    setSelection((s) => new Set([...s].filter((id) => !ids.includes(id))));
    if (ficheOuverte && ids.includes(idDe(ficheOuverte))) retourListe();
    await charger();
    props.onDonneesModifiees?.();
    setMessage(r.ok ? `${r.compte} élément(s) supprimé(s) définitivement.` : (r.message ?? ''));
  };

  // Selection
  const cocher = (id: string) =>
    setSelection((s) => {
      const n = new Set(s);
      if (n.has(id)) n.delete(id);
      else n.add(id);
      return n;
    });
  const toutCocher = () =>
    setSelection((s) => (affichees.length > 0 && affichees.every((f) => s.has(idDe(f))) ? new Set() : new Set(affichees.map(idDe))));
  const selectionnees = affichees.filter((f) => selection.has(idDe(f)));

  // CSV and WhatsApp
  const exporter = async () => {
    setOutilsOuverts(false);
    const texte = exporterCsv(config, affichees);
    const r = await enregistrerFichier(nomFichierCsv(config), TYPE_CSV, texteEnBase64(texte), false);
    setMessage(r.ok ? `${affichees.length} ligne(s) CSV exportée(s). ${r.message}` : r.message);
  };

  const choisirCsv = () => {
    setOutilsOuverts(false);
    fichierCsv.current?.click();
  };

  const importer = async (e: Event) => {
    const entree = e.currentTarget as HTMLInputElement;
    const fichier = entree.files?.[0];
    entree.value = '';
    if (!peutEcrire) {
      setMessage('Rôle Lecteur : import CSV refusé.');
      return;
    }
    if (!fichier) return;
    let texte: string;
    try {
      texte = await lireFichierTexte(fichier);
    } catch {
      setMessage(MESSAGE_CSV_ILLISIBLE);
      return;
    }
    const r = await importerCsv(config, texte, (table, f) => ecrire(table, f));
    await charger();
    props.onDonneesModifiees?.();
    setMessage(r.message);
  };

  const envoyerWhatsApp = async (f: Fiche) => {
    await ouvrirWhatsApp(resumeWhatsApp(config, f, props.structure.nomOrganisme, devise));
    setMessage(MESSAGE_WHATSAPP_FICHE);
  };

  // Back requests from the shell: close the top element, or leave the form or sheet.
  const etat = useRef({ actionsLigne, quitter, outilsOuverts, suppression, creationRapide, vue, quitterVue });
  etat.current = { actionsLigne, quitter, outilsOuverts, suppression, creationRapide, vue, quitterVue };
  useEffect(() => {
    const surRetour = (e: Event) => {
      const s = etat.current;
      if (s.actionsLigne) setActionsLigne(null);
      else if (s.quitter) setQuitter(false);
      else if (s.outilsOuverts) setOutilsOuverts(false);
      else if (s.suppression) setSuppression(null);
      else if (s.creationRapide) setCreationRapide(null);
      else if (s.vue !== 'liste') s.quitterVue();
      else return;
      e.preventDefault();
    };
    window.addEventListener('talmek-back-module', surRetour);
    return () => window.removeEventListener('talmek-back-module', surRetour);
  }, []);

  const banniere = message && (
    <div class="boite-info banniere-module" role="status">
      <span data-testid="message-module">{message}</span>
      <button type="button" class="bouton bouton-discret" onClick={() => setMessage('')}>
        Fermer
      </button>
    </div>
  );

  const barreContexte = vue !== 'liste' && (
    <div class="barre-vue" data-testid="barre-vue">
      <button type="button" class="bouton" onClick={quitterVue}>
        Retour
      </button>
      <span class="barre-vue-titre">
        {(vue === 'formulaire' ? (edition ? 'Modifier · ' : 'Nouveau · ') : 'Fiche · ') + config.objetCentral}
      </span>
      <button type="button" class="bouton" onClick={quitterVue}>
        {vue === 'formulaire' ? 'Annuler' : 'Fermer'}
      </button>
    </div>
  );

  let contenu: ComponentChildren;
  // In cell alignment mode the full table is shown even on a narrow screen.
  const tableComplete = props.documents?.useTableComplete?.(config) ?? false;
  const Table = etroit && !tableComplete ? TableEtroite : TableLarge;
  if (vue === 'formulaire') {
    contenu = (
      <FormulaireFiche
        config={config}
        valeurs={valeurs}
        erreurs={erreurs}
        devise={devise}
        enEdition={!!edition}
        onChange={changerValeur}
        onSoumettre={(v) => void enregistrer(v)}
        onErreurs={setErreurs}
        onAnnuler={quitterVue}
        references={references}
        creationRapide={{
          peutEcrire,
          ecrire: (table, record) => ecrire(table, record),
          onCree: (c) => {
            void charger();
            props.onDonneesModifiees?.();
            setMessage(c.message);
          },
        }}
        creationRapideOuverte={creationRapide}
        onCreationRapideOuverte={setCreationRapide}
        actions={
          !modeFormation && !edition && props.onEntrainerFormulaire ? (
            <button type="button" class="bouton" onClick={props.onEntrainerFormulaire}>
              S'entraîner sur ce formulaire
            </button>
          ) : undefined
        }
      />
    );
  } else if (vue === 'fiche' && ficheOuverte) {
    contenu = (
      <FicheDetail
        config={config}
        fiche={ficheOuverte}
        devise={devise}
        peutEcrire={peutEcrire}
        peutSupprimer={peutSupprimer}
        onSupprimer={() => demanderSuppression({ ids: [idDe(ficheOuverte)], libelle: `cette fiche (${config.objetCentral})` })}
        onModifier={() => modifier(ficheOuverte)}
        onWhatsApp={() => void envoyerWhatsApp(ficheOuverte)}
        extra={props.documents?.actionsFiche?.(config, ficheOuverte)}
      />
    );
  } else {
    const outils = (
      <div class={'outils' + (etroit ? ' outils-tiroir' : '')} data-testid="outils-module">
        {peutEcrire && (
          <button type="button" class="bouton" onClick={choisirCsv}>
            Importer CSV
          </button>
        )}
        <button type="button" class="bouton" disabled={affichees.length === 0} onClick={() => void exporter()}>
          CSV
        </button>
        {props.documents?.outilsListe?.(config, affichees, () => setOutilsOuverts(false))}
      </div>
    );
    contenu = (
      <>
        <div class="entete-liste">
          <div>
            <h1 class="titre-module">{config.nom}</h1>
            <p class="texte-discret" data-testid="compte-module">
              {texteCompte(affichees, peutEcrire)}
            </p>
          </div>
          {peutEcrire && (
            <button
              type="button"
              class="bouton bouton-principal"
              aria-label={'Ajouter ' + config.objetCentral}
              title={'Ajouter ' + config.objetCentral}
              data-testid="bouton-ajouter"
              onClick={nouveau}
            >
              + <span class="libelle-ajouter">{'Ajouter ' + config.objetCentral}</span>
            </button>
          )}
        </div>
        {indicateurs.length > 0 && (
          <div class="indicateurs-module" data-testid="indicateurs">
            {indicateurs.map((i) => (
              <div key={i.libelle} class="chiffre">
                <div class="chiffre-libelle">{i.libelle}</div>
                <strong class="chiffre-valeur">{i.valeur}</strong>
              </div>
            ))}
          </div>
        )}
        <div class="barre-recherche">
          <input
            type="search"
            class="champ-recherche"
            placeholder="Rechercher..."
            aria-label="Rechercher"
            data-testid="recherche-module"
            value={recherche}
            onInput={(e) => setRecherche((e.currentTarget as HTMLInputElement).value)}
          />
          {statut && (
            <select
              aria-label="Filtrer par statut"
              data-testid="filtre-statut"
              value={filtreStatut}
              onChange={(e) => setFiltreStatut((e.currentTarget as HTMLSelectElement).value)}
            >
              <option value={TOUS}>Tous les statuts</option>
              {(statut.options ?? []).map((o) => (
                <option key={o} value={o}>
                  {o}
                </option>
              ))}
            </select>
          )}
          {etroit ? (
            <button
              type="button"
              class="bouton"
              aria-expanded={outilsOuverts}
              data-testid="bouton-outils"
              onClick={() => setOutilsOuverts((o) => !o)}
            >
              Outils {outilsOuverts ? '▴' : '▾'}
            </button>
          ) : (
            outils
          )}
        </div>
        {etroit && outilsOuverts && outils}
        {selection.size > 0 && (
          <div class="barre-selection" data-testid="barre-selection">
            <span>{selection.size} sélectionné(s)</span>
            {peutSupprimer && (
              <button
                type="button"
                class="bouton bouton-danger"
                onClick={() => demanderSuppression({ ids: [...selection], libelle: `${selection.size} élément(s) sélectionné(s)` })}
              >
                Supprimer ({selection.size})
              </button>
            )}
            {props.documents?.actionsSelection?.(config, selectionnees)}
          </div>
        )}
        {props.documents?.avantTableau?.(config, affichees)}
        {chargement ? (
          <p class="chargement">Chargement des données locales...</p>
        ) : fiches.length === 0 ? (
          <div class="vide-module carte" data-testid="module-vide">
            <p>{'Aucun élément enregistré dans ' + config.nom + '.'}</p>
            {peutEcrire && (
              <button type="button" class="bouton bouton-principal" onClick={nouveau}>
                Créer le premier élément
              </button>
            )}
          </div>
        ) : affichees.length === 0 ? (
          <div class="vide-module carte" data-testid="aucun-resultat">
            <p>Aucun résultat ne correspond à votre recherche ou à vos filtres.</p>
            <button
              type="button"
              class="bouton"
              onClick={() => {
                setRecherche('');
                setFiltreStatut(TOUS);
              }}
            >
              Effacer les filtres
            </button>
          </div>
        ) : (
          <Table
            config={config}
            fiches={affichees}
            devise={devise}
            selection={selection}
            triColonne={triColonne}
            triSens={triSens}
            peutEcrire={peutEcrire}
            lignesMin={lignesMin}
            onTrier={(c) => {
              const t = triApresClic({ triColonne, triSens }, c);
              setTriColonne(t.triColonne);
              setTriSens(t.triSens);
            }}
            onCocher={cocher}
            onToutCocher={toutCocher}
            onOuvrir={ouvrirFiche}
            onModifier={modifier}
            onActions={setActionsLigne}
            useCellules={Table === TableLarge ? props.documents?.useCellules : undefined}
          />
        )}
      </>
    );
  }

  return (
    <section class="ecran ecran-module" data-testid="ecran-module" data-module={config.id} data-vue={vue} data-etat={chargement ? 'chargement' : 'pret'}>
      {barreContexte}
      {banniere}
      {contenu}
      <input
        ref={fichierCsv}
        type="file"
        accept=".csv,text/csv"
        class="visuellement-cache"
        tabIndex={-1}
        aria-label="Fichier CSV à importer"
        data-testid="fichier-csv"
        onChange={(e) => void importer(e)}
      />
      {actionsLigne && (
        <div class="voile" onClick={() => setActionsLigne(null)}>
          <div
            class="panneau-menu feuille-actions"
            role="dialog"
            aria-modal="true"
            aria-label={libelleFiche(actionsLigne)}
            data-testid="actions-ligne"
            onClick={(e) => e.stopPropagation()}
          >
            <div class="panneau-barre">
              <button type="button" class="bouton bouton-discret" onClick={() => setActionsLigne(null)}>
                Retour
              </button>
              <strong class="barre-contextuelle-titre">{libelleFiche(actionsLigne)}</strong>
              <button type="button" class="bouton bouton-discret" onClick={() => setActionsLigne(null)}>
                Fermer
              </button>
            </div>
            <div class="panneau-contenu">
              <button type="button" class="entree-menu" onClick={() => ouvrirFiche(actionsLigne)}>
                Ouvrir la fiche détaillée
              </button>
              {peutEcrire && (
                <button type="button" class="entree-menu" onClick={() => modifier(actionsLigne)}>
                  Modifier l'enregistrement
                </button>
              )}
              {props.documents?.actionsLigne?.(config, actionsLigne, () => setActionsLigne(null))}
              {peutSupprimer && (
                <button
                  type="button"
                  class="entree-menu texte-danger"
                  onClick={() => demanderSuppression({ ids: [idDe(actionsLigne)], libelle: libelleFiche(actionsLigne) })}
                >
                  Supprimer
                </button>
              )}
            </div>
          </div>
        </div>
      )}
      {suppression && (
        <Dialogue titre="Confirmer la suppression" testid="dialogue-suppression" alerte>
          <p>
            Voulez-vous supprimer définitivement <strong>{suppression.libelle}</strong> ? Cette opération est enregistrée
            dans le journal d'audit SHA-256.
          </p>
          <div class="actions">
            <button type="button" class="bouton" onClick={() => setSuppression(null)}>
              Annuler
            </button>
            <button type="button" class="bouton bouton-danger" onClick={() => void confirmerSuppression()}>
              Confirmer la suppression
            </button>
          </div>
        </Dialogue>
      )}
      {quitter && (
        <Dialogue titre="Modifications non enregistrées" testid="dialogue-quitter" alerte>
          <p>
            Vous avez commencé à renseigner ce formulaire. Souhaitez-vous enregistrer avant de quitter ou abandonner vos
            modifications ?
          </p>
          <div class="actions">
            <button type="button" class="bouton" onClick={() => setQuitter(false)}>
              Continuer la saisie
            </button>
            <button type="button" class="bouton bouton-danger" onClick={retourListe}>
              Abandonner
            </button>
            <button type="button" class="bouton bouton-principal" onClick={enregistrerDepuisDialogue}>
              Enregistrer
            </button>
          </div>
        </Dialogue>
      )}
    </section>
  );
}

interface PropsFiche {
  config: DefinitionModule;
  fiche: Fiche;
  devise: string;
  peutEcrire: boolean;
  peutSupprimer: boolean;
  onSupprimer(): void;
  onModifier(): void;
  onWhatsApp(): void;
  extra?: ComponentChildren;
}

function FicheDetail({ config, fiche, devise, peutEcrire, peutSupprimer, onSupprimer, onModifier, onWhatsApp, extra }: PropsFiche) {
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

