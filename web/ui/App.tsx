// Application root: start-up decision, owner set-up, PIN lock and the working layout.
import { useCallback, useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { fermerCouches, isolerHors } from '../commun/couches';
import { messageErreur } from '../commun/erreurs';
import { IDENTITE_APPLICATION } from '../modules/identite';
import {
  AUCUNE_PERMISSION,
  EcranConnexion,
  EcranInstallation,
  creerProprietaire,
  deciderDemarrage,
  ecrireMarqueurSession,
  effacerMarqueurSession,
  lireComptes,
  lireMarqueurSession,
  permissionsDe,
  surveillerInactivite,
  type Compte,
} from '../accounts';
import { reprendrePartage } from '../bridge/partage';
import { annoncerDonneesModifiees } from '../sync/evenements';
import {
  EcranRejoindre,
  LIMITE_INACTIVITE_S,
  MSG_ARRIERE_PLAN,
  MSG_DECONNEXION,
  MSG_INACTIVITE,
  creerClientNavigateur,
  detecterAppareilMaitre,
  type ClientCollaborateur,
  type Detection,
  type EtatCollaborateur,
} from '../collaborateur';
import { ecouterStructure, paysParCode, structureCourante, type Structure } from '../settings/structure';
import { suivrePreferencesAffichage, type SuiviAffichage } from '../settings/preferences';
import { ecouterEcrituresAilleurs } from '../store';
import { CoquilleApplication } from './shell/Coquille';
import { ACCUEIL, ECRANS, TACHES_PERIODIQUES, COUCHES } from './ecrans';
import { compterFiches, compterTables } from './shell/comptages';
import { lireDemarrage, pageActuelle, prendreLecturesDemarrage } from './demarrage';
import type { LiaisonCollaborateur } from './shell/contexte';
import { appliquerTheme, ecrireTheme, lireTheme, type Theme } from './shell/theme';
import { demanderRetour } from './shell/retour';
import { Icone } from '../commun/Icone';

type Phase = 'chargement' | 'echec' | 'installation' | 'connexion' | 'travail' | 'collaborateur';

/** Keeps the page from being left by going back: every back navigation becomes an in-app back. */
function installerGardeHistorique(): () => void {
  if (location.pathname.includes('rejoindre-equipe')) return () => {};
  const etat = { talmekGuard: 1 };
  try {
    history.replaceState(etat, '');
    history.pushState(etat, '');
  } catch {
    return () => {};
  }
  const surPop = () => {
    demanderRetour();
    history.pushState(etat, '');
  };
  window.addEventListener('popstate', surPop);
  return () => window.removeEventListener('popstate', surPop);
}

/** Runs `f` when the page is idle after its next paint. */
function apresAffichage(f: () => void): void {
  const w = window as Window & { requestIdleCallback?: (f: () => void, o?: { timeout: number }) => number };
  if (w.requestIdleCallback) w.requestIdleCallback(f, { timeout: 1000 });
  else setTimeout(f, 200);
}

export function App() {
  const [phase, setPhase] = useState<Phase>('chargement');
  const [echec, setEchec] = useState('');
  const [comptes, setComptes] = useState<Compte[]>([]);
  const [compte, setCompte] = useState<Compte | null>(null);
  const [raison, setRaison] = useState<string | null>(null);
  const [structure, setStructure] = useState<Structure>(structureCourante);
  const [comptages, setComptages] = useState<Record<string, number>>({});
  const [theme, setTheme] = useState<Theme>(() => lireTheme(null));
  const [affichage, setAffichage] = useState<SuiviAffichage | null>(null);
  // Remounts the working layout after each unlock so that it starts on the dashboard.
  const [session, setSession] = useState(0);

  const rafraichirComptages = useCallback(async () => {
    try {
      setComptages(await compterFiches());
    } catch {
      /* counts keep their last values */
    }
  }, []);

  // Start-up reads: started by the entry before this code loaded, or else with the first render;
  // a page that may be a collaborator's asks the main device first and never reads its own store.
  const [lecturesImmediates] = useState(prendreLecturesDemarrage);
  // Collaborator mode: the client of the main device, the detection and the session.
  const [client, setClient] = useState<ClientCollaborateur | null>(null);
  const [detection, setDetection] = useState<Detection | null>(null);
  const [etatCollab, setEtatCollab] = useState<EtatCollaborateur | null>(null);

  useEffect(() => {
    let actif = true;
    const retirerGarde = installerGardeHistorique();
    const retirerStructure = ecouterStructure((s) => setStructure(s));
    (async () => {
      let lectures = lecturesImmediates;
      if (!lectures) {
        const d = await detecterAppareilMaitre(pageActuelle(), (adresse, init) => fetch(adresse, init));
        if (!actif) return;
        if (d.estSecondaire) {
          const c = creerClientNavigateur();
          await c.reprendre();
          if (!actif) return;
          setDetection(d);
          setEtatCollab(c.etat());
          setClient(c);
          setPhase('collaborateur');
          return;
        }
        lectures = lireDemarrage();
      }
      const [tous, s, n] = await lectures;
      const decision = deciderDemarrage(tous, lireMarqueurSession());
      if (!actif) return;
      setStructure(s);
      setComptes(tous);
      setComptages(n);
      // A reloaded page finds a team server still running and resumes its pull.
      void reprendrePartage({
        // Collaborators' changes stored by a pull: open lists read their records again, so that
        // a form opened afterwards starts from the stored version.
        rafraichirCompteurs: () => {
          annoncerDonneesModifiees();
          return rafraichirComptages();
        },
        rechargerComptes: () => lireComptes().then(setComptes, () => {}),
      });
      // Exact counts (training records left out) replace the quick ones once the page is idle.
      apresAffichage(() => {
        compterFiches().then((exact) => actif && setComptages(exact), () => {});
      });
      if (decision.etat === 'installation') {
        setPhase('installation');
      } else {
        setCompte(decision.compte);
        if (decision.etat === 'verrouille') {
          setRaison(decision.raison);
          setPhase('connexion');
        } else {
          setPhase('travail');
        }
      }
    })().catch((e: unknown) => {
      if (!actif) return;
      setEchec(messageErreur(e));
      setPhase('echec');
    });
    return () => {
      actif = false;
      retirerGarde();
      retirerStructure();
    };
  }, []);

  // Another window or tab of this profile wrote records: open lists and counts are read again.
  useEffect(() => {
    let actif = true;
    let retirer: (() => void) | undefined;
    ecouterEcrituresAilleurs(() => {
      annoncerDonneesModifiees();
      void rafraichirComptages();
    }).then(
      (r) => (actif ? (retirer = r) : r()),
      () => {},
    );
    return () => {
      actif = false;
      retirer?.();
    };
  }, [rafraichirComptages]);

  // Form display preferences follow the window profile and the current account.
  useEffect(() => {
    const suivi = suivrePreferencesAffichage(null);
    setAffichage(suivi);
    return () => suivi.arreter();
  }, []);
  useEffect(() => {
    affichage?.changerCompte(compte?.id ?? null);
  }, [affichage, compte]);

  // Theme: re-read when the account changes, re-applied on every change and lock change.
  useEffect(() => {
    setTheme(lireTheme(compte?.id ?? null));
  }, [compte]);
  useEffect(() => {
    appliquerTheme(theme);
  }, [theme, phase]);
  const basculerTheme = useCallback(() => {
    setTheme((t) => {
      const suivant: Theme = t === 'sombre' ? 'clair' : 'sombre';
      ecrireTheme(suivant, compte?.id ?? null);
      return suivant;
    });
  }, [compte]);

  const verrouiller = useCallback((motif: string) => {
    effacerMarqueurSession();
    // Every lock (manual, inactivity, background) closes the layers outside the shell (the
    // document viewer…); the shell itself is replaced by the PIN screen.
    fermerCouches();
    setRaison(motif);
    setPhase('connexion');
    lireComptes().then(setComptes, () => {});
  }, []);

  // Automatic lock while unlocked.
  useEffect(() => {
    if (phase !== 'travail' || !compte) return;
    return surveillerInactivite({ onVerrouiller: verrouiller });
  }, [phase, compte, verrouiller]);

  // While the set-up or PIN screen shows, nothing else of the page can be seen or reached, not
  // even a layer a late operation would open.
  const enteteSimple = useRef<HTMLElement>(null);
  useEffect(() => {
    if ((phase !== 'connexion' && phase !== 'installation') || !enteteSimple.current) return;
    const liberer = isolerHors(enteteSimple.current);
    return () => {
      // Unlocking starts afresh on the dashboard: a layer opened meanwhile is closed, not shown.
      fermerCouches();
      liberer();
    };
  }, [phase]);

  const deverrouiller = (c: Compte) => {
    ecrireMarqueurSession(c.id);
    setCompte(c);
    setRaison(null);
    setSession((n) => n + 1);
    setPhase('travail');
    void rafraichirComptages();
  };

  const terminerInstallation = async (identifiant: string, pin: string, s: Structure) => {
    const c = await creerProprietaire(identifiant, pin, s);
    setComptes([c]);
    deverrouiller(c);
  };

  // Collaborator mode: the session as the client reports it.
  useEffect(() => client?.ecouter(setEtatCollab), [client]);
  const compteCollab = etatCollab?.compte ?? null;
  useEffect(() => {
    if (phase !== 'collaborateur' || !client) return;
    setCompte(compteCollab);
    if (compteCollab) setSession((n) => n + 1);
  }, [phase, client, compteCollab?.id]);
  // Five minutes without input (or in the background) end the collaborator's session.
  useEffect(() => {
    if (phase !== 'collaborateur' || !client || !compteCollab) return;
    return surveillerInactivite({
      onVerrouiller: (raison) => void client.deconnexion(raison),
      limiteSecondes: LIMITE_INACTIVITE_S,
      raisonInactivite: MSG_INACTIVITE,
      raisonArrierePlan: MSG_ARRIERE_PLAN,
    });
  }, [phase, client, compteCollab?.id]);
  const tablesCollab = etatCollab?.tables;
  const comptagesCollab = useMemo(() => (tablesCollab ? compterTables(tablesCollab) : {}), [tablesCollab]);
  const liaison = useMemo<LiaisonCollaborateur | undefined>(
    () =>
      client && etatCollab
        ? {
            tables: etatCollab.tables,
            enLigne: etatCollab.enLigne,
            enAttente: etatCollab.enAttente,
            envoyerMutation: (m) => client.mutation(m),
            synchroniser: () => client.synchroniser(),
          }
        : undefined,
    [client, etatCollab?.tables, etatCollab?.enLigne, etatCollab?.enAttente],
  );

  const compteEffectif = phase === 'collaborateur' ? compteCollab : compte;
  const permissions = useMemo(
    () => (compteEffectif ? permissionsDe(compteEffectif.role) : AUCUNE_PERMISSION),
    [compteEffectif?.id, compteEffectif?.role],
  );
  const structureAffichee = etatCollab ? etatCollab.structure : structure;
  const identite = useMemo(
    () => ({
      nomOrganisme: structureAffichee.nomOrganisme,
      nomPays: paysParCode(structureAffichee.paysCode).nom,
      devise: structureAffichee.devise,
    }),
    [structureAffichee],
  );

  if (phase === 'chargement') {
    return (
      <p class="chargement" data-testid="chargement">
        {'Chargement de ' + IDENTITE_APPLICATION.nom + '...'}
      </p>
    );
  }
  if (phase === 'echec') {
    return (
      <main class="ecran-connexion">
        <div class="carte carte-connexion">
          <h1 class="connexion-titre">{IDENTITE_APPLICATION.nom}</h1>
          <p class="message-erreur" role="alert">
            {'Démarrage impossible : ' + echec}
          </p>
        </div>
      </main>
    );
  }
  // The bare header of the screens shown before the shell (set-up, PIN, joining a team).
  const entete = (ref?: typeof enteteSimple) => (
    <header class="entete entete-simple" ref={ref}>
      <span class="titre-application">{IDENTITE_APPLICATION.nom}</span>
      <button
        type="button"
        class="bouton-icone"
        aria-label={theme === 'sombre' ? 'Mode clair' : 'Mode sombre'}
        title={theme === 'sombre' ? 'Mode clair' : 'Mode sombre'}
        onClick={basculerTheme}
      >
        <Icone nom={theme === 'sombre' ? 'mode-clair' : 'mode-sombre'} />
      </button>
    </header>
  );
  if (phase === 'collaborateur' && client && etatCollab) {
    if (!etatCollab.compte) {
      return (
        <>
          {entete()}
          <EcranRejoindre
            // A new join screen (fresh fields, the new message) after every session that ended.
            key={'rejoindre-' + session}
            client={client}
            nomStructure={detection?.structure_nom}
            codeInvitation={detection?.inviteParam ?? ''}
            messageInitial={etatCollab.messageSortie}
            onConnecte={() => {}}
          />
        </>
      );
    }
    return (
      <CoquilleApplication
        key={'collaborateur-' + session}
        compte={etatCollab.compte}
        permissions={permissions}
        collaborateur
        liaison={liaison}
        identite={identite}
        comptages={comptagesCollab}
        rafraichirComptages={async () => {}}
        onVerrouiller={() => void client.deconnexion(MSG_DECONNEXION)}
        theme={theme}
        basculerTheme={basculerTheme}
        ecrans={ECRANS}
        accueil={ACCUEIL}
        taches={TACHES_PERIODIQUES}
        couches={COUCHES}
      />
    );
  }
  if (phase === 'installation' || phase === 'connexion') {
    return (
      <>
        {entete(enteteSimple)}
        {phase === 'installation' ? (
          <EcranInstallation onTerminer={terminerInstallation} />
        ) : (
          <EcranConnexion comptes={comptes} raisonVerrouillage={raison} onConnecte={deverrouiller} />
        )}
      </>
    );
  }
  return (
    <CoquilleApplication
      key={session}
      compte={compte}
      permissions={permissions}
      identite={identite}
      comptages={comptages}
      rafraichirComptages={rafraichirComptages}
      onVerrouiller={verrouiller}
      theme={theme}
      basculerTheme={basculerTheme}
      ecrans={ECRANS}
      accueil={ACCUEIL}
      taches={TACHES_PERIODIQUES}
      couches={COUCHES}
    />
  );
}
