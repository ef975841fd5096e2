// One field block of a form: label line, control by field type, hint line and error line.
import type { ComponentChildren } from 'preact';
import { useRef, useState } from 'preact/hooks';
import { formaterValeurChamp } from '../../commun/format';
import type { Champ, Valeur } from '../../modules/modele';
import type { PlacementChamp } from './agencement';
import { ChampDate } from './ChampDate';
import type { InfoLibelle } from '../../commun/libelles';
import { afficherNombre, lireSaisieNumerique, nettoyerSaisieNumerique, positionSimple, type TypeNumerique } from './numerique';

export const estNumerique = (t: Champ['type']): t is TypeNumerique => t === 'entier' || t === 'decimal' || t === 'montant';
const estCleTelephone = (cle: string) => /telephone|tel|whatsapp/i.test(cle);

const texteDe = (v: Valeur): string => (v === null || v === undefined ? '' : String(v));

/** Numeric box: plain value while focused, grouped display otherwise. */
function SaisieNumerique(props: {
  id: string;
  type: TypeNumerique;
  valeur: Valeur;
  placeholder: string;
  title: string;
  attributs: Record<string, unknown>;
  classe: string;
  onChange: (v: number | '') => void;
}) {
  const { id, type, valeur, placeholder, title, attributs, classe, onChange } = props;
  // Text being typed while the box has the focus (cleaned by the typing rules).
  const [brut, setBrut] = useState<string | null>(null);
  const clicEnCours = useRef(false);
  const bascule = useRef(false);
  /**
   * Shows the plain value in place of the grouped one, keeping the selection on the same digits
   * (after Tab the browser has selected the whole text: the plain text is then selected whole).
   */
  const passerEnSaisie = (el: HTMLInputElement) => {
    const affiche = el.value;
    const simple = texteDe(valeur);
    const { selectionStart: debut, selectionEnd: fin, selectionDirection: sens } = el;
    el.value = simple;
    if (debut !== null && fin !== null) {
      el.setSelectionRange(positionSimple(affiche, simple, debut), positionSimple(affiche, simple, fin), sens ?? undefined);
    }
    setBrut(simple);
  };
  const affiche =
    brut === null
      ? afficherNombre(valeur, type)
      : lireSaisieNumerique(brut, type) === (valeur === '' || valeur == null ? '' : valeur)
        ? brut
        : texteDe(valeur);
  return (
    <input
      id={id}
      class={classe}
      type="text"
      inputMode={type === 'decimal' ? 'decimal' : 'numeric'}
      autoComplete="off"
      placeholder={placeholder}
      title={title}
      value={affiche}
      {...attributs}
      onMouseDown={(e) => {
        const el = e.currentTarget;
        if (document.activeElement === el) return;
        // A click places its caret after the focus: the switch waits for the button's release.
        clicEnCours.current = true;
        window.addEventListener('mouseup', () => {
          clicEnCours.current = false;
          if (bascule.current && document.activeElement === el) passerEnSaisie(el);
          bascule.current = false;
        }, { once: true, capture: true });
      }}
      onFocus={(e) => {
        if (clicEnCours.current) bascule.current = true;
        else passerEnSaisie(e.currentTarget);
      }}
      onBlur={() => {
        bascule.current = false;
        setBrut(null);
      }}
      onInput={(e) => {
        const el = e.currentTarget;
        bascule.current = false;
        const propre = nettoyerSaisieNumerique(el.value, type);
        if (el.value !== propre) el.value = propre;
        setBrut(propre);
        onChange(lireSaisieNumerique(propre, type));
      }}
    />
  );
}

export interface PropsBloc {
  idForm: string;
  champ: Champ;
  info: InfoLibelle;
  placement?: PlacementChamp;
  valeur: Valeur;
  erreur?: string;
  devise: string;
  onChange: (cle: string, valeur: Valeur) => void;
  /** Quick-creation dialog: drop-downs without the empty choice, references as plain boxes. */
  simplifie?: boolean;
  /** Labels offered for a reference field. */
  suggestions?: string[];
  /** "+" button of a reference field, when quick creation is possible. */
  boutonCreation?: ComponentChildren;
}

export function BlocChamp(p: PropsBloc) {
  const { idForm, champ, info, placement, valeur, erreur, devise, onChange, simplifie } = p;
  const id = `${idForm}-${champ.cle}`;
  const idAide = id + '-aide';
  const idErreur = id + '-erreur';
  const estDate = champ.type === 'date';
  const classes = ['ff-champ'];
  if (placement) classes.push('ff-p-' + placement.profil, 'ff-t-' + (placement.telephone ?? 'full'));
  const style = placement ? { '--ff-pct': placement.pourcentage + '%' } : undefined;
  const attributs = {
    'aria-required': champ.obligatoire ? true : undefined,
    'aria-invalid': erreur ? true : undefined,
    'aria-describedby': `${idAide} ${idErreur}`,
  };
  const tinte = champ.auto ? ' ff-auto' : '';
  const change = (v: Valeur) => onChange(champ.cle, v);

  let controle: ComponentChildren;
  if (estDate) {
    controle = (
      <ChampDate
        id={id}
        label={info.label}
        valeur={texteDe(valeur)}
        obligatoire={!!champ.obligatoire}
        erreurFormulaire={erreur}
        onChange={change}
        idErreur={idErreur}
        tooltip={info.tooltip}
      />
    );
  } else if (champ.type === 'select' || champ.type === 'statut') {
    controle = (
      <select id={id} class={'ff-controle' + tinte} title={info.tooltip} value={texteDe(valeur)} {...attributs}
        onChange={(e) => change(e.currentTarget.value)}>
        {!simplifie && <option value="">Sélectionner...</option>}
        {(champ.options ?? []).map((o) => (
          <option key={o} value={o}>{o}</option>
        ))}
      </select>
    );
  } else if (champ.type === 'textarea' && !simplifie) {
    controle = (
      <textarea id={id} class={'ff-controle ff-textarea' + tinte} rows={3} placeholder={info.placeholder} title={info.tooltip}
        value={texteDe(valeur)} {...attributs} onInput={(e) => change(e.currentTarget.value)} />
    );
  } else if (champ.type === 'calcule') {
    controle = (
      <input id={id} class="ff-controle ff-calcule" type="text" readOnly aria-readonly="true" title={info.tooltip}
        value={formaterValeurChamp(champ, valeur, devise)} aria-describedby={`${idAide} ${idErreur}`} />
    );
  } else if (estNumerique(champ.type)) {
    controle = (
      <SaisieNumerique id={id} type={champ.type} valeur={valeur} placeholder={info.placeholder} title={info.tooltip}
        attributs={attributs} classe={'ff-controle ff-nombre' + tinte} onChange={change} />
    );
  } else {
    const reference = champ.type === 'reference' && !simplifie;
    const idListe = id + '-suggestions';
    const telephone = estCleTelephone(champ.cle);
    controle = (
      <div class={reference ? 'ff-reference' : undefined}>
        <input
          id={id}
          class={'ff-controle' + tinte}
          type={telephone ? 'tel' : 'text'}
          inputMode={telephone ? 'tel' : undefined}
          autoComplete="off"
          placeholder={info.placeholder}
          title={info.tooltip}
          value={texteDe(valeur)}
          list={reference && p.suggestions?.length ? idListe : undefined}
          {...attributs}
          onInput={(e) => change(e.currentTarget.value)}
        />
        {reference && p.suggestions && p.suggestions.length > 0 && (
          <datalist id={idListe}>
            {p.suggestions.map((s) => (
              <option key={s} value={s} />
            ))}
          </datalist>
        )}
        {reference && p.boutonCreation}
      </div>
    );
  }

  return (
    <div class={classes.join(' ')} style={style} data-testid={'champ-' + champ.cle}>
      <div class="ff-ligne-libelle">
        <label for={id} title={info.tooltip}>
          {info.label}
        </label>
        {champ.obligatoire && <span class="ff-requis" aria-hidden="true">{' *'}</span>}
        {!estDate && (
          <span class="ff-marque-aide" title={info.hint} aria-hidden="true">?</span>
        )}
      </div>
      {controle}
      {!estDate && (
        <div class="ff-aide" id={idAide}>
          {info.hint}
        </div>
      )}
      {!estDate && (
        <div class="ff-erreur" id={idErreur} aria-live="polite">
          {erreur}
        </div>
      )}
    </div>
  );
}
