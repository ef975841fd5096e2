// Working layout: header, navigation bars and menus, the current screen, back handling and the
// unsaved-changes guard.
import { useCallback, useMemo, useState } from 'preact/hooks';
import type { ComponentChildren } from 'preact';
import { IDENTITE_APPLICATION } from '../../modules/identite';
import { MODULES } from '../../modules';
import type { Compte } from '../../accounts/compte';
import type { Permissions } from '../../accounts/roles';
import { RAISON_MANUELLE } from '../../accounts/session';
import { Coquille as ContexteCoquilleCtx, type ContexteCoquille, type EcransDisponibles, type IdentiteAffichee } from './contexte';
import { REGISTRE_ECRANS, type CleEcran } from './registre';
import { demanderRetour } from './retour';
import type { Theme } from './theme';
import { useProfil } from './profil';
import { Icone } from './Icone';
import { TitreAjuste } from './TitreAjuste';
import { Accueil } from './Accueil';
import { Dialogue, Panneau } from './Dialogue';
import { useNavigation } from './navigation';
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
  const [barreRepliee, setBarreRepliee] = useState(false);
  const [modeFormation, setModeFormation] = useState(false);
  const rafraichir = props.rafraichirComptages;

  const permis = useCallback(
    (cle: CleEcran) => ecranPermis(cle, permissions, collaborateur, ecrans),
    [permissions, collaborateur, ecrans],
  );
  const nav = useNavigation({ permis, surAccueil: () => void rafraichir() });
  const { ecran, moduleId, menu, garde, vueModule, ouvrirModule, ouvrirEcran } = nav;

  const verrouiller = () => {
    nav.fermerMenu();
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
      ecranDisponible: permis,
      ouvrirModule,
      ouvrirEcran,
      rafraichirComptages: rafraichir,
      onDirtyChange: nav.signalerSale,
      onVueChange: nav.signalerVue,
      onEntrainerFormulaire: (id: string) => {
        nav.choisirModule(id);
        setModeFormation(true);
      },
      onDonneesModifiees: () => void rafraichir(),
      setModeFormation,
    }),
    [identite, compte, permissions, collaborateur, comptages, moduleId, modeFormation, ouvrirModule, ouvrirEcran, rafraichir, permis],
  );
  useTachesPeriodiques(props.taches ?? AUCUNE_TACHE, ctx);

  const entree = REGISTRE_ECRANS[ecran];
  const Ecran = ecran === 'accueil' ? null : ecrans[ecran];
  const ouvert = permis;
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
        if (fermer) nav.fermerMenu();
      }}
    >
      <Icone nom={props.theme === 'sombre' ? 'mode-clair' : 'mode-sombre'} />
      {props.theme === 'sombre' ? 'Mode clair' : 'Mode sombre'}
    </button>
  );

  const panneau = (titre: 'Modules' | 'Plus', contenu: ComponentChildren) => (
    <Panneau titre={titre} testid={'panneau-' + titre.toLowerCase()} icones onRetour={() => demanderRetour()} onFermer={nav.fermerMenu}>
      {contenu}
    </Panneau>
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
                onClick={() => nav.basculerMenu('modules')}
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
            <button type="button" class="onglet" data-testid="bouton-plus" aria-expanded={menu === 'plus'} onClick={() => nav.basculerMenu('plus')}>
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
          <Dialogue titre="Quitter le formulaire en cours" entete="Modifications non enregistrées" testid="dialogue-garde" alerte>
            <p>
              Un formulaire en cours comporte des modifications non enregistrées. Voulez-vous rester sur ce formulaire ou quitter sans
              enregistrer ?
            </p>
            <div class="actions">
              <button type="button" class="bouton bouton-principal" onClick={nav.continuerSaisie}>
                Continuer la saisie
              </button>
              <button type="button" class="bouton bouton-danger" onClick={nav.quitterSansEnregistrer}>
                Quitter sans enregistrer
              </button>
            </div>
          </Dialogue>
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
