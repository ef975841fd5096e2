// Working layout: header, navigation bars and menus, the current screen, back handling and the
// unsaved-changes guard.
import { useCallback, useEffect, useMemo, useRef, useState } from 'preact/hooks';
import type { ComponentChildren } from 'preact';
import { IDENTITE_APPLICATION } from '../../modules/identite';
import { MODULES } from '../../modules';
import type { Compte } from '../../accounts/compte';
import type { Permissions } from '../../accounts/roles';
import { RAISON_MANUELLE } from '../../accounts/session';
import { Coquille as ContexteCoquilleCtx, type ContexteCoquille, type EcransDisponibles, type IdentiteAffichee, type VueModule } from './contexte';
import { depiler, historiqueApres, place, type EntreeHistorique } from './historique';
import { REGISTRE_ECRANS, type CleEcran } from './registre';
import { demanderRetour, EVT_RETOUR, traiterRetour } from './retour';
import type { Theme } from './theme';
import { useProfil } from './profil';
import { Icone } from './Icone';
import { TitreAjuste } from './TitreAjuste';
import { Accueil } from './Accueil';
import type { ExtensionsAccueil, TachePeriodique } from './extensions';
import { useTachesPeriodiques } from './taches';

export interface PropsCoquille {
  compte: Compte | null;
  permissions: Permissions;
  collaborateur?: boolean;
  identite: IdentiteAffichee;
  comptages: Record<string, number>;
  rafraichirComptages(): Promise<void>;
  onVerrouiller(raison: string): void;
  theme: Theme;
  basculerTheme(): void;
  /** The screens besides the dashboard (ui/ecrans.ts). */
  ecrans: EcransDisponibles;
  /** Dashboard tools and cards plugged in by other parts. */
  accueil?: ExtensionsAccueil;
  /** Tasks run at their interval while the working layout is shown. */
  taches?: readonly TachePeriodique[];
}

const AUCUNE_TACHE: readonly TachePeriodique[] = [];

type Menu = 'modules' | 'plus' | null;
interface Navigation {
  cible: EntreeHistorique;
  reinitialiser: boolean;
}

const SOUS_PERMISSION: Partial<Record<CleEcran, keyof Permissions>> = {
  equipe: 'peutGererEquipe',
  journal: 'peutVoirAudit',
  parametres: 'peutGererParametres',
};

/** Whether a screen may be opened: it must exist and the account must be allowed to see it. */
export function ecranPermis(ecran: CleEcran, permissions: Permissions, collaborateur: boolean, ecrans: EcransDisponibles): boolean {
  if (ecran !== 'accueil' && !ecrans[ecran]) return false;
  const drapeau = SOUS_PERMISSION[ecran];
  if (drapeau && (collaborateur || !permissions[drapeau])) return false;
  return true;
}

export function CoquilleApplication(props: PropsCoquille) {
  const { compte, permissions, identite, comptages, ecrans } = props;
  const collaborateur = props.collaborateur ?? false;
  const profil = useProfil();
  const premierModule = MODULES[0]?.id ?? '';

  const [ecran, setEcran] = useState<CleEcran>('accueil');
  const [moduleId, setModuleId] = useState(premierModule);
  const [historique, setHistorique] = useState<EntreeHistorique[]>([]);
  const [menu, setMenu] = useState<Menu>(null);
  const [barreRepliee, setBarreRepliee] = useState(false);
  const [garde, setGarde] = useState<Navigation | null>(null);
  const [sale, setSale] = useState(false);
  const [vueModule, setVueModule] = useState<VueModule>('liste');
  const [modeFormation, setModeFormation] = useState(false);

  // Current values for the window event handlers.
  const etat = useRef({ ecran, moduleId, historique, menu, garde, sale });
  etat.current = { ecran, moduleId, historique, menu, garde, sale };

  const rafraichir = props.rafraichirComptages;

  const aller = useCallback(
    (cible: EntreeHistorique, reinitialiser: boolean) => {
      const e = etat.current;
      setHistorique(historiqueApres(e.historique, place(e.ecran, e.moduleId), cible, reinitialiser));
      setSale(false);
      setVueModule('liste');
      if (cible.ecran === 'module' && cible.moduleId) setModuleId(cible.moduleId);
      setEcran(cible.ecran);
      setMenu(null);
      try {
        window.scrollTo(0, 0);
      } catch {
        /* no scrolling here */
      }
      if (cible.ecran === 'accueil') void rafraichir();
    },
    [rafraichir],
  );

  const naviguer = useCallback(
    (cible: EntreeHistorique, reinitialiser: boolean) => {
      if (!ecranPermis(cible.ecran, permissions, collaborateur, ecrans)) return;
      const e = etat.current;
      if (e.ecran === 'module' && e.sale) {
        setMenu(null);
        setGarde({ cible, reinitialiser });
        return;
      }
      aller(cible, reinitialiser);
    },
    [permissions, collaborateur, ecrans, aller],
  );

  const ouvrirModule = useCallback(
    (id: string) => {
      if (!MODULES.some((m) => m.id === id)) return;
      naviguer({ ecran: 'module', moduleId: id }, false);
    },
    [naviguer],
  );
  const ouvrirEcran = useCallback(
    (cle: CleEcran, reinitialiser = false) => {
      naviguer(cle === 'module' ? { ecran: cle, moduleId: etat.current.moduleId } : { ecran: cle }, reinitialiser);
    },
    [naviguer],
  );

  // Back handler, for the shell's "Retour" buttons and the browser's back navigation.
  useEffect(() => {
    const surRetour = () => {
      const e = etat.current;
      traiterRetour(
        {
          visionneuseCoquilleOuverte: false,
          calendrierOuvert: document.querySelector('[data-talmek-calendrier]') !== null,
          gardeOuverte: e.garde !== null,
          sauvegardeOuverte: false,
          conflitsEnAttente: false,
          menuOuvert: e.menu !== null,
        },
        {
          fermerVisionneuseCoquille: () => {},
          fermerGarde: () => setGarde(null),
          fermerSauvegarde: () => {},
          viderConflits: () => {},
          fermerMenus: () => setMenu(null),
          depilerHistorique: () => {
            const r = depiler(e.historique, e.ecran);
            if (!r.cible) return false;
            // A popped place is taken as it is: it is not pushed back.
            setHistorique(r.pile);
            setSale(false);
            setVueModule('liste');
            if (r.cible.ecran === 'module' && r.cible.moduleId) setModuleId(r.cible.moduleId);
            setEcran(r.cible.ecran);
            if (r.cible.ecran === 'accueil') void rafraichir();
            return true;
          },
        },
      );
    };
    window.addEventListener(EVT_RETOUR, surRetour);
    return () => window.removeEventListener(EVT_RETOUR, surRetour);
  }, [rafraichir]);

  const verrouiller = () => {
    setMenu(null);
    props.onVerrouiller(RAISON_MANUELLE);
  };

  const ctx: ContexteCoquille = useMemo(
    () => ({
      identite,
      compte,
      permissions,
      collaborateur,
      comptages,
      moduleId,
      modeFormation,
      ecranDisponible: (cle: CleEcran) => ecranPermis(cle, permissions, collaborateur, ecrans),
      ouvrirModule,
      ouvrirEcran,
      rafraichirComptages: rafraichir,
      onDirtyChange: setSale,
      onVueChange: setVueModule,
      onEntrainerFormulaire: (id: string) => {
        setModuleId(id);
        setModeFormation(true);
      },
      onDonneesModifiees: () => void rafraichir(),
      setModeFormation,
    }),
    [identite, compte, permissions, collaborateur, comptages, moduleId, modeFormation, ouvrirModule, ouvrirEcran, rafraichir, ecrans],
  );
  useTachesPeriodiques(props.taches ?? AUCUNE_TACHE, ctx);

  const entree = REGISTRE_ECRANS[ecran];
  const Ecran = ecran === 'accueil' ? null : ecrans[ecran];
  const ouvert = (cle: CleEcran) => ecranPermis(cle, permissions, collaborateur, ecrans);
  const identifiant = compte?.identifiant ?? '';
  const afficherBarreLaterale = !profil.telephone && profil.largeur >= 640 && !(profil.large && barreRepliee);
  const barreInferieure =
    profil.telephone && entree.afficherBarreInferieure && !(ecran === 'module' && vueModule !== 'liste');
  const moduleCourant = (id: string) => ecran === 'module' && moduleId === id;

  /** Tools and administration entries, with the conditions of each. */
  const outils = (variante: 'modules' | 'plus'): { cle: CleEcran; libelle: string; icone: string }[] => {
    const l: { cle: CleEcran; libelle: string; icone: string }[] = [];
    if (variante === 'plus') l.push({ cle: 'accueil', libelle: 'Tableau de bord', icone: 'dashboard' });
    if (!collaborateur && ouvert('parametres')) l.push({ cle: 'parametres', libelle: 'Paramètres', icone: 'parametres' });
    if (!collaborateur && ouvert('mises_a_jour')) l.push({ cle: 'mises_a_jour', libelle: 'Mises à jour & Nouveautés', icone: 'rafraichir' });
    if (ouvert('equipe')) l.push({ cle: 'equipe', libelle: 'Équipe & Wi-Fi', icone: 'equipe' });
    if (ouvert('journal')) l.push({ cle: 'journal', libelle: variante === 'plus' ? 'Audit SHA-256' : 'Journal SHA-256', icone: 'journal' });
    if (ouvert('formation')) l.push({ cle: 'formation', libelle: 'Formation', icone: 'formation' });
    if (ouvert('aide')) l.push({ cle: 'aide', libelle: variante === 'plus' ? 'Aide' : 'Aide interactive', icone: 'aide' });
    if (ouvert('apropos')) l.push({ cle: 'apropos', libelle: 'À propos', icone: 'info' });
    return l;
  };

  const boutonTheme = (fermer: boolean) => (
    <button
      type="button"
      class="entree-menu"
      onClick={() => {
        props.basculerTheme();
        if (fermer) setMenu(null);
      }}
    >
      <Icone nom={props.theme === 'sombre' ? 'mode-clair' : 'mode-sombre'} />
      {props.theme === 'sombre' ? 'Mode clair' : 'Mode sombre'}
    </button>
  );

  const panneau = (titre: 'Modules' | 'Plus', contenu: ComponentChildren) => (
    <div class="voile" onClick={() => setMenu(null)}>
      <div class="panneau-menu" role="dialog" aria-modal="true" aria-label={titre} data-testid={'panneau-' + titre.toLowerCase()} onClick={(e) => e.stopPropagation()}>
        <div class="panneau-barre">
          <button type="button" class="bouton bouton-discret" onClick={() => demanderRetour()}>
            <Icone nom="chevron-gauche" /> Retour
          </button>
          <strong>{titre}</strong>
          <button type="button" class="bouton bouton-discret" onClick={() => setMenu(null)}>
            <Icone nom="fermer" /> Fermer
          </button>
        </div>
        <div class="panneau-contenu">{contenu}</div>
      </div>
    </div>
  );

  const sectionOutils = (variante: 'modules' | 'plus', titre: string) => (
    <section class="section-menu">
      <h3>{titre}</h3>
      {outils(variante).map((o) => (
        <button key={o.cle} type="button" class="entree-menu" onClick={() => ouvrirEcran(o.cle, o.cle === 'accueil')}>
          <Icone nom={o.icone} />
          {o.libelle}
        </button>
      ))}
    </section>
  );

  const sectionSession = (titre: string) => (
    <section class="section-menu">
      <h3>{titre}</h3>
      {boutonTheme(true)}
      <button type="button" class="entree-menu" onClick={verrouiller}>
        <Icone nom={collaborateur ? 'deconnexion' : 'cadenas'} />
        {collaborateur ? 'Déconnexion Wi-Fi' : 'Verrouiller la session'}
      </button>
    </section>
  );

  return (
    <ContexteCoquilleCtx.Provider value={ctx}>
      <div class={'coquille' + (afficherBarreLaterale ? (profil.large ? ' avec-barre-large' : ' avec-barre-etroite') : '')}>
        {modeFormation && (
          <div class="bandeau-formation" role="status" data-testid="bandeau-formation">
            <span>Mode formation — Données fictives isolées</span>
            <button type="button" class="bouton bouton-discret" onClick={() => setModeFormation(false)}>
              Revenir au mode opérationnel
            </button>
          </div>
        )}

        <header class="entete" data-testid="entete">
          <div class="entete-gauche">
            {ecran !== 'accueil' && profil.tablette && (
              <button type="button" class="bouton-icone" aria-label="Retour" onClick={() => demanderRetour()}>
                <Icone nom="chevron-gauche" />
              </button>
            )}
            {!profil.large && (
              <button
                type="button"
                class="bouton bouton-discret"
                data-testid="bouton-menu-modules"
                aria-expanded={menu === 'modules'}
                onClick={() => setMenu(menu === 'modules' ? null : 'modules')}
              >
                <Icone nom="menu" /> Modules
              </button>
            )}
            {profil.large && (
              <button type="button" class="bouton bouton-discret" onClick={() => setBarreRepliee(!barreRepliee)}>
                <Icone nom="menu" /> {barreRepliee ? 'Afficher menu' : 'Masquer menu'}
              </button>
            )}
            <img src="./favicon.svg" alt="" class="entete-icone" width={28} height={28} />
            {profil.large && <img src="./medias/logos/logo-flotix-hdr.svg" alt="TALMEK" class="entete-logo" height={28} />}
            <TitreAjuste texte={IDENTITE_APPLICATION.nom} actif={profil.telephone} />
          </div>
          <div class="entete-droite">
            {!profil.telephone && (
              <button
                type="button"
                class="bouton-icone"
                data-testid="bouton-theme"
                aria-label={props.theme === 'sombre' ? 'Mode clair' : 'Mode sombre'}
                title={props.theme === 'sombre' ? 'Mode clair' : 'Mode sombre'}
                onClick={props.basculerTheme}
              >
                <Icone nom={props.theme === 'sombre' ? 'mode-clair' : 'mode-sombre'} />
              </button>
            )}
            {!collaborateur && ouvert('parametres') && (
              <button type="button" class="bouton-icone" data-testid="bouton-parametres" aria-label="Paramètres" title="Paramètres" onClick={() => ouvrirEcran('parametres')}>
                <Icone nom="parametres" />
              </button>
            )}
            <button
              type="button"
              class="bouton-icone"
              data-testid="bouton-verrouiller"
              aria-label={collaborateur ? 'Déconnecter la session Wi-Fi' : 'Verrouiller la session'}
              title={(collaborateur ? 'Déconnexion (' : 'Verrouiller (') + identifiant + ')'}
              onClick={verrouiller}
            >
              <Icone nom={collaborateur ? 'deconnexion' : 'cadenas'} />
            </button>
          </div>
        </header>

        <div class="corps">
          {afficherBarreLaterale && (
            <nav class={'barre-laterale' + (profil.large ? ' large' : ' etroite')} aria-label="Navigation principale" data-testid="barre-laterale">
              <EntreeLaterale icone="accueil" libelle="Accueil" actif={ecran === 'accueil'} onClick={() => ouvrirEcran('accueil', true)} />
              {MODULES.map((m) => (
                <EntreeLaterale
                  key={m.id}
                  icone={m.icone}
                  libelle={profil.large ? m.nom : (m.nomCourt ?? m.nom)}
                  actif={moduleCourant(m.id)}
                  testid={'nav-' + m.id}
                  onClick={() => ouvrirModule(m.id)}
                />
              ))}
              {!collaborateur && ouvert('equipe') && <EntreeLaterale icone="equipe" libelle="Équipe" actif={ecran === 'equipe'} onClick={() => ouvrirEcran('equipe')} />}
              {!collaborateur && ouvert('journal') && (
                <EntreeLaterale icone="journal" libelle="Audit" actif={ecran === 'journal'} testid="nav-journal" onClick={() => ouvrirEcran('journal')} />
              )}
              {ouvert('formation') && <EntreeLaterale icone="formation" libelle="Formation" actif={ecran === 'formation'} onClick={() => ouvrirEcran('formation')} />}
              {ouvert('aide') && <EntreeLaterale icone="aide" libelle="Aide" actif={ecran === 'aide'} onClick={() => ouvrirEcran('aide')} />}
              {!collaborateur && ouvert('mises_a_jour') && (
                <EntreeLaterale icone="rafraichir" libelle={profil.large ? 'Mises à jour' : 'MAJ'} actif={ecran === 'mises_a_jour'} onClick={() => ouvrirEcran('mises_a_jour')} />
              )}
              {ouvert('apropos') && <EntreeLaterale icone="info" libelle="À propos" actif={ecran === 'apropos'} onClick={() => ouvrirEcran('apropos')} />}
            </nav>
          )}

          <main class="contenu" id="contenu">
            {entree.afficherBarreContextuelle && (
              <div class="barre-contextuelle" data-testid="barre-contextuelle">
                <button type="button" class="bouton bouton-discret" onClick={() => demanderRetour()}>
                  <Icone nom="chevron-gauche" /> Retour
                </button>
                <span class="barre-contextuelle-titre">{entree.titreDefaut}</span>
                {entree.afficherBoutonAccueil ? (
                  <button type="button" class="bouton bouton-discret" onClick={() => ouvrirEcran('accueil', true)}>
                    <Icone nom="accueil" /> Accueil
                  </button>
                ) : (
                  <span />
                )}
              </div>
            )}
            {ecran === 'accueil' || !Ecran ? <Accueil telephone={profil.telephone} extensions={props.accueil} /> : <Ecran />}
          </main>
        </div>

        {barreInferieure && (
          <nav class="barre-inferieure" aria-label="Modules" data-testid="barre-inferieure">
            {MODULES.slice(0, 3).map((m) => (
              <button key={m.id} type="button" class={'onglet' + (moduleCourant(m.id) ? ' actif' : '')} aria-current={moduleCourant(m.id) ? 'page' : undefined} onClick={() => ouvrirModule(m.id)}>
                <Icone nom={m.icone} />
                <span>{m.nomCourt ?? m.nom}</span>
              </button>
            ))}
            <button type="button" class="onglet" data-testid="bouton-plus" aria-expanded={menu === 'plus'} onClick={() => setMenu(menu === 'plus' ? null : 'plus')}>
              <Icone nom="bouton-plus" />
              <span>Plus</span>
            </button>
          </nav>
        )}

        {menu === 'modules' &&
          panneau(
            'Modules',
            <>
              <section class="section-menu">
                <h3>Navigation</h3>
                <button type="button" class="entree-menu" onClick={() => ouvrirEcran('accueil', true)}>
                  <Icone nom="dashboard" /> Tableau de bord
                </button>
              </section>
              <section class="section-menu">
                <h3>Modules métier</h3>
                {MODULES.map((m) => (
                  <button key={m.id} type="button" class="entree-menu" onClick={() => ouvrirModule(m.id)}>
                    <Icone nom={m.icone} /> {m.nom}
                  </button>
                ))}
              </section>
              {sectionOutils('modules', 'Compte, Outils & Administration')}
              {sectionSession('Session & Affichage')}
            </>,
          )}
        {menu === 'plus' &&
          panneau(
            'Plus',
            <>
              <section class="section-menu">
                <h3>Autres modules</h3>
                {MODULES.slice(3, 5).map((m) => (
                  <button key={m.id} type="button" class="entree-menu" onClick={() => ouvrirModule(m.id)}>
                    <Icone nom={m.icone} /> {m.nom}
                  </button>
                ))}
              </section>
              {sectionOutils('plus', 'Compte, Outils & Administration')}
              {sectionSession('Affichage & Session')}
            </>,
          )}

        {garde && (
          <div class="voile">
            <div class="dialogue" role="alertdialog" aria-modal="true" aria-label="Quitter le formulaire en cours" data-testid="dialogue-garde">
              <h2>Modifications non enregistrées</h2>
              <p>
                Un formulaire en cours comporte des modifications non enregistrées. Voulez-vous rester sur ce formulaire ou quitter sans
                enregistrer ?
              </p>
              <div class="actions">
                <button type="button" class="bouton bouton-principal" onClick={() => setGarde(null)}>
                  Continuer la saisie
                </button>
                <button
                  type="button"
                  class="bouton bouton-danger"
                  onClick={() => {
                    const n = garde;
                    setGarde(null);
                    setSale(false);
                    etat.current.sale = false;
                    aller(n.cible, n.reinitialiser);
                  }}
                >
                  Quitter sans enregistrer
                </button>
              </div>
            </div>
          </div>
        )}
      </div>
    </ContexteCoquilleCtx.Provider>
  );
}

function EntreeLaterale(p: { icone: string; libelle: string; actif: boolean; testid?: string; onClick: () => void }) {
  return (
    <button type="button" class={'entree-laterale' + (p.actif ? ' actif' : '')} aria-current={p.actif ? 'page' : undefined} data-testid={p.testid} onClick={p.onClick}>
      <Icone nom={p.icone} taille={22} />
      <span>{p.libelle}</span>
    </button>
  );
}
