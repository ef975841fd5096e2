// The list's toolbar: search, status filter and the tools (CSV import and export, then the tools
// plugged in by the document layer), beside the search on a wide screen and in a drawer under it
// on a narrow one.
import type { ComponentChildren } from 'preact';
import type { Champ } from '../../modules/modele';
import { TOUS } from './liste';

export interface PropsBarreOutils {
  recherche: string;
  filtreStatut: string;
  /** The module's status field, when it has one. */
  statut: Champ | undefined;
  etroit: boolean;
  outilsOuverts: boolean;
  peutEcrire: boolean;
  /** No record shown: nothing to export. */
  listeVide: boolean;
  onChercher(texte: string): void;
  onFiltrer(statut: string): void;
  onOutils(ouverts: boolean): void;
  onImporter(): void;
  onExporter(): void;
  /** Extra tools (document layer). */
  extra?: ComponentChildren;
}

export function BarreOutils(p: PropsBarreOutils) {
  const outils = (
    <div class={'outils' + (p.etroit ? ' outils-tiroir' : '')} data-testid="outils-module">
      {p.peutEcrire && (
        <button type="button" class="bouton" onClick={p.onImporter}>
          Importer CSV
        </button>
      )}
      <button type="button" class="bouton" disabled={p.listeVide} onClick={p.onExporter}>
        CSV
      </button>
      {p.extra}
    </div>
  );
  return (
    <>
      <div class="barre-recherche">
        <input
          type="search"
          class="champ-recherche"
          placeholder="Rechercher..."
          aria-label="Rechercher"
          data-testid="recherche-module"
          value={p.recherche}
          onInput={(e) => p.onChercher((e.currentTarget as HTMLInputElement).value)}
        />
        {p.statut && (
          <select
            aria-label="Filtrer par statut"
            data-testid="filtre-statut"
            value={p.filtreStatut}
            onChange={(e) => p.onFiltrer((e.currentTarget as HTMLSelectElement).value)}
          >
            <option value={TOUS}>Tous les statuts</option>
            {(p.statut.options ?? []).map((o) => (
              <option key={o} value={o}>
                {o}
              </option>
            ))}
          </select>
        )}
        {p.etroit ? (
          <button
            type="button"
            class="bouton"
            aria-expanded={p.outilsOuverts}
            data-testid="bouton-outils"
            onClick={() => p.onOutils(!p.outilsOuverts)}
          >
            Outils {p.outilsOuverts ? '▴' : '▾'}
          </button>
        ) : (
          outils
        )}
      </div>
      {p.etroit && p.outilsOuverts && outils}
    </>
  );
}
