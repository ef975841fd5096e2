// The module screen's records and those of the tables its reference fields point to: read from
// the local store (training records apart), or taken from the main device's tables on a
// collaborator device. A table not yet in the page shows its first records while the rest is read.
import { useCallback, useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { Cedeur } from '../../commun/ceder';
import { messageErreur } from '../../commun/erreurs';
import type { DefinitionModule, Fiche } from '../../modules/modele';
import { indexModule, lireTableFigee, type DebutLecture } from '../../store';
import { trierParModification, trierParModificationParTranches, type Sens } from './liste';
import { preparerTri } from './useListe';
import { etatListe } from './memoire';

export interface OptionsDonnees {
  config: DefinitionModule;
  modeFormation: boolean;
  /** Collaborator device: the main device's records by table name (used unless in training). */
  tablesExternes?: Record<string, Fiche[]>;
  /** Called with the module's records after each reading. */
  onCharge(fiches: Fiche[]): void;
  /** Called when the module's table cannot be read (the list is then empty). */
  onErreur(message: string): void;
}

export interface DonneesModule {
  fiches: Fiche[];
  references: Record<string, Fiche[]>;
  chargement: boolean;
  /** While loading: `fiches` holds only the first records in the list's order, the rest is on its way. */
  partiel: boolean;
  /** Reads again (after a write); resolves once the new records are in place. */
  charger(): Promise<void>;
}

/** Records read first from a table that is not in the page yet: the first rows and some margin. */
export const TAILLE_DEBUT = 120;

/**
 * The stored order that comes closest to the list's first rows: the sort column's index when the
 * table has one, else the creation instants (newest first, as the records are listed without a
 * sort; in the sort's direction for a date column, whose "JJ/MM/AAAA" text does not sort as dates).
 */
export function ordreDebut(config: DefinitionModule, triColonne: string | null, triSens: Sens): Pick<DebutLecture, 'index' | 'sens'> {
  const champ = triColonne ? config.champs.find((c) => c.cle === triColonne) : undefined;
  if (triColonne && champ?.type !== 'date' && indexModule(config).includes(triColonne)) return { index: triColonne, sens: triSens };
  return { index: 'cree_le', sens: champ?.type === 'date' ? triSens : 'desc' };
}

// The records of each world (operation, training) of a table as read, newest first.
const listesOperation = new WeakMap<readonly Fiche[], Fiche[]>();
const listesFormation = new WeakMap<readonly Fiche[], Fiche[]>();

/** Whether the records of `liste` for this world are already sorted (the table did not change). */
function dejaGardee(liste: readonly Fiche[], modeFormation: boolean): boolean {
  return (modeFormation ? listesFormation : listesOperation).has(liste);
}

export function useDonnees({ config, modeFormation, tablesExternes, onCharge, onErreur }: OptionsDonnees): DonneesModule {
  const [fiches, setFiches] = useState<Fiche[]>([]);
  const [references, setReferences] = useState<Record<string, Fiche[]>>({});
  const [chargement, setChargement] = useState(true);
  const [partiel, setPartiel] = useState(false);
  // Only the latest reading may set the records.
  const derniere = useRef(0);
  const collaborateur = !modeFormation && !!tablesExternes;

  const tablesReferencees = useMemo(
    () => [...new Set(config.champs.filter((c) => c.type === 'reference' && c.reference).map((c) => c.reference!))],
    [config],
  );

  const garderMonde = useCallback(
    (liste: readonly Fiche[], triee?: Fiche[]) => {
      // A table that did not change since the last visit is the same array: its list is reused.
      const memo = modeFormation ? listesFormation : listesOperation;
      let l = memo.get(liste);
      if (!l) {
        l = triee ?? trierParModification(liste.filter((f) => (f.est_formation === true) === modeFormation));
        memo.set(liste, l);
      }
      return l;
    },
    [modeFormation],
  );

  const charger = useCallback(async () => {
    const numero = ++derniere.current;
    const refs: Record<string, Fiche[]> = {};
    let liste: Fiche[];
    if (collaborateur) {
      const externes = tablesExternes ?? {};
      const propres = (l: Fiche[] | undefined) => trierParModification((l ?? []).filter((f) => f.est_formation !== true));
      liste = propres(externes[config.table]);
      for (const t of tablesReferencees) refs[t] = propres(externes[t]);
    } else {
      // The reference tables (for forms and sheets) are read once the module's first records are
      // shown, or its whole table read: they never delay the first rows.
      let lancerReferences = () => {};
      const references = new Promise<void>((ok) => (lancerReferences = ok)).then(() =>
        Promise.all(
          tablesReferencees.map(async (t) => {
            try {
              refs[t] = garderMonde(await lireTableFigee<Fiche>(t));
            } catch {
              refs[t] = [];
            }
          }),
        ),
      );
      const memoire = etatListe(config);
      const debut: DebutLecture<Fiche> = {
        ...ordreDebut(config, memoire.triColonne, memoire.triSens),
        nombre: TAILLE_DEBUT,
        surDebut: (premiers) => {
          lancerReferences();
          if (numero !== derniere.current) return;
          const l = trierParModification(premiers.filter((f) => (f.est_formation === true) === modeFormation));
          if (l.length === 0) return;
          setFiches(l);
          setPartiel(true);
        },
      };
      const lue = await lireTableFigee<Fiche>(config.table, debut).catch((e: unknown) => {
        onErreur(messageErreur(e));
        return [] as Fiche[];
      });
      // A table just read from the base is sorted in short slices, newest first and then in
      // the list's order, while its first rows stay shown.
      if (!dejaGardee(lue, modeFormation)) {
        const cedeur = new Cedeur();
        await cedeur.ceder();
        const l = trierParModificationParTranches(lue.filter((f) => (f.est_formation === true) === modeFormation), cedeur);
        liste = garderMonde(lue, await l);
        const memoire = etatListe(config);
        await preparerTri(config, liste, memoire.triColonne, memoire.triSens, cedeur);
        await cedeur.ceder();
      } else liste = garderMonde(lue);
      lancerReferences();
      await references;
    }
    // A later reading (after a write) is under way: it sets the records.
    if (numero !== derniere.current) return;
    setFiches(liste);
    setPartiel(false);
    setReferences(refs);
    onCharge(liste);
    setChargement(false);
    // onCharge and onErreur only dispatch: they need not restart the reading.
  }, [collaborateur, tablesExternes, config, tablesReferencees, garderMonde, modeFormation]);

  useEffect(() => {
    void charger();
  }, [charger]);

  return { fiches, references, chargement, partiel, charger };
}
