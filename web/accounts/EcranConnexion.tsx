// Login and lock screen: account choice, 6-digit PIN with dots, status line and keypad.
import { useEffect, useRef, useState } from 'preact/hooks';
import { messageErreur } from '../commun/erreurs';
import { pointeurGrossier } from '../commun/profil';
import { IDENTITE_APPLICATION } from '../modules/identite';
import { comptesActifsTries, type Compte } from './compte';
import { filtrerPin, verifierConnexion } from './connexion';
import { Icone, Marque } from '../commun/Icone';

export interface PropsEcranConnexion {
  comptes: Compte[];
  raisonVerrouillage?: string | null;
  onConnecte: (compte: Compte) => void;
}

const TOUCHES = ['1', '2', '3', '4', '5', '6', '7', '8', '9', 'effacer', '0', 'ok'] as const;

/**
 * The status line. A wrong PIN is told once, by the error message below the keypad; the line
 * meanwhile asks for the digits again.
 */
function ligneEtat(hachage: boolean, n: number): string {
  if (hachage) return 'Vérification sécurisée…';
  if (n === 0) return 'Saisissez vos 6 chiffres';
  if (n < 6) return 'Saisie en cours : ' + n + ' / 6 chiffres';
  return '6 / 6 chiffres saisis — prêt à déverrouiller';
}

export function EcranConnexion({ comptes, raisonVerrouillage, onConnecte }: PropsEcranConnexion) {
  const actifs = comptesActifsTries(comptes);
  const [identifiant, setIdentifiant] = useState(
    () => (actifs[0] ?? comptes[0])?.identifiant ?? '',
  );
  const [pin, setPin] = useState('');
  const [erreur, setErreur] = useState('');
  const [erreurPin, setErreurPin] = useState(false);
  const [hachage, setHachage] = useState(false);

  // The PIN box has the focus, so that the PIN can be typed at once on a keyboard; on a touch
  // screen the keypad is used and no on-screen keyboard is brought up.
  const champPin = useRef<HTMLInputElement>(null);
  const focaliserPin = () => {
    if (!pointeurGrossier()) champPin.current?.focus();
  };
  useEffect(focaliserPin, []);
  useEffect(() => {
    if (!hachage && erreur) focaliserPin();
  }, [hachage, erreur]);

  const effacerErreur = () => {
    setErreur('');
    setErreurPin(false);
  };

  const verifier = async () => {
    if (hachage) return;
    setHachage(true);
    try {
      const r = await verifierConnexion(comptes, identifiant, pin);
      if (r.ok) {
        effacerErreur();
        onConnecte(r.compte);
        return;
      }
      setErreur(r.message);
      setErreurPin(r.pinIncorrect);
      if (r.pinIncorrect) setPin('');
    } catch (e) {
      setErreur('Vérification impossible : ' + messageErreur(e));
    } finally {
      setHachage(false);
    }
  };

  const touche = (t: (typeof TOUCHES)[number]) => {
    if (hachage) return;
    if (t === 'ok') {
      if (pin.length === 6) void verifier();
      return;
    }
    if (erreur) effacerErreur();
    if (t === 'effacer') setPin((p) => p.slice(0, -1));
    else setPin((p) => filtrerPin(p + t));
  };

  const soumettre = (e: Event) => {
    e.preventDefault();
    void verifier();
  };

  // Digits and Backspace typed while the focus is on a keypad key (after a click) still count.
  const clavier = (e: KeyboardEvent) => {
    const cible = e.target as HTMLElement;
    if (cible.tagName === 'INPUT' || cible.tagName === 'SELECT' || e.ctrlKey || e.metaKey || e.altKey) return;
    if (/^[0-9]$/.test(e.key)) touche(e.key as (typeof TOUCHES)[number]);
    else if (e.key === 'Backspace') touche('effacer');
    else return;
    e.preventDefault();
  };

  const etatPoints = erreurPin ? 'erreur' : pin.length === 0 ? 'vide' : 'saisie';

  return (
    <main class="ecran-connexion" data-testid="ecran-connexion">
      <form class="carte carte-connexion" onSubmit={soumettre} onKeyDown={clavier} noValidate>
        <header class="connexion-entete">
          <Marque classe="connexion-logo" testid="logo-unique-connexion" hauteur={56} />
          <h1 class="connexion-titre">{IDENTITE_APPLICATION.nom}</h1>
          <p class="connexion-raison">
            {raisonVerrouillage || 'Session verrouillée — Déverrouillage local par PIN'}
          </p>
        </header>

        <label class="champ">
          <span class="champ-libelle">Compte *</span>
          {actifs.length >= 2 ? (
            <select
              data-testid="login-identifiant"
              value={identifiant}
              onChange={(e) => {
                setIdentifiant(e.currentTarget.value);
                effacerErreur();
              }}
            >
              {actifs.map((c) => (
                <option key={c.id} value={c.identifiant}>
                  {c.nom_complet + ' (' + c.identifiant + ')'}
                </option>
              ))}
            </select>
          ) : (
            <input
              type="text"
              data-testid="login-identifiant"
              autoComplete="username"
              value={identifiant}
              onInput={(e) => {
                setIdentifiant(e.currentTarget.value);
                effacerErreur();
              }}
            />
          )}
        </label>

        <label class="champ">
          <span class="champ-libelle">Code PIN (6 chiffres) *</span>
          <input
            type="password"
            inputMode="numeric"
            autoComplete="current-password"
            placeholder="••••••"
            data-testid="login-pin"
            ref={champPin}
            readOnly={hachage}
            value={pin}
            onInput={(e) => {
              const propre = filtrerPin(e.currentTarget.value);
              e.currentTarget.value = propre;
              setPin(propre);
              effacerErreur();
            }}
          />
        </label>

        <div class="points-pin" data-testid="points-pin" data-etat={etatPoints} aria-hidden="true">
          {[0, 1, 2, 3, 4, 5].map((i) => (
            <span key={i} class={'point-pin' + (i < pin.length ? ' plein' : '')} />
          ))}
        </div>
        <p class="ligne-etat" data-testid="etat-pin" aria-live="polite">
          {ligneEtat(hachage, pin.length)}
        </p>

        <div class="clavier-pin" role="group" aria-label="Clavier numérique PIN" data-testid="clavier-pin-tactile">
          {TOUCHES.map((t) =>
            t === 'effacer' ? (
              <button key={t} type="button" class="touche" aria-label="Effacer le dernier chiffre" onClick={() => touche(t)}>
                Effacer
              </button>
            ) : t === 'ok' ? (
              <button
                key={t}
                type="button"
                class="touche touche-ok"
                disabled={hachage || pin.length < 6}
                onClick={() => touche(t)}
              >
                OK
              </button>
            ) : (
              <button key={t} type="button" class="touche" onClick={() => touche(t)}>
                {t}
              </button>
            ),
          )}
        </div>

        {erreur && (
          <p class="message-erreur" role="alert">
            {erreur}
          </p>
        )}

        <button type="submit" class="bouton bouton-principal bouton-large" data-testid="bouton-deverrouiller" disabled={hachage}>
          <Icone nom="cadenas" taille={18} />
          {hachage ? 'Vérification...' : "Déverrouiller l'application"}
        </button>
      </form>
    </main>
  );
}
