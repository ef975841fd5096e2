// Owner set-up: identifier, PIN and country, then the optional organisation details.
import { useState } from 'preact/hooks';
import { messageErreur } from '../commun/erreurs';
import { IDENTITE_APPLICATION } from '../modules/identite';
import { libellePays, PAYS, paysParCode, type Structure } from '../settings/structure';
import {
  ecrireBrouillon,
  effacerBrouillon,
  lireBrouillon,
  MSG_IDENTIFIANT_OBLIGATOIRE,
  MSG_PIN_SIX_CHIFFRES,
  structureInstallation,
  type BrouillonInstallation,
} from './assistant';
import { filtrerPin } from './connexion';
import { Marque } from '../commun/Icone';

export interface PropsEcranInstallation {
  onTerminer: (identifiant: string, pin: string, structure: Structure) => void | Promise<void>;
}

export function EcranInstallation({ onTerminer }: PropsEcranInstallation) {
  const [brouillon, setBrouillon] = useState<BrouillonInstallation>(() => {
    const b = lireBrouillon();
    return { ...b, paysCode: paysParCode(b.paysCode).code };
  });
  const [pin, setPin] = useState('');
  const [erreur, setErreur] = useState('');
  const [enCours, setEnCours] = useState(false);

  const modifier = (changement: Partial<BrouillonInstallation>) => {
    const suivant = { ...brouillon, ...changement };
    setBrouillon(suivant);
    ecrireBrouillon(suivant);
  };

  const soumettre = async (e: Event) => {
    e.preventDefault();
    if (enCours) return;
    const identifiant = brouillon.identifiant.trim();
    // Both checked fields are on step 1: show it with the message.
    if (identifiant === '') {
      setErreur(MSG_IDENTIFIANT_OBLIGATOIRE);
      if (brouillon.etape !== 1) modifier({ etape: 1 });
      return;
    }
    if (!/^\d{6}$/.test(pin)) {
      setErreur(MSG_PIN_SIX_CHIFFRES);
      if (brouillon.etape !== 1) modifier({ etape: 1 });
      return;
    }
    setErreur('');
    setEnCours(true);
    try {
      // Step-2 fields count once step 2 has been shown (remembered with the progress); created
      // from step 1 alone, the identity takes its defaults ("Mon Entreprise", "Brazzaville",
      // "Le Responsable").
      const champs = brouillon.etape2Vue
        ? brouillon
        : { ...brouillon, nomOrganisme: '', villeSignature: '', signataireNom: '', signataireFonction: '' };
      await onTerminer(identifiant, pin, structureInstallation(champs));
      effacerBrouillon();
    } catch (err) {
      setErreur(messageErreur(err));
      setEnCours(false);
    }
  };

  const texte = (libelle: string, cle: 'nomOrganisme' | 'villeSignature' | 'signataireNom' | 'signataireFonction') => (
    <label class="champ">
      <span class="champ-libelle">{libelle}</span>
      <input type="text" value={brouillon[cle]} onInput={(e) => modifier({ [cle]: e.currentTarget.value })} />
    </label>
  );

  return (
    <main class="ecran-installation" data-testid="ecran-installation">
      <form class="carte carte-installation" onSubmit={(e) => void soumettre(e)} noValidate>
        <header class="installation-entete">
          <Marque classe="connexion-logo" hauteur={56} />
          <h1 class="connexion-titre">{IDENTITE_APPLICATION.nom}</h1>
          <p class="connexion-raison">Initialisation de l'appareil maître</p>
          <p class="etapes">Étape {brouillon.etape} / 2</p>
        </header>

        {brouillon.etape === 1 ? (
          <>
            <label class="champ">
              <span class="champ-libelle">Identifiant du Propriétaire *</span>
              <input
                type="text"
                data-testid="champ-identifiant"
                autoComplete="username"
                value={brouillon.identifiant}
                onInput={(e) => {
                  setErreur('');
                  modifier({ identifiant: e.currentTarget.value });
                }}
              />
            </label>
            <label class="champ">
              <span class="champ-libelle">Code PIN personnel (6 chiffres) *</span>
              <input
                type="password"
                inputMode="numeric"
                autoComplete="new-password"
                data-testid="champ-pin"
                value={pin}
                onInput={(e) => {
                  const propre = filtrerPin(e.currentTarget.value);
                  e.currentTarget.value = propre;
                  setErreur('');
                  setPin(propre);
                }}
              />
            </label>
            <label class="champ">
              <span class="champ-libelle">Pays et devise (CFA / RDC hors ligne) *</span>
              <select data-testid="champ-pays" value={brouillon.paysCode} onChange={(e) => modifier({ paysCode: e.currentTarget.value })}>
                {PAYS.map((p) => (
                  <option key={p.code} value={p.code}>
                    {libellePays(p)}
                  </option>
                ))}
              </select>
            </label>
          </>
        ) : (
          <>
            {texte('Nom de votre structure', 'nomOrganisme')}
            {texte('Ville de signature', 'villeSignature')}
            {texte('Nom complet du signataire', 'signataireNom')}
            {texte('Fonction du signataire', 'signataireFonction')}
          </>
        )}

        {erreur && (
          <p class="message-erreur" role="alert">
            {erreur}
          </p>
        )}

        <div class="actions">
          {brouillon.etape === 1 ? (
            <button
              type="button"
              class="bouton"
              onClick={() => {
                // A message about step 1 is not left on step 2: it comes back at the next submission.
                setErreur('');
                modifier({ etape: 2, etape2Vue: true });
              }}
            >
              Configurer ma structure
            </button>
          ) : (
            <button
              type="button"
              class="bouton"
              onClick={() => {
                setErreur('');
                modifier({ etape: 1 });
              }}
            >
              Précédent
            </button>
          )}
          <button type="submit" class="bouton bouton-principal" data-testid="bouton-creer-proprietaire" disabled={enCours}>
            Créer le compte et démarrer
          </button>
        </div>
      </form>
    </main>
  );
}
