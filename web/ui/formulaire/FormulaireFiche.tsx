// Record form of any module, built from its definition alone.
import type { ComponentChildren } from 'preact';
import { useMemo, useRef, useState } from 'preact/hooks';
import { moduleParTable } from '../../modules';
import { completerCalculs, libelleFiche } from '../../modules/fiche';
import type { DefinitionModule, Fiche, Valeur } from '../../modules/modele';
import { agencerChamps } from './agencement';
import { BlocChamp } from './Controles';
import { CreationRapide, type CreationReussie, type EcrireFiche } from './CreationRapide';
import { optimiserLibelles } from '../../commun/libelles';
import { champsVisibles, validerFormulaire, type ErreursChamps } from './validation';
import './formulaire.css';

export interface OptionsCreationRapide {
  /** Whether the current user may write (the "+" buttons are shown only then). */
  peutEcrire: boolean;
  /** The module screen's write path. */
  ecrire: EcrireFiche;
  /** After a successful creation: reload the reference lists, report the change, show the message. */
  onCree?: (creation: CreationReussie) => void;
}

export interface PropsFormulaire {
  config: DefinitionModule;
  valeurs: Fiche;
  erreurs: ErreursChamps;
  devise: string;
  enEdition: boolean;
  onChange: (cle: string, valeur: Valeur) => void;
  /** Submission without errors: the values with computed fields filled in, to be saved. */
  onSoumettre: (valeurs: Fiche) => void;
  /** Submission with errors: the new error list (field key → text). */
  onErreurs: (erreurs: ErreursChamps) => void;
  onAnnuler: () => void;
  /** Records of the tables that reference fields point to, by table name. */
  references?: Record<string, Fiche[]>;
  creationRapide?: OptionsCreationRapide;
  /** Key of the reference field whose quick-creation dialog is open, when the caller controls it. */
  creationRapideOuverte?: string | null;
  onCreationRapideOuverte?: (cle: string | null) => void;
  /** Extra buttons placed between "Annuler" and the submit button. */
  actions?: ComponentChildren;
}

let compteur = 0;

export function FormulaireFiche(props: PropsFormulaire) {
  const { config, valeurs, erreurs, devise, enEdition, onChange, references, creationRapide } = props;
  const idForm = useMemo(() => `ff${++compteur}`, []);
  const formulaire = useRef<HTMLFormElement>(null);
  const [creationInterne, setCreationInterne] = useState<string | null>(null);
  const creationOuverte = props.creationRapideOuverte !== undefined ? props.creationRapideOuverte : creationInterne;
  const ouvrirCreation = (cle: string | null) => {
    setCreationInterne(cle);
    props.onCreationRapideOuverte?.(cle);
  };

  // Computed fields first, then the conditions read the completed values.
  const completes = useMemo(() => completerCalculs(config, valeurs), [config, valeurs]);
  const visibles = champsVisibles(config, completes);
  const cles = visibles.map((c) => c.cle).join(',');
  const infos = useMemo(() => optimiserLibelles(visibles, devise), [config, cles, devise]);
  const placements = useMemo(() => agencerChamps(visibles, devise, infos), [infos]);

  const suggestions = useMemo(() => {
    const parTable: Record<string, string[]> = {};
    for (const c of config.champs) {
      if (c.type !== 'reference' || !c.reference || parTable[c.reference]) continue;
      const labels = new Set<string>();
      for (const f of references?.[c.reference] ?? []) {
        const l = libelleFiche(f);
        if (l) labels.add(l);
      }
      parTable[c.reference] = [...labels];
    }
    return parTable;
  }, [config, references]);

  // Values as they were when the error list was last replaced: a field's error is shown until the
  // user changes that field, then it waits for the next submission.
  const valeursDesErreurs = useMemo(() => completes, [erreurs]);
  const erreurAffichee = (cle: string) =>
    erreurs[cle] !== undefined && completes[cle] === valeursDesErreurs[cle] ? erreurs[cle] : undefined;

  const soumettre = (e: Event) => {
    e.preventDefault();
    const errs = validerFormulaire(config, valeurs);
    const premiere = Object.keys(errs)[0];
    if (premiere) {
      props.onErreurs(errs);
      requestAnimationFrame(() => formulaire.current?.querySelector<HTMLElement>(`#${idForm}-${premiere}`)?.focus());
      return;
    }
    props.onSoumettre(completes);
  };

  const titre = (enEdition ? 'Modifier — ' : 'Enregistrer — ') + config.objetCentral;
  const idTitre = idForm + '-titre';
  const champCreation = creationOuverte ? config.champs.find((c) => c.cle === creationOuverte) : undefined;
  const moduleCreation = champCreation?.reference ? moduleParTable(champCreation.reference) : undefined;

  return (
    <>
    <form
      ref={formulaire}
      class="ff-formulaire"
      noValidate
      aria-labelledby={idTitre}
      data-testid="formulaire-fiche"
      onSubmit={soumettre}
    >
      <h2 id={idTitre} class="ff-titre">{titre}</h2>
      <div class="ff-grille">
        {visibles.map((c) => {
          const cible = c.type === 'reference' && c.reference ? moduleParTable(c.reference) : undefined;
          const bouton =
            cible && creationRapide?.peutEcrire ? (
              <button
                type="button"
                class="ff-plus"
                title={'Créer rapidement : ' + cible.objetCentral}
                aria-label={'Créer rapidement : ' + cible.objetCentral}
                aria-haspopup="dialog"
                onClick={() => ouvrirCreation(c.cle)}
              >
                +
              </button>
            ) : undefined;
          return (
            <BlocChamp
              key={c.cle}
              idForm={idForm}
              champ={c}
              info={infos[c.cle]}
              placement={placements[c.cle]}
              valeur={completes[c.cle]}
              erreur={erreurAffichee(c.cle)}
              devise={devise}
              onChange={onChange}
              suggestions={c.reference ? suggestions[c.reference] : undefined}
              boutonCreation={bouton}
            />
          );
        })}
      </div>
      <div class="ff-actions">
        <button type="button" onClick={props.onAnnuler}>
          Annuler
        </button>
        {props.actions}
        <button type="submit" class="ff-principal">
          {enEdition ? 'Mettre à jour' : 'Enregistrer'}
        </button>
      </div>
    </form>
      {champCreation && moduleCreation && creationRapide && (
        <CreationRapide
          module={moduleCreation}
          devise={devise}
          peutEcrire={creationRapide.peutEcrire}
          ecrire={creationRapide.ecrire}
          onFermer={() => ouvrirCreation(null)}
          onCree={(creation) => {
            onChange(champCreation.cle, creation.label);
            ouvrirCreation(null);
            creationRapide.onCree?.(creation);
          }}
        />
      )}
    </>
  );
}
