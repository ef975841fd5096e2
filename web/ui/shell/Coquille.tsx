// Working layout: header, navigation bars and menus, the current screen, back handling and the
// unsaved-changes guard.
import { useCallback, useMemo, useState } from 'preact/hooks';
import { IDENTITE_APPLICATION } from '../../modules/identite';
import { type Compte, type Permissions, RAISON_MANUELLE } from '../../accounts';
import { publierChangement } from '../../bridge/partage';
import { Coquille as ContexteCoquilleCtx, type ContexteCoquille, type EcransDisponibles, type IdentiteAffichee, type LiaisonCollaborateur } from './contexte';
import { REGISTRE_ECRANS, type CleEcran } from './registre';
import { demanderRetour } from './retour';
import type { Theme } from './theme';
import { LARGEUR_ETROITE } from '../../commun/profil';
import { useProfil } from './profil';
import { Icone, Marque } from '../../commun/Icone';
import { TitreAjuste } from './TitreAjuste';
import { Accueil } from './Accueil';
import { BarreInferieure, BarreLaterale } from './Barres';
import { Dialogue } from './Dialogue';
import { MenuCoquille } from './Menus';
import { useNavigation } from './navigation';
import type { CouchesCoquille, ExtensionsAccueil, TachePeriodique } from './extensions';
import { useTachesPeriodiques } from './taches';
import { BandeauCollaborateur } from './BandeauCollaborateur';
import { AlerteEquipe } from './AlerteEquipe';

export interface PropsCoquille {
  compte: Compte | null;
  permissions: Permissions;
  collaborateur?: boolean;
  /** On a collaborator device: the main device's data and the way changes go to it. */
  liaison?: LiaisonCollaborateur;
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
  /** Dialogs over every screen, with their back steps. */
  couches?: CouchesCoquille;
}

const AUCUNE_TACHE: readonly TachePeriodique[] = [];

const SOUS_PERMISSION: Partial<Record<CleEcran, keyof Permissions>> = {
  equipe: 'peutGererEquipe',
  journal: 'peutVoirAudit',
  parametres: 'peutGererParametres',
};

/** Screens of the main device only (the update concerns the device that holds the data). */
const APPAREIL_PRINCIPAL: readonly CleEcran[] = ['mises_a_jour'];

/** Whether a screen may be opened: it must exist and the account must be allowed to see it. */
export function ecranPermis(ecran: CleEcran, permissions: Permissions, collaborateur: boolean, ecrans: EcransDisponibles): boolean {
  if (ecran !== 'accueil' && !ecrans[ecran]) return false;
  if (collaborateur && APPAREIL_PRINCIPAL.includes(ecran)) return false;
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
  const nav = useNavigation({ permis, surAccueil: () => void rafraichir(), couches: props.couches });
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
      liaison: props.liaison,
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
      demarrerFormation: (id: string) => {
        setModeFormation(true);
        ouvrirModule(id);
      },
      onDonneesModifiees: () => {
        void rafraichir();
        // A running team server gets the change (after the collaborators' waiting ones).
        if (!collaborateur) publierChangement();
      },
      setModeFormation,
    }),
    [identite, compte, permissions, collaborateur, props.liaison, comptages, moduleId, modeFormation, ouvrirModule, ouvrirEcran, rafraichir, permis],
  );
  useTachesPeriodiques(props.taches ?? AUCUNE_TACHE, ctx);

  const entree = REGISTRE_ECRANS[ecran];
  const Ecran = ecran === 'accueil' ? null : ecrans[ecran];
  const ouvert = permis;
  const identifiant = compte?.identifiant ?? '';
  const afficherBarreLaterale = !profil.telephone && profil.largeur >= LARGEUR_ETROITE && !(profil.large && barreRepliee);
  const barreInferieure =
    profil.telephone && entree.afficherBarreInferieure && !(ecran === 'module' && vueModule !== 'liste');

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

        {props.liaison && <BandeauCollaborateur liaison={props.liaison} onDeconnexion={verrouiller} />}
        {!collaborateur && <AlerteEquipe />}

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
            <Marque classe="entete-icone" hauteur={28} />
            {profil.large && <Marque logo classe="entete-logo" hauteur={28} libelle="TALMEK" />}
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
            <BarreLaterale
              large={profil.large}
              ecran={ecran}
              moduleId={moduleId}
              collaborateur={collaborateur}
              ouvert={ouvert}
              onOuvrirModule={ouvrirModule}
              onOuvrirEcran={ouvrirEcran}
            />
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
          <BarreInferieure ecran={ecran} moduleId={moduleId} plusOuvert={menu === 'plus'} onOuvrirModule={ouvrirModule} onPlus={() => nav.basculerMenu('plus')} />
        )}

        {menu && (
          <MenuCoquille
            menu={menu}
            collaborateur={collaborateur}
            theme={props.theme}
            ouvert={ouvert}
            onOuvrirModule={ouvrirModule}
            onOuvrirEcran={ouvrirEcran}
            onBasculerTheme={props.basculerTheme}
            onVerrouiller={verrouiller}
            onFermer={nav.fermerMenu}
          />
        )}

        {garde && (
          <Dialogue titre="Quitter le formulaire en cours" entete="Modifications non enregistrées" testid="dialogue-garde" alerte onEchap={nav.continuerSaisie}>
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
        {props.couches?.composants?.map((Couche, i) => <Couche key={i} />)}
      </div>
    </ContexteCoquilleCtx.Provider>
  );
}
