// "Mises à jour & Nouveautés": the one-off check on the user's request, the installation of a
// verified version, and the change log of the installed version, readable offline.
import { useState } from 'preact/hooks';
import { dateDuJour } from '../../commun/format';
import { IDENTITE_APPLICATION } from '../../modules/identite';
import {
  CATEGORIES_CHANGEMENT,
  JOURNAL_NOUVEAUTES,
  changementsFiltres,
  empreinteManifeste,
  idFiltre,
  installerMiseAJour,
  libellePoints,
  verifierMiseAJour,
  type FiltreNouveautes,
  type Manifeste,
  type OptionsMaj,
} from '../../maj';
import { acquitterRappelMaj, derniereVerificationMaj } from '../../settings/rappels';
import { useCoquille } from '../shell/contexte';
import './aide.css';

interface Progression {
  pourcentage: number;
  recuMo: number | null;
  totalMo: number | null;
  etape: string;
}

const FILTRES: readonly FiltreNouveautes[] = ['Tout', ...CATEGORIES_CHANGEMENT];

const CLASSE_CATEGORIE: Record<string, string> = { Nouveautés: 'nouveaute', Améliorations: 'amelioration', Corrections: 'correction' };

function ligneVersion(derniere: number | null): string {
  return (
    'Version installée : ' +
    IDENTITE_APPLICATION.version +
    (derniere !== null ? ' · Dernière vérification : ' + dateDuJour(new Date(derniere)) : ' · 100 % hors ligne par défaut')
  );
}

export function TailleMo({ octets }: { octets: unknown }) {
  const n = Number(octets);
  if (!Number.isFinite(n) || n <= 0) return null;
  return <>{' · Taille : ' + (n / (1024 * 1024)).toFixed(1) + ' Mo'}</>;
}

export function JournalNouveautes() {
  const [filtre, setFiltre] = useState<FiltreNouveautes>('Tout');
  return (
    <section class="carte carte-aide" aria-labelledby="titre-journal-nouveautes" data-testid="journal-nouveautes">
      <h2 id="titre-journal-nouveautes">Journal des nouveautés (consultable sans Internet)</h2>
      <div class="filtres-maj" role="group" aria-label="Filtrer les nouveautés">
        {FILTRES.map((f) => (
          <button key={f} type="button" class={'filtre-maj' + (filtre === f ? ' actif' : '')} aria-pressed={filtre === f} data-testid={idFiltre(f)} onClick={() => setFiltre(f)}>
            {f}
          </button>
        ))}
      </div>
      {JOURNAL_NOUVEAUTES.map((v, i) => {
        const points = changementsFiltres(v, filtre);
        return (
          <details key={v.version} class="version-journal" open={i === 0} data-testid={'version-' + v.version}>
            <summary>
              <span class="version-titre">{'Version ' + v.version + ' — ' + v.date + (i === 0 ? ' (Version actuelle)' : '')}</span>
              <span class="badge" data-testid="compte-points">
                {libellePoints(points.length)}
              </span>
            </summary>
            <p>{v.resume}</p>
            <ul class="changements">
              {points.map((c, j) => (
                <li key={j}>
                  <span class={'badge-categorie ' + CLASSE_CATEGORIE[c.categorie]}>{c.categorie}</span> {c.texte}
                </li>
              ))}
            </ul>
          </details>
        );
      })}
    </section>
  );
}

export function EcranMisesAJour({ options = {} }: { options?: OptionsMaj }) {
  const c = useCoquille();
  const [derniere, setDerniere] = useState<number | null>(() => derniereVerificationMaj());
  const [verification, setVerification] = useState(false);
  const [installation, setInstallation] = useState(false);
  const [statut, setStatut] = useState('');
  const [erreur, setErreur] = useState('');
  const [manifeste, setManifeste] = useState<Manifeste | null>(null);
  const [progression, setProgression] = useState<Progression | null>(null);
  const occupe = verification || installation;

  const verifier = async () => {
    setErreur('');
    setVerification(true);
    setStatut('Vérification ponctuelle auprès de TALMEK en cours…');
    try {
      const r = await verifierMiseAJour(options);
      if (!r.ok) {
        setStatut('');
        setErreur(r.message);
      } else if (r.miseAJourDisponible && r.manifeste) {
        setManifeste(r.manifeste);
        setStatut(r.message);
      } else {
        setManifeste(null);
        setStatut(r.message);
      }
    } finally {
      acquitterRappelMaj();
      setDerniere(derniereVerificationMaj());
      setVerification(false);
    }
  };

  const installer = async () => {
    if (!manifeste) return;
    setErreur('');
    setInstallation(true);
    setProgression({ pourcentage: 0, recuMo: null, totalMo: null, etape: '' });
    try {
      const r = await installerMiseAJour(
        manifeste,
        c.compte?.identifiant ?? '',
        (pourcentage, recuMo, totalMo, etape) => setProgression({ pourcentage, recuMo, totalMo, etape }),
        options,
      );
      if (r.ok) setStatut(r.message);
      else setErreur(r.message);
    } finally {
      setInstallation(false);
      setProgression(null);
    }
  };

  const version = manifeste ? String(manifeste.latest_version ?? '') : '';
  return (
    <section class="ecran ecran-maj" data-testid="ecran-mises-a-jour">
      <div class="carte carte-aide">
        <h1>Mises à jour & Nouveautés</h1>
        <p class="texte-discret" data-testid="ligne-version-installee">
          {ligneVersion(derniere)}
        </p>
        <div class="actions">
          <button type="button" class="bouton bouton-principal" data-testid="btn-verifier-mises-a-jour" disabled={occupe} onClick={() => void verifier()}>
            {verification ? 'Vérification…' : 'Vérifier les mises à jour'}
          </button>
        </div>
        <p class="boite-info garantie-maj" data-testid="garantie-maj-sans-perte">
          Installer une nouvelle version conserve l'intégralité de vos fichiers, fiches, comptes et réglages.
          {' Aucune connexion Internet automatique n\'est jamais lancée sans votre accord.'}
        </p>
        <p class="statut-maj" role="status" data-testid="statut-verification-maj">
          {statut}
        </p>
        {erreur && (
          <div class="erreur-maj" role="alert" data-testid="erreur-maj">
            <p>{erreur}</p>
            <button type="button" class="bouton" data-testid="btn-reessayer-maj" disabled={occupe} onClick={() => void (manifeste ? installer() : verifier())}>
              Réessayer
            </button>
          </div>
        )}
      </div>

      {manifeste && (
        <section class="carte carte-aide carte-maj-disponible" data-testid="carte-maj-disponible" aria-labelledby="titre-maj-disponible">
          <h2 id="titre-maj-disponible">{'Nouvelle version ' + version + ' prête à installer'}</h2>
          <p class="texte-discret">
            {'Empreinte vérifiée : ' + empreinteManifeste(manifeste).slice(0, 16) + '…'}
            <TailleMo octets={manifeste.size_bytes} />
          </p>
          <button type="button" class="bouton bouton-principal" data-testid="btn-installer-maj" disabled={occupe} onClick={() => void installer()}>
            {installation ? 'Téléchargement sécurisé…' : 'Télécharger et installer v' + version}
          </button>
          {installation && progression && (
            <div class="progression-maj" data-testid="barre-progression-maj">
              <p>
                {progression.etape + ' ' + progression.pourcentage + ' %'}
                {progression.recuMo !== null &&
                  ' (' + progression.recuMo + ' Mo' + (progression.totalMo !== null ? ' / ' + progression.totalMo + ' Mo' : '') + ')'}
              </p>
              <div
                class="barre-maj"
                role="progressbar"
                aria-label="Progression de la mise à jour"
                aria-valuemin={0}
                aria-valuemax={100}
                aria-valuenow={progression.pourcentage}
              >
                <span style={{ width: Math.min(100, Math.max(2, progression.pourcentage)) + '%' }} />
              </div>
            </div>
          )}
        </section>
      )}

      <JournalNouveautes />
    </section>
  );
}
