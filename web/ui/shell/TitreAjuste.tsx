// Application title kept on one line on phones: font 16.5 → 11.2 px (step 0.4), then letter
// spacing down to −0.04 em (step 0.005), then font down to 10 px (step 0.3); at most 60 steps.
import { useLayoutEffect, useRef } from 'preact/hooks';

export interface ReglageTitre {
  taille: number;
  espacement: number;
}

/** The successive settings tried, first the largest. */
export function reglagesTitre(): ReglageTitre[] {
  const liste: ReglageTitre[] = [];
  let taille = 16.5;
  let espacement = 0;
  liste.push({ taille, espacement });
  while (liste.length < 61) {
    if (taille - 0.4 >= 11.2 - 1e-9) taille = Math.round((taille - 0.4) * 1000) / 1000;
    else if (espacement - 0.005 >= -0.04 - 1e-9) espacement = Math.round((espacement - 0.005) * 1000) / 1000;
    else if (taille - 0.3 >= 10 - 1e-9) taille = Math.round((taille - 0.3) * 1000) / 1000;
    else break;
    liste.push({ taille, espacement });
  }
  return liste;
}

const REGLAGES = reglagesTitre();

export function TitreAjuste({ texte, actif }: { texte: string; actif: boolean }) {
  const ref = useRef<HTMLSpanElement>(null);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const appliquer = (r: ReglageTitre | null) => {
      el.style.fontSize = r ? r.taille + 'px' : '';
      el.style.letterSpacing = r ? r.espacement + 'em' : '';
    };
    if (!actif) {
      appliquer(null);
      return;
    }
    for (const r of REGLAGES) {
      appliquer(r);
      if (el.scrollWidth <= el.clientWidth) break;
    }
  });
  return (
    <span ref={ref} class="titre-application">
      {texte}
    </span>
  );
}
