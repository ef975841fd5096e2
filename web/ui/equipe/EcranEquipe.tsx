// The team screen ("Équipe & Wi-Fi local"): local sharing on and off, connected devices,
// collaborator creation with its invitation (message, link, QR code, WhatsApp), code check, and
// the accounts with revoke and reactivate, plus the team access document.
import { useEffect, useMemo, useState } from 'preact/hooks';
import {
  ROLES_COLLABORATEUR,
  adresseApplication,
  basculerActivation,
  creerCollaborateur,
  genererQrCode,
  inviterCollaborateur,
  lienInvitation,
  libelleRole,
  lireComptes,
  messageInvitation,
  numeroInvitation,
  validerCodeInvitation,
  type Compte,
  type Invitation,
  type Role,
} from '../../accounts';
import { ouvrirWhatsApp } from '../../bridge/fichiers';
import { EVT_TIRAGE, dernierTirage, type BilanTirage, type SessionWifi } from '../../bridge/equipe';
import {
  arreterPartage,
  demarrerPartage,
  ecouterStatutPartage,
  partageDisponible,
  publierChangement,
  revoquerSessionWifi,
  statutPartage,
} from '../../bridge/partage';
import { messageErreur } from '../../commun/erreurs';
import { IDENTITE_APPLICATION } from '../../modules/identite';
import { paysParCode, structureCourante } from '../../settings/structure';
import { ajouterJournal } from '../../store';
import { exporterPaquet, importerPaquet } from '../../sync/paquet';
import { useCoquille } from '../shell/contexte';
import { documentsCoquille } from '../shell/extensions';
import './equipe.css';

export const MSG_APERCU_NAVIGATEUR =
  "Le serveur Wi-Fi local intégré s'exécute nativement sur l'application Windows (.exe) et Android (.apk). En aperçu navigateur, utilisez les paquets de synchronisation (.json) ou lancez l'application installée.";
export const MSG_PARTAGE_ARRETE = 'Partage Wi-Fi local arrêté. Aucun appareil secondaire ne peut plus se connecter.';

/** The last invitation created since the application was opened (kept across screens). */
let invitationAffichee: Invitation | null = null;

function heureLocale(ms: number | undefined): string {
  if (!ms) return '—';
  return new Date(ms).toLocaleTimeString('fr-FR', { hour: '2-digit', minute: '2-digit', second: '2-digit', hour12: false });
}

/** The server's sessions that are still open. */
function sessionsOuvertes(sessions: readonly SessionWifi[]): SessionWifi[] {
  return sessions.filter((s) => s && s.revoquee !== true && typeof s.token === 'string');
}

const FORMULAIRE_VIDE = { nom: '', identifiant: '', pin: '', mdp: '' };

export function EcranEquipe() {
  const c = useCoquille();
  const auteur = c.compte?.identifiant ?? '';
  const documents = documentsCoquille();
  const [comptes, setComptes] = useState<Compte[]>([]);
  const [statut, setStatut] = useState(statutPartage);
  const [sessions, setSessions] = useState<SessionWifi[]>(() => sessionsOuvertes(dernierTirage()?.sessions ?? statutPartage().sessions));
  const [message, setMessage] = useState('');
  const [occupe, setOccupe] = useState(false);
  const [invitation, setInvitation] = useState<Invitation | null>(invitationAffichee);
  const [formulaire, setFormulaire] = useState(FORMULAIRE_VIDE);
  const [telephone, setTelephone] = useState(() => paysParCode(structureCourante().paysCode).indicatif + ' ');
  const [role, setRole] = useState<Role>('operateur');
  const [nomReseau, setNomReseau] = useState('Wi-Fi Équipe');
  const [codeSaisi, setCodeSaisi] = useState('');

  const recharger = () => lireComptes().then(setComptes, (e: unknown) => setMessage(messageErreur(e)));

  useEffect(() => {
    void recharger();
    const retirer = ecouterStatutPartage((s) => {
      setStatut(s);
      setSessions(sessionsOuvertes(s.sessions));
    });
    const surTirage = (e: Event) => {
      const bilan = (e as CustomEvent<BilanTirage>).detail;
      if (!bilan || !statutPartage().actif) return;
      setSessions(sessionsOuvertes(bilan.sessions));
      if (bilan.comptesModifies > 0) void recharger();
    };
    window.addEventListener(EVT_TIRAGE, surTirage);
    return () => {
      retirer();
      window.removeEventListener(EVT_TIRAGE, surTirage);
    };
  }, []);

  const montrer = (inv: Invitation | null) => {
    invitationAffichee = inv;
    setInvitation(inv);
  };
  const base = () => (statut.actif && statut.url_base ? statut.url_base : adresseApplication());

  /** Runs an action with the buttons held; a failure shows its text. */
  const agir = async (action: () => Promise<void>) => {
    if (occupe) return;
    setOccupe(true);
    try {
      await action();
    } catch (e) {
      setMessage(messageErreur(e));
    } finally {
      setOccupe(false);
    }
  };

  const basculerPartage = () =>
    agir(async () => {
      if (!partageDisponible()) return setMessage(MSG_APERCU_NAVIGATEUR);
      try {
        if (statut.actif) {
          await arreterPartage();
          setSessions([]);
          await ajouterJournal(auteur, 'ARRET_WIFI_LOCAL', 'serveur_lan', 'arrete');
          setMessage(MSG_PARTAGE_ARRETE);
        } else {
          const s = await demarrerPartage();
          if (invitation && s.url_base) montrer({ ...invitation, lien_local: lienInvitation(s.url_base, invitation.code) });
          await ajouterJournal(auteur, 'DEMARRAGE_WIFI_LOCAL', s.url_base, 'actif');
          setMessage(
            'Partage Wi-Fi local actif sur ' + s.url_base + '. Vos collaborateurs peuvent scanner le QR Code ou ouvrir le lien d\'invitation.',
          );
        }
      } catch (e) {
        setMessage('Impossible de basculer le serveur Wi-Fi local : ' + messageErreur(e));
      }
    });

  const creer = (e: Event) => {
    e.preventDefault();
    void agir(async () => {
      const r = await creerCollaborateur(
        { nomComplet: formulaire.nom, identifiant: formulaire.identifiant, pin: formulaire.pin, motDePasse: formulaire.mdp, telephone, role },
        auteur,
        base(),
      );
      setMessage(r.message);
      if (!r.ok) return;
      montrer(r.invitation);
      setFormulaire(FORMULAIRE_VIDE);
      await recharger();
      publierChangement();
    });
  };

  const inviter = (compte: Compte) =>
    agir(async () => {
      const r = await inviterCollaborateur(compte, base());
      setMessage(r.message);
      if (!r.ok) return;
      montrer(r.invitation);
      publierChangement();
    });

  const basculer = (compte: Compte) =>
    agir(async () => {
      const r = await basculerActivation(compte, auteur);
      setMessage(r.message);
      if (!r.ok) return;
      await recharger();
      publierChangement();
    });

  const validerCode = (e: Event) => {
    e.preventDefault();
    void agir(async () => {
      const r = await validerCodeInvitation(codeSaisi);
      setMessage(r.message);
      if (r.ok) {
        setCodeSaisi('');
        publierChangement();
      }
    });
  };

  const revoquerAppareil = (s: SessionWifi) =>
    agir(async () => {
      const libelle = s.identifiant + ' (' + s.device_label + ')';
      await revoquerSessionWifi(s.token);
      await ajouterJournal(auteur, 'REVOCATION_APPAREIL_WIFI', libelle, s.token.slice(0, 10));
      setSessions((l) => l.filter((x) => x.token !== s.token));
      setMessage('Appareil « ' + libelle + ' » déconnecté et révoqué immédiatement.');
    });

  const texteInvitation = useMemo(
    () => (invitation ? messageInvitation(IDENTITE_APPLICATION.nom, invitation, nomReseau, c.compte?.nom_complet ?? '') : ''),
    [invitation, nomReseau, c.compte?.nom_complet],
  );
  const qr = useMemo(() => (invitation ? genererQrCode(invitation.lien_local, 200) : ''), [invitation?.lien_local]);

  const copier = async (texte: string, succes: string) => {
    try {
      await navigator.clipboard.writeText(texte);
      setMessage(succes);
    } catch {
      // clipboard refused: not reported
    }
  };

  const exporterLePaquet = () => agir(async () => setMessage((await exporterPaquet()).message));

  const importerLePaquet = (e: Event) => {
    const entree = e.currentTarget as HTMLInputElement;
    const fichier = entree.files?.[0];
    // The same file may be chosen again later.
    entree.value = '';
    if (!fichier) return;
    void agir(async () => {
      const r = await importerPaquet(fichier, auteur);
      setMessage(r.message);
      if (r.ok) {
        await c.rafraichirComptages();
        c.onDonneesModifiees();
        await recharger();
      }
    });
  };

  const urlBase = statut.actif ? statut.url_base : null;
  // The access document carries the QR code of the join page while the server runs.
  const lienRejoindre = urlBase ? urlBase.replace(/\/+$/, '') + '/rejoindre-equipe' : '';
  const qrDocument = useMemo(
    () => (lienRejoindre ? { image: genererQrCode(lienRejoindre, 200), legende: "Scanner pour rejoindre l'équipe : " + lienRejoindre } : undefined),
    [lienRejoindre],
  );

  return (
    <section class="ecran ecran-equipe" data-testid="ecran-equipe">
      <div class="carte carte-equipe">
        <h2>Partage Wi-Fi local multi-appareils</h2>
        <p class="texte-discret">
          Transformez cet appareil maître en serveur Wi-Fi local (zéro cloud). Vos collaborateurs se connectent via leur navigateur ou QR Code sur
          le même réseau Wi-Fi.
        </p>
        <div class="actions">
          {documents?.ouvrirDocumentEquipe && documents.imprimerDocumentEquipe && (
            <>
              <button type="button" class="bouton" data-testid="btn-pdf-equipe" onClick={() => documents.ouvrirDocumentEquipe?.(comptes, urlBase, libelleRole, qrDocument)}>
                Aperçu & PDF A4
              </button>
              <button
                type="button"
                class="bouton"
                data-testid="btn-imprimer-equipe"
                onClick={() => void documents.imprimerDocumentEquipe?.(comptes, urlBase, libelleRole, qrDocument).then(setMessage)}
              >
                Imprimer
              </button>
            </>
          )}
          <span class={'badge badge-serveur' + (statut.actif ? ' actif' : '')} data-testid="badge-serveur-wifi">
            {statut.actif ? 'Actif · ' + statut.url_base : 'Serveur Wi-Fi arrêté'}
          </span>
          <button
            type="button"
            class={'bouton ' + (statut.actif ? 'bouton-danger' : 'bouton-principal')}
            data-testid="btn-toggle-wifi"
            disabled={occupe}
            onClick={() => void basculerPartage()}
          >
            {statut.actif ? 'Arrêter le partage Wi-Fi' : 'Activer le partage Wi-Fi local'}
          </button>
        </div>
        <p class="boite-info" role="status" data-testid="message-equipe" hidden={!message}>
          {message}
        </p>
      </div>

      {statut.actif && (
        <div class="carte carte-equipe" data-testid="appareils-connectes">
          <h2>{'Appareils secondaires connectés (' + sessions.length + ')'}</h2>
          {sessions.length === 0 ? (
            <p class="texte-discret">
              Aucun collaborateur connecté pour le moment. Créez un collaborateur ci-dessous et partagez-lui son QR Code ou son lien d'invitation (15
              min).
            </p>
          ) : (
            <div class="table-defilante">
              <table class="table-journal">
                <thead>
                  <tr>
                    <th scope="col">Collaborateur</th>
                    <th scope="col">Rôle</th>
                    <th scope="col">Appareil</th>
                    <th scope="col">Dernière activité</th>
                    <th scope="col">Action</th>
                  </tr>
                </thead>
                <tbody>
                  {sessions.map((s) => (
                    <tr key={s.token} data-testid="ligne-appareil">
                      <td>{s.nom_complet + ' (' + s.identifiant + ')'}</td>
                      <td>{libelleRole(s.role)}</td>
                      <td>{s.device_label}</td>
                      <td>{heureLocale(s.derniere_activite_ms)}</td>
                      <td>
                        <button type="button" class="bouton bouton-danger" disabled={occupe} onClick={() => void revoquerAppareil(s)}>
                          Révoquer cet appareil
                        </button>
                      </td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </div>
          )}
        </div>
      )}

      <form class="carte carte-equipe" onSubmit={creer} noValidate>
        <h2>Créer un collaborateur & générer son invitation (15 min)</h2>
        <div class="grille-equipe">
          <label class="champ">
            <span class="champ-libelle">Nom complet *</span>
            <input type="text" data-testid="collab-nom" value={formulaire.nom} onInput={(e) => setFormulaire({ ...formulaire, nom: e.currentTarget.value })} />
          </label>
          <label class="champ">
            <span class="champ-libelle">Identifiant *</span>
            <input
              type="text"
              autoCapitalize="none"
              data-testid="collab-id"
              value={formulaire.identifiant}
              onInput={(e) => setFormulaire({ ...formulaire, identifiant: e.currentTarget.value })}
            />
          </label>
          <label class="champ">
            <span class="champ-libelle">PIN (6 chiffres) *</span>
            <input
              type="password"
              inputMode="numeric"
              autoComplete="off"
              maxLength={6}
              data-testid="collab-pin"
              value={formulaire.pin}
              onInput={(e) => {
                const v = e.currentTarget.value.replace(/\D/g, '').slice(0, 6);
                e.currentTarget.value = v;
                setFormulaire({ ...formulaire, pin: v });
              }}
            />
          </label>
          <label class="champ">
            <span class="champ-libelle">Mot de passe *</span>
            <input
              type="password"
              autoComplete="new-password"
              placeholder="6 caractères min."
              data-testid="collab-mdp"
              value={formulaire.mdp}
              onInput={(e) => setFormulaire({ ...formulaire, mdp: e.currentTarget.value })}
            />
          </label>
          <label class="champ">
            <span class="champ-libelle">N° WhatsApp</span>
            <input type="tel" data-testid="collab-whatsapp" value={telephone} onInput={(e) => setTelephone(e.currentTarget.value)} />
          </label>
          <label class="champ">
            <span class="champ-libelle">Rôle</span>
            <select data-testid="collab-role" value={role} onChange={(e) => setRole(e.currentTarget.value as Role)}>
              {ROLES_COLLABORATEUR.map((r) => (
                <option key={r.role} value={r.role}>
                  {r.libelle}
                </option>
              ))}
            </select>
          </label>
          <label class="champ">
            <span class="champ-libelle">Nom Wi-Fi</span>
            <input type="text" data-testid="collab-reseau" value={nomReseau} onInput={(e) => setNomReseau(e.currentTarget.value)} />
          </label>
        </div>
        <button type="submit" class="bouton bouton-principal" data-testid="btn-creer-collab" disabled={occupe}>
          Créer collaborateur & invitation 15 min
        </button>
      </form>

      {invitation && (
        <div class="carte carte-equipe bloc-invitation" data-testid="bloc-invitation">
          <div class="invitation-texte">
            <p>
              Code d'invitation 15 minutes : <strong data-testid="code-invitation-genere">{invitation.code}</strong>
            </p>
            <p class="lien-invitation">
              Lien exact : <code data-testid="lien-invitation-genere">{invitation.lien_local}</code>
            </p>
            <pre class="message-invitation" data-testid="message-invitation">
              {texteInvitation}
            </pre>
            <div class="actions">
              <button type="button" class="bouton" onClick={() => void copier(invitation.lien_local, "Lien d'invitation exact copié dans le presse-papiers.")}>
                Copier le lien
              </button>
              <button type="button" class="bouton" onClick={() => void copier(texteInvitation, "Message d'invitation copié dans le presse-papiers.")}>
                Copier l'invitation
              </button>
              <button
                type="button"
                class="bouton bouton-principal"
                data-testid="btn-whatsapp-invitation"
                onClick={() => void ouvrirWhatsApp(texteInvitation, numeroInvitation(invitation.telephone_whatsapp)).then((r) => setMessage(r.message))}
              >
                Envoyer sur WhatsApp
              </button>
            </div>
          </div>
          <figure class="qr-invitation">
            <img src={qr} width={176} height={176} alt={"QR Code du lien d'invitation " + invitation.lien_local} data-testid="qr-invitation-wifi" />
            <figcaption>Scanner pour rejoindre</figcaption>
          </figure>
        </div>
      )}

      <form class="carte carte-equipe" onSubmit={validerCode} noValidate>
        <h2>Vérifier un code d'invitation (15 minutes)</h2>
        <div class="ligne-code">
          <label class="champ">
            <span class="champ-libelle">Code d'invitation</span>
            <input
              type="text"
              inputMode="numeric"
              maxLength={6}
              placeholder="Code à 6 chiffres"
              data-testid="input-rejoindre-code"
              value={codeSaisi}
              onInput={(e) => {
                const v = e.currentTarget.value.replace(/\D/g, '').slice(0, 6);
                e.currentTarget.value = v;
                setCodeSaisi(v);
              }}
            />
          </label>
          <button type="submit" class="bouton" data-testid="btn-valider-code" disabled={occupe}>
            Valider l'invitation
          </button>
        </div>
      </form>

      <div class="carte carte-equipe">
        <h2>Comptes de l'équipe</h2>
        <div class="table-defilante">
          <table class="table-journal" data-testid="table-comptes">
            <thead>
              <tr>
                <th scope="col">Identifiant</th>
                <th scope="col">Nom</th>
                <th scope="col">Rôle</th>
                <th scope="col">Premier accès</th>
                <th scope="col">Statut</th>
                <th scope="col">Actions</th>
              </tr>
            </thead>
            <tbody>
              {comptes.map((compte) => {
                const proprietaire = compte.role === 'proprietaire';
                return (
                  <tr key={compte.id} data-testid={'compte-' + compte.identifiant}>
                    <td>{compte.identifiant}</td>
                    <td>{compte.nom_complet}</td>
                    <td>{libelleRole(compte.role)}</td>
                    <td>
                      {proprietaire ? (
                        '—'
                      ) : compte.premier_acces === true ? (
                        <span class="badge badge-attention">À personnaliser</span>
                      ) : (
                        <span class="badge badge-ok">Personnalisé</span>
                      )}
                    </td>
                    <td>
                      <span class={'badge ' + (compte.actif === true ? 'badge-ok' : 'badge-danger')}>{compte.actif === true ? 'Actif' : 'Révoqué'}</span>
                    </td>
                    <td class="actions-compte">
                      {proprietaire ? (
                        'Maître'
                      ) : (
                        <>
                          {compte.actif === true && (
                            <button type="button" class="bouton" disabled={occupe} onClick={() => void inviter(compte)}>
                              Inviter (15 min)
                            </button>
                          )}
                          <button
                            type="button"
                            class={'bouton ' + (compte.actif === true ? 'bouton-danger' : '')}
                            disabled={occupe}
                            onClick={() => void basculer(compte)}
                          >
                            {compte.actif === true ? 'Révoquer' : 'Réactiver'}
                          </button>
                        </>
                      )}
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
        <div class="actions actions-paquet">
          <button type="button" class="bouton" data-testid="btn-exporter-paquet-sync" disabled={occupe} onClick={() => void exporterLePaquet()}>
            Exporter paquet sync (.json)
          </button>
          <label class="bouton" data-testid="label-importer-paquet-sync">
            Importer paquet sync (.json)
            <input
              type="file"
              accept="application/json,.json"
              class="visuellement-cache"
              data-testid="input-importer-paquet-sync"
              disabled={occupe}
              onChange={importerLePaquet}
            />
          </label>
        </div>
      </div>
    </section>
  );
}
