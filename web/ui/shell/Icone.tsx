// Interface icon from the embedded icon set (icones/<nom>.svg), decorative.
export function Icone({ nom, taille = 20, classe = '' }: { nom: string; taille?: number; classe?: string }) {
  return <img src={'./icones/' + nom + '.svg'} alt="" aria-hidden="true" class={('icone ' + classe).trim()} width={taille} height={taille} />;
}
