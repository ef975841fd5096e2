// The conflict dialog: the first waiting conflict, its two copies field by field, and the choice.
import { useState } from 'preact/hooks';
import { MODULES } from '../../modules';
import type { Fiche } from '../../modules/modele';
import { CHAMPS_META, versionDe } from '../../store';
import {
  resoudrePremierConflit,
  viderConflits,
  type ChoixConflit,
  type ContexteResolution,
  type EntreeConflit,
  type SourceConflit,
} from '../../sync/conflits';
import { Dialogue } from '../shell/Dialogue';

export const BADGES_SOURCE: Record<SourceConflit, string> = {
  wifi: 'Conflit Wi-Fi (HTTP 409)',
  paquet: 'Conflit paquet local (.json)',
  saisie: "Conflit d'enregistrement (fiche modifiée entre-temps)",
};

const META = new Set<string>(CHAMPS_META);

/** A value as the comparison shows it: missing or null as "—". */
export function texteValeur(v: unknown): string {
  if (v === undefined || v === null) return '—';
  if (typeof v === 'object') {
    try {
      return JSON.stringify(v);
    } catch {
      return '—';
    }
  }
  return String(v);
}

export interface LigneComparaison {
  cle: string;
  libelle: string;
  local: string;
  distant: string;
  differente: boolean;
}

/** One row per field of either copy (local order first, then fields only the remote copy has), metadata left out. */
export function lignesComparaison(c: EntreeConflit): LigneComparaison[] {
  const module = MODULES.find((m) => m.table === c.table);
  const cles: string[] = [];
  for (const cle of [...Object.keys(c.local), ...Object.keys(c.distant)]) if (!META.has(cle) && !cles.includes(cle)) cles.push(cle);
  return cles.map((cle) => {
    const local = texteValeur((c.local as Record<string, unknown>)[cle]);
    const distant = texteValeur((c.distant as Record<string, unknown>)[cle]);
    return { cle, libelle: module?.champs.find((ch) => ch.cle === cle)?.libelle ?? cle, local, distant, differente: local !== distant };
  });
}

export interface PropsModaleConflits {
  /** The waiting conflicts; the first one is shown. */
  file: readonly EntreeConflit[];
  contexte: ContexteResolution;
  /** A message to show after a resolution (main device). */
  onMessage(texte: string): void;
  /** After a record was written. */
  onResolu?(): void;
  /** The message of the previous resolution, shown at the top while conflicts remain. */
  annonce?: string;
}

export function ModaleConflitsSync(p: PropsModaleConflits) {
  const [enCours, setEnCours] = useState(false);
  const [erreur, setErreur] = useState('');
  const c = p.file[0];
  if (!c) return null;
  const n = p.file.length;
  const module = MODULES.find((m) => m.table === c.table);
  const lignes = lignesComparaison(c);

  const choisir = async (choix: ChoixConflit) => {
    setEnCours(true);
    setErreur('');
    try {
      const r = await resoudrePremierConflit(choix, p.contexte);
      if (!r.ok) {
        setErreur(r.message);
        return;
      }
      if (r.message) p.onMessage(r.message);
      p.onResolu?.();
    } finally {
      setEnCours(false);
    }
  };

  const vLocale = versionDe(c.local as Fiche);
  const vDistante = versionDe(c.distant as Fiche);
  return (
    <Dialogue
      titre="Résolution de conflit de synchronisation"
      entete={`Conflit de synchronisation (${n} restant${n > 1 ? 's' : ''})`}
      testid="modal-conflits-sync"
      classe="dialogue-large"
    >
      {p.annonce && (
        <p class="boite-info conflit-annonce" role="status" data-testid="message-synchronisation">
          {p.annonce}
        </p>
      )}
      <p class="conflit-entete">
        {`Module : ${module?.nom ?? c.table} · Fiche ${c.id.slice(0, 12)} · `}
        <span class={'badge badge-conflit-' + c.source} data-testid="badge-conflit">
          {BADGES_SOURCE[c.source] ?? c.source}
        </span>
      </p>
      <p>
        Cette fiche a été modifiée en parallèle sur deux appareils. Comparez les champs ci-dessous et choisissez la version à conserver :
        aucune donnée n'est écrasée silencieusement.
      </p>
      <div class="conflit-defilement" tabIndex={0} role="region" aria-label="Comparaison des deux versions">
        <table class="conflit-table" data-testid="table-conflit">
          <thead>
            <tr>
              <th scope="col">Champ</th>
              <th scope="col">{`Ma version locale (v${vLocale})`}</th>
              <th scope="col">{`Version distante / Maître (v${vDistante})`}</th>
            </tr>
          </thead>
          <tbody>
            {lignes.map((l) => (
              <tr key={l.cle} class={l.differente ? 'ligne-differente' : undefined} data-differente={l.differente ? 'oui' : undefined}>
                <th scope="row">{l.libelle}</th>
                <td>{l.local}</td>
                <td>{l.distant}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
      {erreur && (
        <p class="message-erreur" role="alert" data-testid="erreur-conflit">
          {erreur}
        </p>
      )}
      <div class="actions">
        <button type="button" class="bouton" disabled={enCours} data-testid="conflit-reporter" onClick={() => viderConflits()}>
          Reporter
        </button>
        <button type="button" class="bouton" disabled={enCours} data-testid="conflit-prendre-distant" onClick={() => void choisir('distant')}>
          Prendre la version distante
        </button>
        <button type="button" class="bouton bouton-principal" disabled={enCours} data-testid="conflit-garder-local" onClick={() => void choisir('local')}>
          Garder ma version locale
        </button>
      </div>
    </Dialogue>
  );
}
