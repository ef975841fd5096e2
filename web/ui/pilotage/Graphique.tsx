// Takings of the last twelve weeks as stacked bars (Compte A below, Compte B above), drawn in SVG
// with the theme's colours; a hidden table gives the same figures to screen readers.
import { formaterMontant } from '../../commun/format';
import { numeroSemaine, texteDeJour, type SemaineEncaissements } from '../../pilotage';

const L = 360;
const H = 170;
const MARGE_G = 4;
const MARGE_B = 20;
const MARGE_H = 14;

/** A rounded-up scale maximum: 1, 2 or 5 times a power of ten. */
export function maximumEchelle(v: number): number {
  if (v <= 0) return 1;
  const p = 10 ** Math.floor(Math.log10(v));
  for (const m of [1, 2, 5, 10]) if (v <= m * p) return m * p;
  return 10 * p;
}

/** "1,2 M", "450 k", "800": short amounts for the scale. */
export function montantCourt(v: number): string {
  if (v >= 1_000_000) return (Math.round(v / 100_000) / 10).toString().replace('.', ',') + ' M';
  if (v >= 1_000) return Math.round(v / 1_000) + ' k';
  return String(Math.round(v));
}

export function GraphiqueSemaines({ semaines, devise }: { semaines: readonly SemaineEncaissements[]; devise: string }) {
  const max = maximumEchelle(Math.max(0, ...semaines.map((s) => s.a + s.b)));
  const zone = H - MARGE_B - MARGE_H;
  const pas = (L - MARGE_G) / Math.max(1, semaines.length);
  const largeur = Math.max(4, pas * 0.62);
  const y = (v: number) => MARGE_H + zone - (v / max) * zone;
  const total = semaines.reduce((s, x) => s + x.a + x.b, 0);
  return (
    <figure class="graphique" data-testid="graphique-semaines">
      <svg viewBox={`0 0 ${L} ${H}`} role="img" aria-labelledby="graphique-titre" preserveAspectRatio="xMidYMid meet">
        <title id="graphique-titre">{`Encaissements des ${semaines.length} dernières semaines : ${formaterMontant(total, devise)} au total`}</title>
        <line class="graphique-axe" x1={MARGE_G} x2={L} y1={y(0)} y2={y(0)} />
        <line class="graphique-grille" x1={MARGE_G} x2={L} y1={y(max)} y2={y(max)} />
        <text class="graphique-echelle" x={L} y={y(max) - 3} text-anchor="end">
          {montantCourt(max)}
        </text>
        {semaines.map((s, i) => {
          const x = MARGE_G + i * pas + (pas - largeur) / 2;
          const hA = y(0) - y(s.a);
          const hB = y(0) - y(s.b);
          return (
            <g key={s.debut}>
              {s.a > 0 && <rect class="graphique-a" x={x} y={y(s.a)} width={largeur} height={Math.max(1, hA)} rx="2" />}
              {s.b > 0 && <rect class="graphique-b" x={x} y={y(s.a + s.b)} width={largeur} height={Math.max(1, hB)} rx="2" />}
              <text class="graphique-libelle" x={x + largeur / 2} y={H - 6} text-anchor="middle">
                {'S' + numeroSemaine(s.debut)}
              </text>
            </g>
          );
        })}
      </svg>
      <figcaption class="graphique-legende">
        <span class="pastille pastille-a" aria-hidden="true" /> Compte A <span class="pastille pastille-b" aria-hidden="true" /> Compte B
      </figcaption>
      <table class="visuellement-cache">
        <caption>Encaissements par semaine</caption>
        <thead>
          <tr>
            <th scope="col">Semaine du</th>
            <th scope="col">Compte A</th>
            <th scope="col">Compte B</th>
          </tr>
        </thead>
        <tbody>
          {semaines.map((s) => (
            <tr key={s.debut}>
              <td>{texteDeJour(s.debut)}</td>
              <td>{formaterMontant(s.a, devise)}</td>
              <td>{formaterMontant(s.b, devise)}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </figure>
  );
}
