// Application root: start-up decision, owner set-up, PIN lock and the working layout.
import { useCallback, useEffect, useMemo, useState } from 'preact/hooks';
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
import { chargerStructure, ecouterStructure, paysParCode, structureCourante, type Structure } from '../settings/structure';
import { suivrePreferencesAffichage, type SuiviAffichage } from '../settings/preferences';
import { CoquilleApplication } from './shell/Coquille';
import { ACCUEIL, ECRANS, TACHES_PERIODIQUES, COUCHES } from './ecrans';
import { compterFiches, compterFichesRapide } from './shell/comptages';
import { appliquerTheme, ecrireTheme, lireTheme, type Theme } from './shell/theme';
import { demanderRetour } from './shell/retour';

type Phase = 'chargement' | 'echec' | 'installation' | 'connexion' | 'travail';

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

// Start-up milestones, read by the start-up benchmark.
function marquer(nom: string): void {
  try {
    performance.mark(nom);
  } catch {
    /* no performance timeline */
  }
}

/** Runs `f` when the page is idle after its next paint. */
function apresAffichage(f: () => void): void {
  const w = window as Window & { requestIdleCallback?: (f: () => void, o?: { timeout: number }) => number };
  if (w.requestIdleCallback) w.requestIdleCallback(f, { timeout: 1000 });
  else setTimeout(f, 200);
}

/** Independent start-up reads, run together on the shared store. */
function lireDemarrage() {
  const lectures = Promise.all([
    lireComptes().then((c) => (marquer('talmek-comptes-lus'), c)),
    chargerStructure().then((v) => (marquer('talmek-structure-lue'), v)),
    compterFichesRapide().then((v) => (marquer('talmek-comptages-lus'), v)),
  ]);
  // Failures are reported by the start-up effect.
  lectures.catch(() => {});
  return lectures;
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

  // Start-up reads begin with the first render, not after the first paint.
  const [lectures] = useState(lireDemarrage);

  useEffect(() => {
    let actif = true;
    const retirerGarde = installerGardeHistorique();
    const retirerStructure = ecouterStructure((s) => setStructure(s));
    (async () => {
      const [tous, s, n] = await lectures;
      const decision = deciderDemarrage(tous, lireMarqueurSession());
      if (!actif) return;
      setStructure(s);
      setComptes(tous);
      setComptages(n);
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
    setRaison(motif);
    setPhase('connexion');
    lireComptes().then(setComptes, () => {});
  }, []);

  // Automatic lock while unlocked.
  useEffect(() => {
    if (phase !== 'travail' || !compte) return;
    return surveillerInactivite({ onVerrouiller: verrouiller });
  }, [phase, compte, verrouiller]);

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

  const permissions = useMemo(() => (compte ? permissionsDe(compte.role) : AUCUNE_PERMISSION), [compte]);
  const identite = useMemo(
    () => ({ nomOrganisme: structure.nomOrganisme, nomPays: paysParCode(structure.paysCode).nom, devise: structure.devise }),
    [structure],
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
  if (phase === 'installation' || phase === 'connexion') {
    return (
      <>
        <header class="entete entete-simple">
          <span class="titre-application">{IDENTITE_APPLICATION.nom}</span>
          <button
            type="button"
            class="bouton-icone"
            aria-label={theme === 'sombre' ? 'Mode clair' : 'Mode sombre'}
            title={theme === 'sombre' ? 'Mode clair' : 'Mode sombre'}
            onClick={basculerTheme}
          >
            <img src={theme === 'sombre' ? './icones/mode-clair.svg' : './icones/mode-sombre.svg'} alt="" class="icone" width={20} height={20} />
          </button>
        </header>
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
