// Record form benchmark: first render of the 27-field contract form, and one keystroke in the
// reference payment up to the updated computed values in the page (layout included).
import { render } from 'preact';
import { useState } from 'preact/hooks';
import { moduleParId } from '../../web/modules';
import { valeursInitiales } from '../../web/modules/fiche';
import type { Fiche, Valeur } from '../../web/modules/modele';
import { FormulaireFiche } from '../../web/ui/formulaire/FormulaireFiche';
import type { ErreursChamps } from '../../web/ui/formulaire/validation';

const contrat = moduleParId('module2')!;
const zone = document.getElementById('zone')!;
// Every field shown: a percentage mode and an acquisition contract.
const valeursDepart = (): Fiche => ({
  ...valeursInitiales(contrat),
  type_contrat: 'Acquisition progressive Moto (Compte B)',
  mode_calcul: 'Pourcentage sur recette brute récapitulative',
});

function Hote() {
  const [valeurs, setValeurs] = useState<Fiche>(valeursDepart);
  const [erreurs, setErreurs] = useState<ErreursChamps>({});
  return (
    <FormulaireFiche
      config={contrat}
      valeurs={valeurs}
      erreurs={erreurs}
      devise="FCFA"
      enEdition={false}
      onChange={(cle: string, v: Valeur) => setValeurs((old) => ({ ...old, [cle]: v }))}
      onSoumettre={() => {}}
      onErreurs={setErreurs}
      onAnnuler={() => {}}
      references={{ flotte_conducteurs: [{ immatriculation: 'BZ-7730-CG' }] }}
      creationRapide={{ peutEcrire: true, ecrire: async () => ({ ok: true }) }}
    />
  );
}

const mediane = (t: number[]) => {
  const s = [...t].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const p95 = (t: number[]) => [...t].sort((a, b) => a - b)[Math.min(t.length - 1, Math.floor(t.length * 0.95))];
const miseEnPage = () => document.body.getBoundingClientRect().height;

let dernierScriptMs = 0;
function rendre(): number {
  const t0 = performance.now();
  render(<Hote />, zone);
  dernierScriptMs = performance.now() - t0;
  miseEnPage();
  return performance.now() - t0;
}

async function rendus(n: number) {
  const durees: number[] = [];
  let premier = -1;
  let premierScript = 0;
  // The first render of the series (on a fresh page: code not yet optimised) is reported apart; then 5 warm-ups.
  for (let i = -6; i < n; i++) {
    const d = rendre();
    if (premier < 0) {
      premier = d;
      premierScript = dernierScriptMs;
    }
    if (i >= 0) durees.push(d);
    const champs = zone.querySelectorAll('.ff-champ').length;
    if (champs !== 27) throw new Error(`${champs} champs affichés au lieu de 27`);
    render(null, zone);
    await new Promise((ok) => setTimeout(ok, 5));
  }
  return { n, premierMs: premier, premierScriptMs: premierScript, medianeMs: mediane(durees), p95Ms: p95(durees), maxMs: Math.max(...durees) };
}

async function frappes(n: number) {
  render(<Hote />, zone);
  const boite = zone.querySelector<HTMLInputElement>('[data-testid="champ-montant_versement_ref"] input')!;
  const total = zone.querySelector<HTMLInputElement>('[data-testid="champ-total_plan_acquisition"] input')!;
  boite.focus();
  const durees: number[] = [];
  for (let i = -20; i < n; i++) {
    const versement = 40_100 + i;
    const attendu = (24 * versement).toLocaleString('fr-FR').replace(/\s/g, ' ') + ' FCFA';
    const t0 = performance.now();
    boite.value = String(versement);
    boite.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertText', data: String(versement).slice(-1) }));
    // The re-render is scheduled as a microtask: wait until the computed box shows the new total.
    for (let k = 0; k < 100 && total.value !== attendu; k++) await Promise.resolve();
    miseEnPage();
    const d = performance.now() - t0;
    if (total.value !== attendu) throw new Error(`total ${total.value} au lieu de ${attendu}`);
    if (i >= 0) durees.push(d);
    await new Promise((ok) => setTimeout(ok, 2));
  }
  render(null, zone);
  return { n, medianeMs: mediane(durees), p95Ms: p95(durees), maxMs: Math.max(...durees) };
}

declare global {
  interface Window {
    banc: { rendus: typeof rendus; frappes: typeof frappes };
  }
}
window.banc = { rendus, frappes };
