// Quick creation of a record of another module from a reference field.
import { useMemo, useRef, useState } from 'preact/hooks';
import { useDialogueModal } from '../../commun/dialogueModal';
import { completerCalculs, libelleFiche, valeursInitiales } from '../../modules/fiche';
import type { Champ, DefinitionModule, Fiche, Valeur } from '../../modules/modele';
import { agencerChamps } from './agencement';
import { BlocChamp } from './Controles';
import { validerDate } from './dates';
import { optimiserLibelles, telephoneExempleCourant } from '../../commun/libelles';
import { estVide, messageObligatoire, messageTropGrand, NOMBRE_MAX } from './validation';

/** Result of a write through the module screen's write path. */
export interface ResultatEcriture {
  ok: boolean;
  message?: string;
  record?: Fiche;
  conflit?: boolean;
  horsLigne?: boolean;
}

export type EcrireFiche = (table: string, fiche: Fiche) => Promise<ResultatEcriture>;

export interface CreationReussie {
  table: string;
  fiche: Fiche;
  label: string;
  message: string;
}

/**
 * Fields of the dialog: the first six that are neither computed nor multi-line, then every further
 * required field (not computed) whose condition holds, so that no required value is left out unseen.
 */
export function champsCreationRapide(module: DefinitionModule, valeurs: Fiche): Champ[] {
  const saisissables = module.champs.filter((c) => c.type !== 'calcule');
  const six = saisissables.filter((c) => c.type !== 'textarea').slice(0, 6);
  const suite = saisissables.filter(
    (c) => !six.includes(c) && c.obligatoire && (!c.afficheSi || c.afficheSi(valeurs)),
  );
  return [...six, ...suite];
}

/** Errors of the dialog: required fields, dates, signs of whole numbers and amounts, and sizes. */
export function validerCreationRapide(champs: Champ[], valeurs: Fiche): Record<string, string> {
  const erreurs: Record<string, string> = {};
  for (const c of champs) {
    const v = valeurs[c.cle];
    if (c.obligatoire && estVide(v)) erreurs[c.cle] = messageObligatoire(c);
    else if (c.type === 'date' && !estVide(v)) {
      const r = validerDate(String(v));
      if (!r.valide) erreurs[c.cle] = c.libelle + ' : ' + r.erreur;
    } else if ((c.type === 'entier' || c.type === 'montant') && typeof v === 'number' && v < 0) {
      erreurs[c.cle] = `Le champ « ${c.libelle} » ne peut pas être négatif.`;
    } else if ((c.type === 'entier' || c.type === 'montant' || c.type === 'decimal') && typeof v === 'number' && Math.abs(v) > NOMBRE_MAX) {
      erreurs[c.cle] = messageTropGrand(c.libelle);
    }
  }
  return erreurs;
}

interface Props {
  module: DefinitionModule;
  devise: string;
  peutEcrire: boolean;
  ecrire: EcrireFiche;
  onCree: (creation: CreationReussie) => void;
  onFermer: () => void;
}

let compteur = 0;

export function CreationRapide({ module, devise, peutEcrire, ecrire, onCree, onFermer }: Props) {
  const [valeurs, setValeurs] = useState<Fiche>(() => valeursInitiales(module));
  const [erreurs, setErreurs] = useState<Record<string, string>>({});
  const [message, setMessage] = useState('');
  const [enCours, setEnCours] = useState(false);
  const idForm = useMemo(() => `cr${++compteur}`, []);
  const dialogue = useRef<HTMLDivElement>(null);

  const completes = useMemo(() => completerCalculs(module, valeurs), [module, valeurs]);
  const champs = champsCreationRapide(module, completes);
  const cles = champs.map((c) => c.cle).join(',');
  const infos = useMemo(() => optimiserLibelles(champs, devise), [cles, devise, telephoneExempleCourant()]);
  const placements = useMemo(() => agencerChamps(champs, devise, infos), [infos]);

  const toucheModale = useDialogueModal(dialogue, onFermer, 'input, select, textarea');

  const creer = async () => {
    if (enCours) return;
    if (!peutEcrire) {
      setMessage('Rôle Lecteur : création refusée.');
      return;
    }
    const errs = validerCreationRapide(champs, completes);
    setErreurs(errs);
    if (Object.keys(errs).length) {
      setMessage('');
      return;
    }
    setEnCours(true);
    try {
      const fiche = completerCalculs(module, { ...valeurs, est_exemple: false });
      const r = await ecrire(module.table, fiche);
      if (!r.ok) {
        setMessage(r.message || 'Création rapide refusée.');
        return;
      }
      const stocke = r.record ?? fiche;
      const label = libelleFiche(stocke);
      onCree({
        table: module.table,
        fiche: stocke,
        label,
        message: r.message || `${module.objetCentral} « ${label} » créé et sélectionné.`,
      });
    } catch (e) {
      setMessage((e instanceof Error && e.message) || 'Création rapide refusée.');
    } finally {
      setEnCours(false);
    }
  };

  const touche = (e: KeyboardEvent) => {
    if (e.key === 'Enter' && (e.target as HTMLElement).tagName === 'INPUT') {
      e.preventDefault();
      void creer();
      return;
    }
    toucheModale(e);
  };

  const titre = 'Création rapide — ' + module.objetCentral;
  const idTitre = idForm + '-titre';
  return (
    <div class="ff-voile" data-testid="creation-rapide">
      <div ref={dialogue} class="ff-dialogue" role="dialog" aria-modal="true" aria-labelledby={idTitre} onKeyDown={touche}>
        <div class="ff-dialogue-haut">
          <h3 id={idTitre}>{titre}</h3>
          <button type="button" onClick={onFermer}>Fermer</button>
        </div>
        <div class="ff-grille">
          {champs.map((c) => (
            <BlocChamp
              key={c.cle}
              idForm={idForm}
              champ={c}
              info={infos[c.cle]}
              placement={placements[c.cle]}
              valeur={completes[c.cle]}
              erreur={erreurs[c.cle]}
              devise={devise}
              simplifie
              onChange={(cle: string, v: Valeur) => setValeurs((old) => ({ ...old, [cle]: v }))}
            />
          ))}
        </div>
        {Object.keys(erreurs).length > 0 && (
          <ul class="ff-liste-erreurs" role="alert" data-testid="erreurs-creation-rapide">
            {Object.entries(erreurs).map(([cle, texte]) => (
              <li key={cle}>{texte}</li>
            ))}
          </ul>
        )}
        {message && (
          <p class="ff-message" role="alert">
            {message}
          </p>
        )}
        <div class="ff-actions">
          <button type="button" onClick={onFermer}>Annuler</button>
          <button type="button" class="ff-principal" disabled={enCours} onClick={creer}>
            Créer et sélectionner
          </button>
        </div>
      </div>
    </div>
  );
}
