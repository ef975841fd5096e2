// The collaborator's join and login screen: the invitation code, then identifier, password and
// PIN (with the personalisation of a first access), or a direct login. It also says which
// offline changes wait in this browser and that each goes out only with its author's session.
import { useState } from 'preact/hooks';
import { IDENTITE_APPLICATION } from '../modules/identite';
import type { ClientCollaborateur } from './client';
import { auteursEnAttente } from './file';
import { Marque } from '../commun/Icone';

export interface PropsEcranRejoindre {
  client: ClientCollaborateur;
  /** The main device's organisation name, when the detection got it. */
  nomStructure?: string;
  /** The trimmed `invite` query parameter. */
  codeInvitation: string;
  /** The message carried over from a session that ended (revoked, expired, signed out). */
  messageInitial: string;
  /** Called once the session is open. */
  onConnecte(): void;
}

export const MSG_CODE_FORMAT = "Saisissez le code d'invitation à 6 chiffres fourni par le Propriétaire.";
export const MSG_IDENTIFIANT_VIDE = 'Saisissez votre identifiant collaborateur.';
export const MSG_PIN_FORMAT = 'Saisissez votre code PIN à 6 chiffres.';
export const MSG_PREMIER_ACCES =
  'Premier accès détecté : définissez votre nouveau mot de passe personnel et votre nouveau PIN à 6 chiffres ci-dessous.';
export const MSG_MDP_VIDE = 'Saisissez votre mot de passe.';
export const MSG_NOUVEAU_MDP_COURT = 'Votre nouveau mot de passe personnel doit contenir au moins 6 caractères.';
export const MSG_NOUVEAU_MDP_CONFIRMATION = 'La confirmation du nouveau mot de passe ne correspond pas.';
export const MSG_NOUVEAU_MDP_IDENTIQUE = 'Choisissez un mot de passe différent du mot de passe initial.';
export const MSG_NOUVEAU_PIN_FORMAT = 'Votre nouveau PIN personnel doit comporter exactement 6 chiffres.';
export const MSG_NOUVEAU_PIN_CONFIRMATION = 'La confirmation du nouveau PIN ne correspond pas.';
export const MSG_NOUVEAU_PIN_IDENTIQUE = 'Choisissez un PIN personnel différent du PIN initial.';

const chiffres = (t: string) => t.replace(/\D/g, '').slice(0, 6);

interface SaisieConnexion {
  identifiant: string;
  pin: string;
  motDePasse: string;
  nouveauMdp: string;
  nouveauMdpConfirme: string;
  nouveauPin: string;
  nouveauPinConfirme: string;
}

/** The checks made before anything is sent (first failure wins), for a known salt. */
export function verifierSaisieConnexion(s: SaisieConnexion, aMotDePasse: boolean, premierAcces: boolean): string | null {
  if (aMotDePasse && !s.motDePasse) return MSG_MDP_VIDE;
  if (!premierAcces) return null;
  if (s.nouveauMdp.length < 6) return MSG_NOUVEAU_MDP_COURT;
  if (s.nouveauMdp !== s.nouveauMdpConfirme) return MSG_NOUVEAU_MDP_CONFIRMATION;
  if (aMotDePasse && s.nouveauMdp === s.motDePasse) return MSG_NOUVEAU_MDP_IDENTIQUE;
  if (!/^\d{6}$/.test(s.nouveauPin)) return MSG_NOUVEAU_PIN_FORMAT;
  if (s.nouveauPin !== s.nouveauPinConfirme) return MSG_NOUVEAU_PIN_CONFIRMATION;
  if (s.nouveauPin === s.pin) return MSG_NOUVEAU_PIN_IDENTIQUE;
  return null;
}

/** The line about offline changes waiting in this browser, or '' when there is none. */
export function texteFileEnAttente(client: ClientCollaborateur): string {
  const auteurs = auteursEnAttente(client.fileComplete());
  if (auteurs.length === 0) return '';
  const liste = auteurs.map((a) => a.identifiant + ' (' + a.nombre + ')').join(', ');
  return (
    'Modifications hors ligne en attente dans ce navigateur : ' +
    liste +
    ". Chacune ne sera envoyée à l'appareil maître qu'à la connexion de son auteur, avec son propre compte."
  );
}

type Onglet = 'invitation' | 'connexion';

export function EcranRejoindre(props: PropsEcranRejoindre) {
  const { client } = props;
  const [onglet, setOnglet] = useState<Onglet>('invitation');
  const [code, setCode] = useState(chiffres(props.codeInvitation));
  const [info, setInfo] = useState('');
  const [erreur, setErreur] = useState(props.messageInitial);
  const [occupe, setOccupe] = useState(false);
  // What the join or the salt told about the account.
  const [identifiant, setIdentifiant] = useState('');
  const [nomAffiche, setNomAffiche] = useState('');
  const [verrouIdentifiant, setVerrouIdentifiant] = useState(false);
  const [sel, setSel] = useState('');
  const [aMotDePasse, setAMotDePasse] = useState(true);
  const [premierAcces, setPremierAcces] = useState(false);
  const [codeRetenu, setCodeRetenu] = useState('');
  const [saisie, setSaisie] = useState({ pin: '', motDePasse: '', nouveauMdp: '', nouveauMdpConfirme: '', nouveauPin: '', nouveauPinConfirme: '' });
  const fileEnAttente = texteFileEnAttente(client);

  const changer = (cle: keyof typeof saisie, valeur: string) => setSaisie((s) => ({ ...s, [cle]: valeur }));

  const choisirOnglet = (o: Onglet) => {
    if (o === onglet) return;
    if (o === 'connexion') {
      setSel('');
      setCodeRetenu('');
      setAMotDePasse(true);
      setPremierAcces(false);
      setVerrouIdentifiant(false);
      setNomAffiche('');
    } else {
      setErreur('');
    }
    setOnglet(o);
  };

  const validerCode = async (e: Event) => {
    e.preventDefault();
    setInfo('');
    setErreur('');
    client.oublierMessage();
    if (!/^\d{6}$/.test(code)) return setErreur(MSG_CODE_FORMAT);
    setOccupe(true);
    try {
      const r = await client.rejoindre(code);
      if (!r.ok) return setErreur(r.message);
      const nom = r.nomAffiche ?? r.identifiant ?? '';
      setIdentifiant(r.identifiant ?? '');
      setNomAffiche(nom);
      setVerrouIdentifiant(true);
      setSel(r.sel ?? '');
      setAMotDePasse(r.aMotDePasse === true);
      setPremierAcces(r.premierAcces === true);
      setCodeRetenu(code);
      setInfo(
        r.premierAcces
          ? 'Invitation validée pour ' + nom + '. Connectez-vous et personnalisez immédiatement votre mot de passe et votre PIN.'
          : 'Invitation validée pour ' + nom + '. Saisissez vos identifiants.',
      );
      setOnglet('connexion');
    } finally {
      setOccupe(false);
    }
  };

  const seConnecter = async (e: Event) => {
    e.preventDefault();
    setErreur('');
    client.oublierMessage();
    const ident = identifiant.trim().toLowerCase();
    if (!ident) return setErreur(MSG_IDENTIFIANT_VIDE);
    if (!/^\d{6}$/.test(saisie.pin)) return setErreur(MSG_PIN_FORMAT);
    setOccupe(true);
    try {
      let selConnu = sel;
      let mdpExiste = aMotDePasse;
      let premier = premierAcces;
      if (!selConnu) {
        const r = await client.lireSel(ident);
        if (!r.ok) return setErreur(r.message);
        selConnu = r.sel ?? '';
        mdpExiste = r.aMotDePasse === true;
        premier = r.premierAcces === true;
        setSel(selConnu);
        setAMotDePasse(mdpExiste);
        setPremierAcces(premier);
        if (premier && (!saisie.nouveauMdp || !saisie.nouveauPin)) return setErreur(MSG_PREMIER_ACCES);
      }
      const refus = verifierSaisieConnexion({ identifiant: ident, ...saisie }, mdpExiste, premier);
      if (refus) return setErreur(refus);
      const r = await client.connexion({
        identifiant: ident,
        sel: selConnu,
        pin: saisie.pin,
        motDePasse: mdpExiste ? saisie.motDePasse : '',
        codeInvite: codeRetenu,
        nouveauPin: premier ? saisie.nouveauPin : '',
        nouveauMotDePasse: premier ? saisie.nouveauMdp : '',
      });
      if (!r.ok) return setErreur(r.message);
      props.onConnecte();
    } finally {
      setOccupe(false);
    }
  };

  const sousTitre = IDENTITE_APPLICATION.nom + ' · ' + (props.nomStructure || 'Réseau Wi-Fi local de l\'équipe');

  return (
    <main class="ecran-connexion ecran-rejoindre" data-testid="ecran-rejoindre-equipe">
      <div class="carte carte-connexion">
        <header class="connexion-entete">
          <Marque classe="connexion-logo" hauteur={56} />
          <h1 class="connexion-titre">{onglet === 'invitation' ? "Rejoindre l'équipe" : 'Connexion collaborateur'}</h1>
          <p class="connexion-raison">{sousTitre}</p>
        </header>

        <div class="onglets-rejoindre" role="tablist" aria-label="Mode d'accès">
          <button
            type="button"
            role="tab"
            id="onglet-invitation"
            aria-selected={onglet === 'invitation'}
            aria-controls="panneau-rejoindre"
            class={'bouton' + (onglet === 'invitation' ? ' bouton-principal' : '')}
            data-testid="onglet-rejoindre-invite"
            onClick={() => choisirOnglet('invitation')}
          >
            Code d'invitation (15 min)
          </button>
          <button
            type="button"
            role="tab"
            id="onglet-connexion"
            aria-selected={onglet === 'connexion'}
            aria-controls="panneau-rejoindre"
            class={'bouton' + (onglet === 'connexion' ? ' bouton-principal' : '')}
            data-testid="onglet-connexion-directe"
            onClick={() => choisirOnglet('connexion')}
          >
            Connexion directe
          </button>
        </div>

        <p class="boite-info" data-testid="info-rejoindre" role="status" hidden={!info}>
          {info}
        </p>
        <p class="message-erreur" data-testid="erreur-rejoindre" role="alert" hidden={!erreur}>
          {erreur}
        </p>
        {fileEnAttente && (
          <p class="boite-info" data-testid="info-file-attente">
            {fileEnAttente}
          </p>
        )}

        <div id="panneau-rejoindre" role="tabpanel" aria-labelledby={onglet === 'invitation' ? 'onglet-invitation' : 'onglet-connexion'}>
          {onglet === 'invitation' ? (
            // Keyed forms: the two tabs never share input elements (a reused code field would keep its limits).
            <form key="invitation" data-testid="form-rejoindre-code" onSubmit={(e) => void validerCode(e)} noValidate>
              <p>Saisissez le code d'invitation à 6 chiffres (valable 15 minutes) communiqué par le Propriétaire de l'appareil maître.</p>
              <label class="champ">
                <span class="champ-libelle">Code d'invitation à 6 chiffres *</span>
                <input
                  type="text"
                  inputMode="numeric"
                  autoComplete="one-time-code"
                  maxLength={6}
                  placeholder="000000"
                  data-testid="wifi-input-code"
                  value={code}
                  onInput={(e) => {
                    const v = chiffres(e.currentTarget.value);
                    e.currentTarget.value = v;
                    setCode(v);
                  }}
                />
              </label>
              <button type="submit" class="bouton bouton-principal bouton-large" data-testid="btn-verifier-invitation-wifi" disabled={occupe}>
                {occupe ? 'Vérification en cours...' : "Valider le code d'invitation"}
              </button>
            </form>
          ) : (
            <form key="connexion" data-testid="form-connexion-collaborateur" onSubmit={(e) => void seConnecter(e)} noValidate>
              {nomAffiche && <p class="texte-discret">{'Collaborateur : ' + nomAffiche}</p>}
              <label class="champ">
                <span class="champ-libelle">Identifiant collaborateur *</span>
                <input
                  type="text"
                  autoComplete="username"
                  autoCapitalize="none"
                  data-testid="wifi-login-identifiant"
                  readOnly={verrouIdentifiant}
                  value={identifiant}
                  onInput={(e) => {
                    setIdentifiant(e.currentTarget.value);
                    setSel('');
                    setPremierAcces(false);
                    setAMotDePasse(true);
                  }}
                />
              </label>
              {aMotDePasse && (
                <label class="champ">
                  <span class="champ-libelle">{premierAcces ? 'Mot de passe initial (remis par le Propriétaire) *' : 'Mot de passe personnel *'}</span>
                  <input
                    type="password"
                    autoComplete="current-password"
                    data-testid="wifi-login-mdp"
                    value={saisie.motDePasse}
                    onInput={(e) => changer('motDePasse', e.currentTarget.value)}
                  />
                </label>
              )}
              <label class="champ">
                <span class="champ-libelle">{premierAcces ? 'Code PIN initial à 6 chiffres *' : 'Code PIN personnel à 6 chiffres *'}</span>
                <input
                  type="password"
                  inputMode="numeric"
                  autoComplete="off"
                  maxLength={6}
                  data-testid="wifi-login-pin"
                  value={saisie.pin}
                  onInput={(e) => {
                    const v = chiffres(e.currentTarget.value);
                    e.currentTarget.value = v;
                    changer('pin', v);
                  }}
                />
              </label>
              {premierAcces && (
                <fieldset class="bloc-personnalisation" data-testid="bloc-personnalisation-premier-acces">
                  <legend>Premier accès — Personnalisation obligatoire</legend>
                  <ChampSecret libelle="Nouveau mot de passe personnel (6+ car.) *" testid="wifi-new-mdp" valeur={saisie.nouveauMdp} onValeur={(v) => changer('nouveauMdp', v)} />
                  <ChampSecret libelle="Confirmer le nouveau mot de passe *" testid="wifi-new-mdp-confirm" valeur={saisie.nouveauMdpConfirme} onValeur={(v) => changer('nouveauMdpConfirme', v)} />
                  <ChampSecret libelle="Nouveau PIN (6 chiffres) *" testid="wifi-new-pin" chiffresSeuls valeur={saisie.nouveauPin} onValeur={(v) => changer('nouveauPin', v)} />
                  <ChampSecret libelle="Confirmer le nouveau PIN *" testid="wifi-new-pin-confirm" chiffresSeuls valeur={saisie.nouveauPinConfirme} onValeur={(v) => changer('nouveauPinConfirme', v)} />
                </fieldset>
              )}
              <button type="submit" class="bouton bouton-principal bouton-large" data-testid="btn-connexion-collaborateur-wifi" disabled={occupe}>
                {occupe ? 'Authentification sécurisée...' : premierAcces ? "Enregistrer mes accès et ouvrir l'application" : "Se connecter à l'équipe"}
              </button>
            </form>
          )}
        </div>
      </div>
    </main>
  );
}

function ChampSecret(p: { libelle: string; testid: string; valeur: string; chiffresSeuls?: boolean; onValeur(v: string): void }) {
  return (
    <label class="champ">
      <span class="champ-libelle">{p.libelle}</span>
      <input
        type="password"
        autoComplete="new-password"
        inputMode={p.chiffresSeuls ? 'numeric' : undefined}
        maxLength={p.chiffresSeuls ? 6 : undefined}
        data-testid={p.testid}
        value={p.valeur}
        onInput={(e) => {
          const v = p.chiffresSeuls ? chiffres(e.currentTarget.value) : e.currentTarget.value;
          e.currentTarget.value = v;
          p.onValeur(v);
        }}
      />
    </label>
  );
}
