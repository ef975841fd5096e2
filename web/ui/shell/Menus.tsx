// The "Modules" menu (narrow windows) and the phone's "Plus" menu: navigation, modules, the tool
// and administration screens that exist and may be opened, theme and session.
import { MODULES } from '../../modules';
import { Panneau } from './Dialogue';
import { Icone } from '../../commun/Icone';
import { PointRappel } from './PointRappel';
import type { CleEcran } from './registre';
import { demanderRetour } from './retour';
import type { Theme } from './theme';

type VarianteMenu = 'modules' | 'plus';

export interface PropsMenuCoquille {
  menu: VarianteMenu;
  collaborateur: boolean;
  theme: Theme;
  /** Whether a screen exists and may be opened. */
  ouvert(ecran: CleEcran): boolean;
  onOuvrirModule(moduleId: string): void;
  onOuvrirEcran(ecran: CleEcran, reinitialiser?: boolean): void;
  onBasculerTheme(): void;
  onVerrouiller(): void;
  onFermer(): void;
}

interface EntreeOutil {
  cle: CleEcran;
  libelle: string;
  icone: string;
}

/** Tools and administration entries, with the conditions of each. */
function outils(variante: VarianteMenu, collaborateur: boolean, ouvert: (ecran: CleEcran) => boolean): EntreeOutil[] {
  const l: EntreeOutil[] = [];
  if (variante === 'plus') l.push({ cle: 'accueil', libelle: 'Tableau de bord', icone: 'dashboard' });
  if (!collaborateur && ouvert('parametres')) l.push({ cle: 'parametres', libelle: 'Paramètres', icone: 'parametres' });
  if (!collaborateur && ouvert('mises_a_jour')) l.push({ cle: 'mises_a_jour', libelle: 'Mises à jour & Nouveautés', icone: 'rafraichir' });
  if (ouvert('equipe')) l.push({ cle: 'equipe', libelle: 'Équipe & Wi-Fi', icone: 'equipe' });
  if (ouvert('journal')) l.push({ cle: 'journal', libelle: variante === 'plus' ? 'Audit SHA-256' : 'Journal SHA-256', icone: 'journal' });
  if (ouvert('formation')) l.push({ cle: 'formation', libelle: 'Formation', icone: 'formation' });
  if (ouvert('aide')) l.push({ cle: 'aide', libelle: variante === 'plus' ? 'Aide' : 'Aide interactive', icone: 'aide' });
  if (ouvert('apropos')) l.push({ cle: 'apropos', libelle: 'À propos', icone: 'info' });
  return l;
}

export function MenuCoquille(p: PropsMenuCoquille) {
  const { menu, collaborateur } = p;
  const titre = menu === 'modules' ? 'Modules' : 'Plus';

  const sectionOutils = (
    <section class="section-menu">
      <h3>Compte, Outils & Administration</h3>
      {outils(menu, collaborateur, p.ouvert).map((o) => (
        <button key={o.cle} type="button" class="entree-menu" onClick={() => p.onOuvrirEcran(o.cle, o.cle === 'accueil')}>
          <Icone nom={o.icone} />
          {o.libelle}
          {o.cle === 'mises_a_jour' && <PointRappel />}
        </button>
      ))}
    </section>
  );

  const sectionSession = (
    <section class="section-menu">
      <h3>{menu === 'modules' ? 'Session & Affichage' : 'Affichage & Session'}</h3>
      <button
        type="button"
        class="entree-menu"
        onClick={() => {
          p.onBasculerTheme();
          p.onFermer();
        }}
      >
        <Icone nom={p.theme === 'sombre' ? 'mode-clair' : 'mode-sombre'} />
        {p.theme === 'sombre' ? 'Mode clair' : 'Mode sombre'}
      </button>
      <button type="button" class="entree-menu" onClick={p.onVerrouiller}>
        <Icone nom={collaborateur ? 'deconnexion' : 'cadenas'} />
        {collaborateur ? 'Déconnexion Wi-Fi' : 'Verrouiller la session'}
      </button>
    </section>
  );

  return (
    <Panneau titre={titre} testid={'panneau-' + titre.toLowerCase()} icones onRetour={() => demanderRetour()} onFermer={p.onFermer}>
      {menu === 'modules' ? (
        <>
          <section class="section-menu">
            <h3>Navigation</h3>
            <button type="button" class="entree-menu" onClick={() => p.onOuvrirEcran('accueil', true)}>
              <Icone nom="dashboard" /> Tableau de bord
            </button>
          </section>
          <section class="section-menu">
            <h3>Modules métier</h3>
            {MODULES.map((m) => (
              <button key={m.id} type="button" class="entree-menu" onClick={() => p.onOuvrirModule(m.id)}>
                <Icone nom={m.icone} /> {m.nom}
              </button>
            ))}
          </section>
        </>
      ) : (
        <section class="section-menu">
          <h3>Autres modules</h3>
          {MODULES.slice(3, 5).map((m) => (
            <button key={m.id} type="button" class="entree-menu" onClick={() => p.onOuvrirModule(m.id)}>
              <Icone nom={m.icone} /> {m.nom}
            </button>
          ))}
        </section>
      )}
      {sectionOutils}
      {sectionSession}
    </Panneau>
  );
}
