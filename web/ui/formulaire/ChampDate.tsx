// Date box "JJ/MM/AAAA": mask and check while typing, check on leaving, part selection, calendar.
import { useCallback, useRef, useState } from 'preact/hooks';
import { Calendrier } from './Calendrier';
import { controlerSaisieDate, controlerSortieDate, masquerDate, partieSousCurseur } from './dates';

interface Props {
  id: string;
  label: string;
  valeur: string;
  obligatoire: boolean;
  /** Error found by the form validation, shown when the box has none of its own. */
  erreurFormulaire?: string;
  onChange: (texte: string) => void;
  /** Ids of elements describing the box (besides its error line). */
  decritPar?: string;
  idErreur: string;
  tooltip?: string;
}

const erreurDe = (r: { valide: boolean; erreur?: string }) => (r.valide ? '' : (r.erreur ?? ''));

export function ChampDate({ id, label, valeur, obligatoire, erreurFormulaire, onChange, decritPar, idErreur, tooltip }: Props) {
  const [erreurPropre, setErreurPropre] = useState('');
  const [ouvert, setOuvert] = useState(false);
  const bouton = useRef<HTMLButtonElement>(null);
  const saisie = useRef<HTMLInputElement>(null);
  const dernierAppui = useRef(0);

  const erreur = erreurPropre || erreurFormulaire || '';

  const selectionnerPartie = (el: HTMLInputElement) => {
    const [debut, fin] = partieSousCurseur(el.selectionStart ?? 0);
    el.setSelectionRange(debut, Math.min(fin, el.value.length));
  };

  const ignorer = useCallback(() => bouton.current, []);
  const choisir = useCallback(
    (texte: string, erreurChoix: string) => {
      onChange(texte);
      setErreurPropre(erreurChoix);
      setOuvert(false);
      saisie.current?.focus();
    },
    [onChange],
  );

  return (
    <div class="ff-date">
      <div class="ff-date-ligne">
        <input
          ref={saisie}
          id={id}
          type="text"
          inputMode="numeric"
          maxLength={10}
          autoComplete="off"
          placeholder="JJ/MM/AAAA"
          title={tooltip}
          value={valeur}
          aria-required={obligatoire}
          aria-invalid={erreur !== ''}
          aria-describedby={[decritPar, idErreur].filter(Boolean).join(' ')}
          onInput={(e) => {
            const el = e.currentTarget;
            const masque = masquerDate(el.value);
            if (el.value !== masque) el.value = masque;
            setErreurPropre(erreurDe(controlerSaisieDate(masque, obligatoire)));
            onChange(masque);
          }}
          onBlur={(e) => setErreurPropre(erreurDe(controlerSortieDate(e.currentTarget.value, obligatoire)))}
          onDblClick={(e) => selectionnerPartie(e.currentTarget)}
          onPointerUp={(e) => {
            if (e.pointerType !== 'touch') return;
            const maintenant = e.timeStamp;
            if (maintenant - dernierAppui.current < 320) {
              const el = e.currentTarget;
              // Let the browser place the caret first.
              setTimeout(() => selectionnerPartie(el), 0);
              dernierAppui.current = 0;
            } else dernierAppui.current = maintenant;
          }}
        />
        <button
          ref={bouton}
          type="button"
          class="ff-date-bouton"
          title="Choisir dans le calendrier (sélection directe année / décennie)"
          aria-label={'Ouvrir le calendrier pour ' + label}
          aria-haspopup="dialog"
          aria-expanded={ouvert}
          onClick={() => setOuvert((o) => !o)}
        >
          <svg viewBox="0 0 24 24" width="18" height="18" aria-hidden="true" focusable="false">
            <rect x="3" y="5" width="18" height="16" rx="2" fill="none" stroke="currentColor" stroke-width="2" />
            <path d="M3 10h18M8 3v4M16 3v4" stroke="currentColor" stroke-width="2" fill="none" />
          </svg>
        </button>
      </div>
      {ouvert && (
        <Calendrier
          label={label}
          valeur={valeur}
          onChoisir={choisir}
          onFermer={(rendreFocus) => {
            setOuvert(false);
            if (rendreFocus) bouton.current?.focus();
          }}
          ignorer={ignorer}
        />
      )}
      <div class="ff-erreur" id={idErreur} aria-live="polite">
        {erreur}
      </div>
    </div>
  );
}
