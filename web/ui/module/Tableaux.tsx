// The module list as a wide table (every column, actions) or a narrow one (three columns, "⋮").
import { useEffect, useRef, useState } from 'preact/hooks';
import type { DefinitionModule, Fiche } from '../../modules/modele';
import {
  alignementColonne,
  champParCle,
  colonnesEtroites,
  couleurStatut,
  enteteCourt,
  texteCellule,
  estMontant,
  texteCourtStatut,
  type Sens,
} from './liste';
import { texteValeur } from '../../commun/valeurs';
import { libelleEnDevise } from '../../commun/libelles';

/** What a figure or total reads while it is being worked out. */
export const CALCUL = 'Calcul…';

/** Rows rendered at first and added each time the end of the rendered rows comes into view. */
export const TRANCHE_LIGNES = 60;

const idFiche = (f: Fiche): string => texteValeur(f.id);

export function BadgeStatut({ valeur, court }: { valeur: unknown; court?: boolean }) {
  const texte = texteValeur(valeur);
  return (
    <span class={'badge-statut badge-' + couleurStatut(texte)} title={court ? texte : undefined}>
      {court ? texteCourtStatut(texte) : texte}
    </span>
  );
}

/** Per-cell layout attributes and handlers given by the document layer (cell alignment). */
export type UseCellules = (config: DefinitionModule) => {
  entete(colCle: string): Record<string, unknown>;
  cellule(fiche: Fiche, colCle: string, indexLigne: number): Record<string, unknown>;
};

interface PropsTable {
  config: DefinitionModule;
  fiches: Fiche[];
  devise: string;
  selection: ReadonlySet<string>;
  triColonne: string | null;
  triSens: Sens;
  peutEcrire: boolean;
  /** Rows to render at least (scroll restoration). */
  lignesMin: number;
  /** Only the first records are there yet: no totals. */
  partiel?: boolean;
  /** Narrow table: sums of its amount columns, null without any, undefined while worked out. */
  totaux?: Record<string, string> | null;
  onTrier(colonne: string): void;
  /** The column whose sort is being worked out (long lists). */
  triEnCours?: string | null;
  onCocher(id: string): void;
  onToutCocher(): void;
  onOuvrir(f: Fiche): void;
  onModifier(f: Fiche): void;
  onActions(f: Fiche): void;
  /** Wide table only; given or not for the whole life of the table. */
  useCellules?: UseCellules;
}

/** How many rows to render: grows while a sentinel after the last rendered row is in view. */
function useLignesRendues(total: number, minimum: number) {
  const [limite, setLimite] = useState(Math.max(TRANCHE_LIGNES, minimum));
  const sentinelle = useRef<HTMLTableRowElement>(null);
  useEffect(() => {
    if (minimum > limite) setLimite(minimum);
  }, [minimum]);
  useEffect(() => {
    const el = sentinelle.current;
    if (!el || limite >= total || typeof IntersectionObserver === 'undefined') return;
    const obs = new IntersectionObserver(
      (entrees) => {
        if (entrees.some((e) => e.isIntersecting)) setLimite((l) => l + TRANCHE_LIGNES);
      },
      { rootMargin: '600px' },
    );
    obs.observe(el);
    return () => obs.disconnect();
  }, [limite, total]);
  return { limite, sentinelle };
}

function marqueTri(actif: boolean, sens: Sens, large: boolean): string {
  if (!actif) return '';
  if (large) return sens === 'asc' ? ' [A-Z]' : ' [Z-A]';
  return sens === 'asc' ? ' ▲' : ' ▼';
}

const tri = (actif: boolean, sens: Sens) => (actif ? (sens === 'asc' ? 'ascending' : 'descending') : undefined);

export function TableLarge(p: PropsTable) {
  const colonnes = p.config.colonnes.slice(0, 6);
  const { limite, sentinelle } = useLignesRendues(p.fiches.length, p.lignesMin);
  const tous = p.fiches.length > 0 && p.fiches.every((f) => p.selection.has(idFiche(f)));
  const cellules = p.useCellules?.(p.config);
  return (
    <div class="table-defilante">
      <table class="table-module" data-testid="table-large">
        <thead>
          <tr>
            <th class="col-case">
              <input type="checkbox" aria-label="Tout sélectionner" checked={tous} onChange={p.onToutCocher} />
            </th>
            {colonnes.map((c) => {
              const champ = champParCle(p.config, c);
              const actif = p.triColonne === c;
              return (
                <th key={c} aria-sort={tri(actif, p.triSens)} {...cellules?.entete(c)}>
                  <button type="button" class="entete-tri" onClick={() => p.onTrier(c)} aria-busy={p.triEnCours === c || undefined}>
                    {(champ ? libelleEnDevise(champ.libelle, p.devise) : c) + marqueTri(actif, p.triSens, true)}
                    {p.triEnCours === c && <span class="tri-en-cours"> (tri…)</span>}
                  </button>
                </th>
              );
            })}
            <th class="col-actions">Actions</th>
          </tr>
        </thead>
        <tbody>
          {p.fiches.slice(0, limite).map((f, n) => {
            const id = idFiche(f);
            return (
              // Keyed by place: when a keystroke changes the records, the rows already there get
              // their new cells instead of being built again (everything in them follows the record).
              <tr key={n} data-testid="ligne-fiche" data-id={id}>
                <td class="col-case">
                  <input
                    type="checkbox"
                    aria-label={'Sélectionner ' + texteCellule(champParCle(p.config, colonnes[0] ?? ''), f[colonnes[0] ?? ''], p.devise)}
                    checked={p.selection.has(id)}
                    onChange={() => p.onCocher(id)}
                  />
                </td>
                {colonnes.map((c, i) => {
                  const champ = champParCle(p.config, c);
                  return (
                    <td key={c} class={'aligne-' + alignementColonne(champ)} {...cellules?.cellule(f, c, n + 1)}>
                      {i === 0 && f.est_exemple === true && <span class="badge-exemple">EXEMPLE</span>}
                      {champ?.type === 'statut' ? <BadgeStatut valeur={f[c]} /> : texteCellule(champ, f[c], p.devise)}
                    </td>
                  );
                })}
                <td class="col-actions">
                  <button type="button" class="bouton bouton-petit" onClick={() => p.onOuvrir(f)}>
                    Ouvrir
                  </button>
                  {p.peutEcrire && (
                    <button
                      type="button"
                      class="bouton bouton-petit"
                      title="Modifier"
                      aria-label="Modifier"
                      data-testid="bouton-modifier-ligne"
                      onClick={() => p.onModifier(f)}
                    >
                      ✎
                    </button>
                  )}
                </td>
              </tr>
            );
          })}
          {limite < p.fiches.length && (
            <tr ref={sentinelle} class="ligne-suite" aria-hidden="true">
              <td colSpan={colonnes.length + 2} />
            </tr>
          )}
        </tbody>
      </table>
    </div>
  );
}

export function TableEtroite(p: PropsTable) {
  const colonnes = colonnesEtroites(p.config);
  const { limite, sentinelle } = useLignesRendues(p.fiches.length, p.lignesMin);
  // Totals still being worked out read "Calcul…"; none while only the first records are there.
  const totaux = p.partiel
    ? null
    : p.totaux !== undefined
      ? p.totaux
      : colonnes.some((c) => estMontant(champParCle(p.config, c)))
        ? Object.fromEntries(colonnes.filter((c) => estMontant(champParCle(p.config, c))).map((c) => [c, CALCUL]))
        : null;
  const tous = p.fiches.length > 0 && p.fiches.every((f) => p.selection.has(idFiche(f)));
  return (
    <div class="table-defilante">
      <table class="table-module table-etroite" data-testid="table-etroite">
        <thead>
          <tr>
            <th class="col-case">
              <input type="checkbox" aria-label="Tout sélectionner" checked={tous} onChange={p.onToutCocher} />
            </th>
            {colonnes.map((c) => {
              const champ = champParCle(p.config, c);
              const actif = p.triColonne === c;
              return (
                <th key={c} class={'aligne-' + alignementColonne(champ)} aria-sort={tri(actif, p.triSens)} title={champ && libelleEnDevise(champ.libelle, p.devise)}>
                  <button type="button" class="entete-tri" onClick={() => p.onTrier(c)} aria-busy={p.triEnCours === c || undefined}>
                    {(champ ? enteteCourt(champ) : c) + marqueTri(actif, p.triSens, false)}
                    {p.triEnCours === c && <span class="tri-en-cours"> (tri…)</span>}
                  </button>
                </th>
              );
            })}
            <th class="col-menu">
              <span class="visuellement-cache">Actions</span>
            </th>
          </tr>
        </thead>
        <tbody>
          {p.fiches.slice(0, limite).map((f, n) => {
            const id = idFiche(f);
            return (
              // Keyed by place, as in the wide table.
              <tr key={n} data-testid="ligne-fiche" data-id={id} class="ligne-cliquable" onClick={() => p.onOuvrir(f)}>
                <td class="col-case" onClick={(e) => e.stopPropagation()}>
                  <input type="checkbox" aria-label="Sélectionner" checked={p.selection.has(id)} onChange={() => p.onCocher(id)} />
                </td>
                {colonnes.map((c, i) => {
                  const champ = champParCle(p.config, c);
                  return (
                    <td key={c} class={'aligne-' + alignementColonne(champ)}>
                      {champ?.type === 'statut' ? <BadgeStatut valeur={f[c]} court /> : texteCellule(champ, f[c], p.devise)}
                      {i === 0 && f.est_exemple === true && <span class="badge-exemple">EX</span>}
                    </td>
                  );
                })}
                <td class="col-menu">
                  <button
                    type="button"
                    class="bouton-icone"
                    aria-label="Actions"
                    aria-haspopup="dialog"
                    onClick={(e) => {
                      e.stopPropagation();
                      p.onActions(f);
                    }}
                  >
                    ⋮
                  </button>
                </td>
              </tr>
            );
          })}
          {limite < p.fiches.length && (
            <tr ref={sentinelle} class="ligne-suite" aria-hidden="true">
              <td colSpan={colonnes.length + 2} />
            </tr>
          )}
        </tbody>
        {totaux && (
          <tfoot>
            <tr data-testid="pied-totaux">
              <td />
              {colonnes.map((c, i) => (
                <td key={c} class={'aligne-' + alignementColonne(champParCle(p.config, c))}>
                  {i === 0 ? `Total (${p.fiches.length})` : (totaux[c] ?? '')}
                </td>
              ))}
              <td />
            </tr>
          </tfoot>
        )}
      </table>
    </div>
  );
}
