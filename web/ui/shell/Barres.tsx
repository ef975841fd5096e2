// The side bar (home, the five modules, then the tool screens that exist and may be opened) and
// the phone's bottom bar (three modules and "Plus").
import { MODULES } from '../../modules';
import { Icone } from '../../commun/Icone';
import { PointRappel } from './PointRappel';
import type { CleEcran } from './registre';

export interface PropsBarreLaterale {
  /** Wide window: full names; otherwise short ones. */
  large: boolean;
  ecran: CleEcran;
  moduleId: string;
  collaborateur: boolean;
  /** Whether a screen exists and may be opened. */
  ouvert(ecran: CleEcran): boolean;
  onOuvrirModule(moduleId: string): void;
  onOuvrirEcran(ecran: CleEcran, reinitialiser?: boolean): void;
}

export function BarreLaterale(p: PropsBarreLaterale) {
  const { ecran, collaborateur, ouvert, onOuvrirEcran } = p;
  return (
    <nav class={'barre-laterale' + (p.large ? ' large' : ' etroite')} aria-label="Navigation principale" data-testid="barre-laterale">
      <EntreeLaterale icone="accueil" libelle="Accueil" actif={ecran === 'accueil'} onClick={() => onOuvrirEcran('accueil', true)} />
      {MODULES.map((m) => (
        <EntreeLaterale
          key={m.id}
          icone={m.icone}
          libelle={p.large ? m.nom : (m.nomCourt ?? m.nom)}
          actif={ecran === 'module' && p.moduleId === m.id}
          testid={'nav-' + m.id}
          onClick={() => p.onOuvrirModule(m.id)}
        />
      ))}
      {!collaborateur && ouvert('equipe') && <EntreeLaterale icone="equipe" libelle="Équipe" actif={ecran === 'equipe'} testid="nav-equipe" onClick={() => onOuvrirEcran('equipe')} />}
      {!collaborateur && ouvert('journal') && (
        <EntreeLaterale icone="journal" libelle="Audit" actif={ecran === 'journal'} testid="nav-journal" onClick={() => onOuvrirEcran('journal')} />
      )}
      {ouvert('formation') && <EntreeLaterale icone="formation" libelle="Formation" actif={ecran === 'formation'} testid="nav-formation" onClick={() => onOuvrirEcran('formation')} />}
      {ouvert('aide') && <EntreeLaterale icone="aide" libelle="Aide" actif={ecran === 'aide'} onClick={() => onOuvrirEcran('aide')} />}
      {!collaborateur && ouvert('mises_a_jour') && (
        <EntreeLaterale
          icone="rafraichir"
          libelle={p.large ? 'Mises à jour' : 'MAJ'}
          actif={ecran === 'mises_a_jour'}
          testid="nav-mises-a-jour"
          point
          onClick={() => onOuvrirEcran('mises_a_jour')}
        />
      )}
      {ouvert('apropos') && <EntreeLaterale icone="info" libelle="À propos" actif={ecran === 'apropos'} onClick={() => onOuvrirEcran('apropos')} />}
    </nav>
  );
}

function EntreeLaterale(p: { icone: string; libelle: string; actif: boolean; testid?: string; point?: boolean; onClick: () => void }) {
  return (
    <button type="button" class={'entree-laterale' + (p.actif ? ' actif' : '')} aria-current={p.actif ? 'page' : undefined} data-testid={p.testid} onClick={p.onClick}>
      <Icone nom={p.icone} taille={22} />
      <span>
        {p.libelle}
        {p.point && <PointRappel />}
      </span>
    </button>
  );
}

export interface PropsBarreInferieure {
  ecran: CleEcran;
  moduleId: string;
  plusOuvert: boolean;
  onOuvrirModule(moduleId: string): void;
  onPlus(): void;
}

export function BarreInferieure(p: PropsBarreInferieure) {
  const courant = (id: string) => p.ecran === 'module' && p.moduleId === id;
  return (
    <nav class="barre-inferieure" aria-label="Modules" data-testid="barre-inferieure">
      {MODULES.slice(0, 3).map((m) => (
        <button key={m.id} type="button" class={'onglet' + (courant(m.id) ? ' actif' : '')} aria-current={courant(m.id) ? 'page' : undefined} onClick={() => p.onOuvrirModule(m.id)}>
          <Icone nom={m.icone} />
          <span>{m.nomCourt ?? m.nom}</span>
        </button>
      ))}
      <button type="button" class="onglet" data-testid="bouton-plus" aria-expanded={p.plusOuvert} onClick={p.onPlus}>
        <Icone nom="bouton-plus" />
        <span>Plus</span>
      </button>
    </nav>
  );
}
