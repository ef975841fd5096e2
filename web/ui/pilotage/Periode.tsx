// A period chosen as two "JJ/MM/AAAA" dates, the current month by default.
import { useState } from 'preact/hooks';
import { debutMois, jourDeTexte, texteDeJour, type Jour } from '../../pilotage';
import { ChampDate } from '../formulaire';
import '../formulaire/formulaire.css';

export interface Periode {
  du: string;
  au: string;
  /** The two days, or null while a date is not valid or the start is after the end. */
  jours: { du: Jour; au: Jour } | null;
  erreur: string;
}

export function usePeriode(aujourdhui: Jour): [Periode, (du: string, au: string) => void] {
  const [du, setDu] = useState(texteDeJour(debutMois(aujourdhui)));
  const [au, setAu] = useState(texteDeJour(aujourdhui));
  const a = jourDeTexte(du);
  const b = jourDeTexte(au);
  const erreur = a === null || b === null ? 'Indiquez deux dates valides (JJ/MM/AAAA).' : a > b ? 'La date de début doit précéder la date de fin.' : '';
  return [
    { du, au, jours: erreur ? null : { du: a!, au: b! }, erreur },
    (x, y) => {
      setDu(x);
      setAu(y);
    },
  ];
}

export function ChoixPeriode({ periode, onChange, prefixe }: { periode: Periode; onChange: (du: string, au: string) => void; prefixe: string }) {
  return (
    <>
      <div>
        <label for={prefixe + '-du'}>Du</label>
        <ChampDate id={prefixe + '-du'} label="Début de période" valeur={periode.du} obligatoire onChange={(t) => onChange(t, periode.au)} idErreur={prefixe + '-du-erreur'} />
      </div>
      <div>
        <label for={prefixe + '-au'}>Au</label>
        <ChampDate id={prefixe + '-au'} label="Fin de période" valeur={periode.au} obligatoire onChange={(t) => onChange(periode.du, t)} idErreur={prefixe + '-au-erreur'} />
      </div>
    </>
  );
}
