// The module screen's records and those of the tables its reference fields point to: read from
// the local store (training records apart), or taken from the main device's tables on a
// collaborator device.
import { useCallback, useEffect, useMemo, useState } from 'preact/hooks';
import { messageErreur } from '../../commun/erreurs';
import type { DefinitionModule, Fiche } from '../../modules/modele';
import { lireTable } from '../../store';
import { trierParModification } from './liste';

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
  /** Reads again (after a write); resolves once the new records are in place. */
  charger(): Promise<void>;
}

export function useDonnees({ config, modeFormation, tablesExternes, onCharge, onErreur }: OptionsDonnees): DonneesModule {
  const [fiches, setFiches] = useState<Fiche[]>([]);
  const [references, setReferences] = useState<Record<string, Fiche[]>>({});
  const [chargement, setChargement] = useState(true);
  const collaborateur = !modeFormation && !!tablesExternes;

  const tablesReferencees = useMemo(
    () => [...new Set(config.champs.filter((c) => c.type === 'reference' && c.reference).map((c) => c.reference!))],
    [config],
  );

  const garderMonde = useCallback(
    (liste: Fiche[]) => trierParModification(liste.filter((f) => (f.est_formation === true) === modeFormation)),
    [modeFormation],
  );

  const charger = useCallback(async () => {
    const refs: Record<string, Fiche[]> = {};
    let liste: Fiche[];
    if (collaborateur) {
      const externes = tablesExternes ?? {};
      const propres = (l: Fiche[] | undefined) => trierParModification((l ?? []).filter((f) => f.est_formation !== true));
      liste = propres(externes[config.table]);
      for (const t of tablesReferencees) refs[t] = propres(externes[t]);
    } else {
      // The module's table and its reference tables are read together.
      const [lue] = await Promise.all([
        lireTable<Fiche>(config.table).then(garderMonde, (e: unknown) => {
          onErreur(messageErreur(e));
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
      liste = lue as Fiche[];
    }
    setFiches(liste);
    setReferences(refs);
    onCharge(liste);
    setChargement(false);
    // onCharge and onErreur only dispatch: they need not restart the reading.
  }, [collaborateur, tablesExternes, config, tablesReferencees, garderMonde]);

  useEffect(() => {
    void charger();
  }, [charger]);

  return { fiches, references, chargement, charger };
}
