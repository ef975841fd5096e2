// Calendar popover of a date box: month and year lists, ±10 years, Monday-first weeks.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { dateDuJour, dateIsoVersAffichage } from '../../commun/format';
import { formaterJour, joursDansMois, validerDate } from './dates';

export const MOIS = [
  'Janvier', 'Février', 'Mars', 'Avril', 'Mai', 'Juin',
  'Juillet', 'Août', 'Septembre', 'Octobre', 'Novembre', 'Décembre',
];
export const JOURS_SEMAINE = ['Lu', 'Ma', 'Me', 'Je', 'Ve', 'Sa', 'Di'];
export const ANNEE_MIN = 1920;
export const ANNEE_MAX = 2050;

const borner = (a: number) => Math.min(ANNEE_MAX, Math.max(ANNEE_MIN, a));

/** Month shown on opening: the field's date when valid, else the current month. */
export function moisInitial(valeur: string, aujourdhui = new Date()): { annee: number; mois: number; jour: number | null } {
  const r = validerDate(valeur);
  if (r.valide) {
    const [a, m, j] = r.iso.split('-').map(Number);
    return { annee: borner(a), mois: m, jour: j };
  }
  return { annee: borner(aujourdhui.getFullYear()), mois: aujourdhui.getMonth() + 1, jour: null };
}

/** Blank cells before the first day of the month (weeks start on Monday). */
export function decalagePremierJour(annee: number, mois: number): number {
  return (new Date(annee, mois - 1, 1).getDay() + 6) % 7;
}

interface Props {
  label: string;
  valeur: string;
  /** The chosen date as "JJ/MM/AAAA", with its check: `erreur` is '' for a valid date. */
  onChoisir: (texte: string, erreur: string) => void;
  /** Closes the popover; `rendreFocus` after Escape or "Fermer" (focus back to the opener). */
  onFermer: (rendreFocus: boolean) => void;
  /** Elements whose pointer presses do not count as outside (the opening button). */
  ignorer?: () => HTMLElement | null;
}

const NOMS_MOIS_MINUSCULES = MOIS.map((m) => m.toLowerCase());

export function Calendrier({ label, valeur, onChoisir, onFermer, ignorer }: Props) {
  const initial = moisInitial(valeur);
  const [vue, setVue] = useState({ annee: initial.annee, mois: initial.mois });
  const racine = useRef<HTMLDivElement>(null);
  const systeme = useRef<HTMLInputElement>(null);
  const [jourFocus, setJourFocus] = useState<number | null>(initial.jour ?? 1);
  // Focus goes to the day button on opening and after a keyboard move, not after list changes.
  const focusDemande = useRef(true);

  const choisi = validerDate(valeur);
  const jourChoisi =
    choisi.valide && Number(choisi.iso.slice(0, 4)) === vue.annee && Number(choisi.iso.slice(5, 7)) === vue.mois
      ? Number(choisi.iso.slice(8, 10))
      : null;

  // Outside presses and the shell's back request close the popover.
  useEffect(() => {
    const dehors = (e: PointerEvent) => {
      const cible = e.target as Node | null;
      if (!cible || racine.current?.contains(cible) || ignorer?.()?.contains(cible)) return;
      onFermer(false);
    };
    const retour = (e: Event) => {
      e.preventDefault();
      onFermer(false);
    };
    document.addEventListener('pointerdown', dehors, true);
    window.addEventListener('talmek-back-cal', retour);
    return () => {
      document.removeEventListener('pointerdown', dehors, true);
      window.removeEventListener('talmek-back-cal', retour);
    };
  }, [onFermer, ignorer]);

  // Focus follows the keyboard day, before the next key arrives.
  useLayoutEffect(() => {
    if (jourFocus === null || !focusDemande.current) return;
    focusDemande.current = false;
    racine.current?.querySelector<HTMLButtonElement>(`[data-jour="${jourFocus}"]`)?.focus();
  }, [jourFocus, vue.annee, vue.mois]);

  const nbJours = joursDansMois(vue.annee, vue.mois);
  const decalage = decalagePremierJour(vue.annee, vue.mois);

  const choisir = (jour: number) => {
    const texte = formaterJour(vue.annee, vue.mois, jour);
    const r = validerDate(texte);
    onChoisir(texte, r.valide ? '' : r.erreur);
  };

  const deplacer = (jour: number, delta: number) => {
    const d = new Date(vue.annee, vue.mois - 1, jour + delta);
    if (d.getFullYear() < ANNEE_MIN || d.getFullYear() > ANNEE_MAX) return;
    focusDemande.current = true;
    setVue({ annee: d.getFullYear(), mois: d.getMonth() + 1 });
    setJourFocus(d.getDate());
  };

  const touche = (e: KeyboardEvent) => {
    if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      onFermer(true);
      return;
    }
    const jour = Number((e.target as HTMLElement).dataset?.jour);
    if (!jour) return;
    const deltas: Record<string, number> = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -7, ArrowDown: 7 };
    const delta = deltas[e.key];
    if (delta !== undefined) {
      e.preventDefault();
      deplacer(jour, delta);
    }
  };

  const jourTabulable = Math.min(jourFocus ?? jourChoisi ?? 1, nbJours);
  const cellules = [];
  for (let i = 0; i < decalage; i++) cellules.push(<span key={'v' + i} class="ff-cal-vide" aria-hidden="true" />);
  for (let j = 1; j <= nbJours; j++) {
    const actif = j === jourChoisi;
    cellules.push(
      <button
        key={j}
        type="button"
        class={'ff-cal-jour' + (actif ? ' ff-cal-choisi' : '')}
        data-jour={j}
        tabIndex={j === jourTabulable ? 0 : -1}
        aria-label={`${j} ${NOMS_MOIS_MINUSCULES[vue.mois - 1]} ${vue.annee}`}
        aria-pressed={actif}
        onClick={() => choisir(j)}
      >
        {j}
      </button>,
    );
  }

  const annees = [];
  for (let a = ANNEE_MIN; a <= ANNEE_MAX; a++) annees.push(<option key={a} value={String(a)}>{a}</option>);

  return (
    <div
      ref={racine}
      class="ff-calendrier"
      role="dialog"
      aria-label={'Calendrier ' + label}
      data-talmek-calendrier=""
      data-testid="calendrier"
      onKeyDown={touche}
      onFocusOut={(e) => {
        // Tabbing out of the popover closes it, as a press outside does.
        const suivant = e.relatedTarget as Node | null;
        if (suivant && !racine.current?.contains(suivant) && !ignorer?.()?.contains(suivant)) onFermer(false);
      }}
    >
      <div class="ff-cal-haut">
        <button
          type="button"
          title="Reculer de 10 ans"
          aria-label="-10a (reculer de 10 ans)"
          onClick={() => setVue((v) => ({ ...v, annee: Math.max(ANNEE_MIN, v.annee - 10) }))}
        >
          -10a
        </button>
        <select
          aria-label="Mois"
          value={String(vue.mois)}
          onChange={(e) => setVue((v) => ({ ...v, mois: Number(e.currentTarget.value) }))}
        >
          {MOIS.map((m, i) => (
            <option key={m} value={String(i + 1)}>{m}</option>
          ))}
        </select>
        <select
          aria-label="Année"
          value={String(vue.annee)}
          onChange={(e) => setVue((v) => ({ ...v, annee: Number(e.currentTarget.value) }))}
        >
          {annees}
        </select>
        <button
          type="button"
          title="Avancer de 10 ans"
          aria-label="+10a (avancer de 10 ans)"
          onClick={() => setVue((v) => ({ ...v, annee: Math.min(ANNEE_MAX, v.annee + 10) }))}
        >
          +10a
        </button>
      </div>
      <div class="ff-cal-grille" role="group" aria-label={`${MOIS[vue.mois - 1]} ${vue.annee}`}>
        {JOURS_SEMAINE.map((j) => (
          <span key={j} class="ff-cal-entete" aria-hidden="true">{j}</span>
        ))}
        {cellules}
      </div>
      <div class="ff-cal-bas">
        <button type="button" onClick={() => onChoisir(dateDuJour(), '')}>
          Aujourd'hui
        </button>
        <button
          type="button"
          title="Sélecteur système"
          onClick={() => {
            const champ = systeme.current;
            if (!champ) return;
            try {
              champ.showPicker();
            } catch {
              champ.click();
            }
          }}
        >
          Système
        </button>
        <button type="button" onClick={() => onFermer(true)}>
          Fermer
        </button>
      </div>
      <input
        ref={systeme}
        type="date"
        class="ff-date-systeme"
        tabIndex={-1}
        aria-hidden="true"
        min="1900-01-01"
        max="2100-12-31"
        onChange={(e) => {
          const iso = e.currentTarget.value;
          if (!iso) return;
          const texte = dateIsoVersAffichage(iso);
          const r = validerDate(texte);
          onChoisir(texte, r.valide ? '' : r.erreur);
        }}
      />
    </div>
  );
}
