// The generic module screen: list, record sheet and form of any module, driven by its definition.
// Its parts: the records (useDonnees), the list state (useListe), the view and dialogs (vue.ts),
// the toolbar, selection bar, record sheet and dialogs (one component each), and the write path
// (ecriture.ts: local store, or mutations on a collaborator device).
import type { ComponentChildren, ComponentType } from 'preact';
import { useEffect, useLayoutEffect, useReducer, useRef } from 'preact/hooks';
import { useActionUnique } from '../../commun/actionUnique';
import { permissionsDe } from '../../accounts';
import { enregistrerFichier, ouvrirWhatsApp } from '../../bridge/fichiers';
import { texteEnBase64 } from '../../bridge/pont';
import {
  exporterCsv,
  importerCsv,
  lireFichierTexte,
  MESSAGE_CSV_ILLISIBLE,
  MESSAGE_CSV_WINDOWS_1252,
  nomFichierCsv,
  TYPE_CSV,
  type TexteFichier,
} from '../../commun/csv';
import { MESSAGE_WHATSAPP_FICHE, resumeWhatsApp } from '../../commun/resume-whatsapp';
import { completerCalculs, libelleFiche } from '../../modules/fiche';
import { valeursInitialesProposees } from '../../settings/parametres-modules';
import { erreurDoublon } from './doublons';
import type { DefinitionModule, Fiche, Valeur } from '../../modules/modele';
import { FormulaireFiche, validerFormulaire } from '../formulaire';
import { EVT_RETOUR_MODULE } from '../shell/retour';
import { EVT_DONNEES_MODIFIEES, type DetailDonneesModifiees } from '../../sync/evenements';
import { avertissementsFormulaire, proposerValeurs } from '../../pilotage/propositions';
import { ActionsLigne, DialogueQuitter, DialogueSuppression } from './Dialogues';
import { ecrireFiche, supprimerFichesVia, type ContexteEcriture, type EnvoyerMutation, type ResultatEcriture } from './ecriture';
import type { EcranHote, ExtensionsDocuments, PropsSectionsFiche } from './extensions';
import { EVT_OUVRIR_FICHE, prendreDemandeOuverture } from './ouverture';
import { FicheDetail } from './FicheDetail';
import { avecBrouillon, ecrireBrouillon, effacerBrouillon } from './memoire';
import { useDonnees } from './useDonnees';
import { useListe } from './useListe';
import { VueListe } from './VueListe';
import { dessus, etatInitial, idDe, reduireVue, type Suppression, type VueEcranModule } from './vue';
import './module.css';

export type { VueEcranModule } from './vue';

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
  /** Shown under a record sheet's fields (balances, linked records). */
  sectionsFiche?: ComponentType<PropsSectionsFiche>;
}

export function EcranModule(props: PropsEcranModule) {
  const { config, devise, modeFormation, documents } = props;
  const { peutEcrire, peutSupprimer } = permissionsDe(props.role);
  const contexte: ContexteEcriture = {
    utilisateur: props.utilisateur,
    modeFormation,
    onMutationExterne: modeFormation ? undefined : props.onMutationExterne,
  };

  const [etat, dispatch] = useReducer(reduireVue, undefined, etatInitial);
  const { vue, edition, valeurs, erreurs, sale, ficheOuverte, selection, message } = etat;
  const afficher = (texte: string) => dispatch({ type: 'message', texte });
  // The document buttons' messages (a print made without the viewer) go to the banner.
  const ecranHote: EcranHote = { afficher, fermerOutils: () => dispatch({ type: 'outils', ouverts: false }) };
  const donnees = useDonnees({
    config,
    modeFormation,
    tablesExternes: props.tablesExternes,
    onCharge: (fiches) => dispatch({ type: 'donnees', fiches }),
    onErreur: afficher,
  });
  const { fiches, references, chargement, partiel, charger } = donnees;
  // Fields the user set himself since the form opened: proposals leave them alone.
  const saisies = useRef(new Set<string>());

  // A record asked for from elsewhere (a dashboard alert, another sheet) opens once it is loaded.
  const ouvrirDemande = (liste: Fiche[], formulaireSale: boolean) => {
    if (formulaireSale) return;
    const id = prendreDemandeOuverture(config.id, (x) => liste.some((f) => idDe(f) === x));
    const f = id === null ? undefined : liste.find((x) => idDe(x) === id);
    if (f) dispatch({ type: 'ouvrirFiche', fiche: f });
  };
  useEffect(() => {
    if (!chargement) ouvrirDemande(fiches, false);
  }, [chargement, fiches]);
  const pourDemandes = useRef({ fiches, sale: false });
  pourDemandes.current = { fiches, sale: vue === 'formulaire' && sale };
  useEffect(() => {
    const surDemande = () => ouvrirDemande(pourDemandes.current.fiches, pourDemandes.current.sale);
    window.addEventListener(EVT_OUVRIR_FICHE, surDemande);
    return () => window.removeEventListener(EVT_OUVRIR_FICHE, surDemande);
  }, [config.id]);
  const liste = useListe({ config, fiches, devise, listeVisible: vue === 'liste' && !chargement });
  const { affichees } = liste;
  const fichierCsv = useRef<HTMLInputElement>(null);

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

  // The unfinished new record is kept as a draft after every change.
  useLayoutEffect(() => {
    if (vue === 'formulaire' && sale && !edition) ecrireBrouillon(config.id, modeFormation, valeurs);
  }, [valeurs]);

  const retourListe = () => {
    dispatch({ type: 'retourListe' });
    liste.revenir();
  };

  // Records written elsewhere (restore, package import, a settled conflict) are read again; a
  // form left open under the conflict dialog closes once its record's conflict is settled.
  const pourEvenements = useRef({ etat, retourListe, charger });
  pourEvenements.current = { etat, retourListe, charger };
  useEffect(() => {
    const surModification = (e: Event) => {
      const d: DetailDonneesModifiees = (e as CustomEvent<DetailDonneesModifiees>).detail ?? {};
      const c = pourEvenements.current;
      void c.charger();
      if (d.table === config.table && d.id && c.etat.vue === 'formulaire' && c.etat.edition?.id === d.id) c.retourListe();
    };
    window.addEventListener(EVT_DONNEES_MODIFIEES, surModification);
    return () => window.removeEventListener(EVT_DONNEES_MODIFIEES, surModification);
  }, [config.table]);

  // Creating and editing
  const nouveau = () => {
    if (!peutEcrire) return afficher("Rôle Lecteur : la création d'enregistrements n'est pas autorisée.");
    liste.memoriserDefilement();
    saisies.current = new Set();
    dispatch({ type: 'nouveau', valeurs: avecBrouillon(config.id, modeFormation, valeursInitialesProposees(config)) });
    window.scrollTo(0, 0);
  };

  const modifier = (f: Fiche) => {
    if (!peutEcrire) return afficher("Rôle Lecteur : la modification n'est pas autorisée.");
    if (vue === 'liste') liste.memoriserDefilement();
    const v: Fiche = {};
    for (const c of config.champs) v[c.cle] = f[c.cle] ?? '';
    v.id = f.id;
    saisies.current = new Set();
    dispatch({ type: 'modifier', fiche: f, valeurs: v });
    window.scrollTo(0, 0);
  };

  const ouvrirFiche = (f: Fiche) => {
    liste.memoriserDefilement();
    dispatch({ type: 'ouvrirFiche', fiche: f });
    window.scrollTo(0, 0);
  };

  const ecrire = (table: string, fiche: Fiche, base: number | null = null): Promise<ResultatEcriture> =>
    ecrireFiche(contexte, table, fiche, base);

  /** Reads the records again after a write and tells the shell. */
  const apresEcriture = async () => {
    await charger();
    props.onDonneesModifiees?.();
  };

  // One save at a time: a double click on "Enregistrer" must not create the record twice.
  const uneFois = useActionUnique();
  const enregistrer = (completes: Fiche) => uneFois(() => enregistrerMaintenant(completes));
  const enregistrerMaintenant = async (completes: Fiche) => {
    if (!peutEcrire) return afficher('Rôle Lecteur : enregistrement refusé (lecture seule).');
    const aEcrire: Fiche = { ...completerCalculs(config, completes), est_exemple: false };
    delete aEcrire.id;
    if (edition) aEcrire.id = edition.id;
    const doublon = erreurDoublon(config, aEcrire, fiches);
    if (doublon) {
      dispatch({ type: 'erreurs', erreurs: doublon });
      dispatch({ type: 'quitter', ouvert: false });
      return;
    }
    const r = await ecrire(config.table, aEcrire, edition ? edition.version : null);
    if (!r.ok) {
      afficher(r.message || 'Enregistrement non appliqué.');
      dispatch({ type: 'quitter', ouvert: false });
      // A collaborator's refused change goes back to the list; on this device the form stays
      // open under the conflict dialog, so that "Reporter" keeps its values.
      if (r.conflit && contexte.onMutationExterne) retourListe();
      return;
    }
    if (!edition) effacerBrouillon(config.id, modeFormation);
    afficher(r.message || (edition ? 'Modifications enregistrées.' : 'Enregistrement créé avec succès.'));
    await apresEcriture();
    retourListe();
  };

  /** Validation then save, for the unsaved-changes dialog's "Enregistrer". */
  const enregistrerDepuisDialogue = () => {
    const errs = validerFormulaire(config, valeurs);
    if (Object.keys(errs).length > 0) {
      dispatch({ type: 'erreurs', erreurs: errs });
      dispatch({ type: 'quitter', ouvert: false });
      return;
    }
    void enregistrer(completerCalculs(config, valeurs));
  };

  const quitterVue = () => {
    if (vue === 'formulaire' && sale) dispatch({ type: 'quitter', ouvert: true });
    else retourListe();
  };

  // Deleting
  const demanderSuppression = (s: Suppression) => {
    if (!peutSupprimer) return afficher("Votre rôle ne permet pas la suppression d'enregistrements.");
    dispatch({ type: 'suppression', suppression: s });
  };

  const confirmerSuppression = () => uneFois(supprimerMaintenant);
  const supprimerMaintenant = async () => {
    if (!etat.suppression) return;
    const { ids } = etat.suppression;
    const r = await supprimerFichesVia(contexte, config.table, ids);
    dispatch({ type: 'suppression', suppression: null });
    if (!r.ok && r.compte === 0) return afficher(r.message ?? "Suppression refusée par l'appareil maître.");
    dispatch({ type: 'decocher', ids });
    if (ficheOuverte && ids.includes(idDe(ficheOuverte))) retourListe();
    await apresEcriture();
    afficher(r.ok ? `${r.compte} élément(s) supprimé(s) définitivement.` : (r.message ?? ''));
  };

  // CSV and WhatsApp
  const exporter = async () => {
    dispatch({ type: 'outils', ouverts: false });
    const texte = exporterCsv(config, affichees);
    const r = await enregistrerFichier(nomFichierCsv(config), TYPE_CSV, texteEnBase64(texte), false);
    afficher(r.ok ? `${affichees.length} ligne(s) CSV exportée(s). ${r.message}` : r.message);
  };

  const choisirCsv = () => {
    dispatch({ type: 'outils', ouverts: false });
    fichierCsv.current?.click();
  };

  const importer = async (e: Event) => {
    const entree = e.currentTarget as HTMLInputElement;
    const fichier = entree.files?.[0];
    entree.value = '';
    if (!peutEcrire) return afficher('Rôle Lecteur : import CSV refusé.');
    if (!fichier) return;
    let lu: TexteFichier;
    try {
      lu = await lireFichierTexte(fichier);
    } catch {
      return afficher(MESSAGE_CSV_ILLISIBLE);
    }
    const r = await importerCsv(config, lu.texte, (table, f) => ecrire(table, f));
    await apresEcriture();
    afficher(lu.encodage === 'windows-1252' ? r.message + ' ' + MESSAGE_CSV_WINDOWS_1252 : r.message);
  };

  const envoyerWhatsApp = async (f: Fiche) => {
    await ouvrirWhatsApp(resumeWhatsApp(config, f, props.structure.nomOrganisme, devise));
    afficher(MESSAGE_WHATSAPP_FICHE);
  };

  // Back requests from the shell: close the top dialog or panel, or leave the form or sheet.
  const courant = useRef({ etat, quitterVue });
  courant.current = { etat, quitterVue };
  useEffect(() => {
    const surRetour = (e: Event) => {
      const { etat: s, quitterVue: quitter } = courant.current;
      if (dessus(s)) dispatch({ type: 'fermerDessus' });
      else if (s.vue !== 'liste') quitter();
      else return;
      e.preventDefault();
    };
    window.addEventListener(EVT_RETOUR_MODULE, surRetour);
    return () => window.removeEventListener(EVT_RETOUR_MODULE, surRetour);
  }, []);

  const banniere = message && (
    <div class="boite-info banniere-module" role="status">
      <span data-testid="message-module">{message}</span>
      <button type="button" class="bouton bouton-discret" onClick={() => afficher('')}>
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
  if (vue === 'formulaire') {
    contenu = (
      <FormulaireFiche
        config={config}
        valeurs={valeurs}
        erreurs={erreurs}
        devise={devise}
        enEdition={!!edition}
        onChange={(cle: string, valeur: Valeur) => {
          saisies.current.add(cle);
          const proposees = proposerValeurs(config.id, cle, { ...valeurs, [cle]: valeur }, references, saisies.current);
          dispatch({ type: 'valeurs', valeurs: { ...proposees, [cle]: valeur } });
        }}
        avertissements={avertissementsFormulaire(config.id, completerCalculs(config, valeurs), devise)}
        onSoumettre={(v) => void enregistrer(v)}
        onErreurs={(e) => dispatch({ type: 'erreurs', erreurs: e })}
        onAnnuler={quitterVue}
        references={references}
        creationRapide={{
          peutEcrire,
          ecrire: (table, fiche) => ecrire(table, fiche),
          onCree: (c) => {
            void charger();
            props.onDonneesModifiees?.();
            afficher(c.message);
          },
        }}
        creationRapideOuverte={etat.creationRapide}
        onCreationRapideOuverte={(cle) => dispatch({ type: 'creationRapide', cle })}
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
        extra={documents?.actionsFiche?.(config, ficheOuverte, ecranHote)}
        sections={!modeFormation && props.sectionsFiche && <props.sectionsFiche config={config} fiche={ficheOuverte} devise={devise} tablesExternes={modeFormation ? undefined : props.tablesExternes} />}
      />
    );
  } else {
    contenu = (
      <VueListe
        config={config}
        devise={devise}
        peutEcrire={peutEcrire}
        peutSupprimer={peutSupprimer}
        liste={liste}
        fiches={fiches}
        chargement={chargement}
        partiel={partiel}
        selection={selection}
        outilsOuverts={etat.outilsOuverts}
        documents={documents}
        ecran={ecranHote}
        dispatch={dispatch}
        onNouveau={nouveau}
        onOuvrir={ouvrirFiche}
        onModifier={modifier}
        onSupprimer={demanderSuppression}
        onImporter={choisirCsv}
        onExporter={() => void exporter()}
      />
    );
  }

  const actionsLigne = etat.actionsLigne;
  const fermerActionsLigne = () => dispatch({ type: 'actionsLigne', fiche: null });
  return (
    <section class="ecran ecran-module" data-testid="ecran-module" data-module={config.id} data-vue={vue} data-etat={chargement ? (partiel ? 'partiel' : 'chargement') : 'pret'}>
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
        <ActionsLigne
          fiche={actionsLigne}
          peutEcrire={peutEcrire}
          peutSupprimer={peutSupprimer}
          onFermer={fermerActionsLigne}
          onOuvrir={() => ouvrirFiche(actionsLigne)}
          onModifier={() => modifier(actionsLigne)}
          onSupprimer={() => demanderSuppression({ ids: [idDe(actionsLigne)], libelle: libelleFiche(actionsLigne) })}
          extra={documents?.actionsLigne?.(config, actionsLigne, fermerActionsLigne, ecranHote)}
        />
      )}
      {etat.suppression && (
        <DialogueSuppression
          suppression={etat.suppression}
          onAnnuler={() => dispatch({ type: 'suppression', suppression: null })}
          onConfirmer={() => void confirmerSuppression()}
        />
      )}
      {etat.quitter && (
        <DialogueQuitter
          onContinuer={() => dispatch({ type: 'quitter', ouvert: false })}
          onAbandonner={retourListe}
          onEnregistrer={enregistrerDepuisDialogue}
        />
      )}
    </section>
  );
}
