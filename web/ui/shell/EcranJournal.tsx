// Audit journal screen: the 80 newest entries, copy of a full digest, integrity check.
import { useEffect, useRef, useState } from 'preact/hooks';
import { messageErreur } from '../../commun/erreurs';
import { lireJournalRecent, verifierJournal, type EntreeJournal } from '../../store';
import { documentsCoquille } from './extensions';
import { Icone } from '../../commun/Icone';

export const NB_ENTREES_JOURNAL = 80;
const DUREE_COPIE_MS = 1800;

/** "2026-11-21T09:14:03.512Z" → "2026-11-21 09:14:03". */
export function horodatageAffiche(iso: string): string {
  return iso.replace('T', ' ').slice(0, 19);
}

/** Whole percent of a verification's progress (100 for an empty journal). */
export function pourcentage(faites: number, total: number): number {
  return total > 0 ? Math.min(100, Math.floor((faites * 100) / total)) : 100;
}

export function messageVerification(r: { intact: boolean; total: number; anomalieIndex?: number }): string {
  return r.intact
    ? 'Chaîne SHA-256 intacte (' + r.total + ' entrées).'
    : 'Anomalie détectée à l\'index ' + (r.anomalieIndex ?? 0) + '.';
}

function BoutonEmpreinte({ hash }: { hash: string }) {
  const [copie, setCopie] = useState(false);
  const minuterie = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => {
    if (minuterie.current) clearTimeout(minuterie.current);
  }, []);
  const copier = async () => {
    try {
      await navigator.clipboard.writeText(hash);
    } catch {
      return;
    }
    setCopie(true);
    if (minuterie.current) clearTimeout(minuterie.current);
    minuterie.current = setTimeout(() => setCopie(false), DUREE_COPIE_MS);
  };
  return (
    <button type="button" class="bouton-empreinte" title={"Copier l'empreinte intégrale : " + hash} onClick={() => void copier()}>
      <code>{hash.slice(0, 10)}</code>
      {copie ? <span class="copie-ok">Copié</span> : <Icone nom="copier" taille={14} />}
    </button>
  );
}

export function EcranJournal() {
  const [entrees, setEntrees] = useState<EntreeJournal[] | null>(null);
  const [info, setInfo] = useState('');
  // The last verification's message, apart from read errors: the journal document's subtitle.
  const [verifie, setVerifie] = useState('');
  const [verification, setVerification] = useState(false);
  // Percent checked by the running or last verification; null before the first one.
  const [progression, setProgression] = useState<number | null>(null);
  const documents = documentsCoquille();

  useEffect(() => {
    let actif = true;
    lireJournalRecent(NB_ENTREES_JOURNAL).then(
      (liste) => actif && setEntrees(liste),
      (e: unknown) => {
        if (!actif) return;
        setEntrees([]);
        setInfo(messageErreur(e));
      },
    );
    return () => {
      actif = false;
    };
  }, []);

  const verifier = async () => {
    setVerification(true);
    setProgression(0);
    try {
      const message = messageVerification(await verifierJournal((faites, total) => setProgression(pourcentage(faites, total))));
      setVerifie(message);
      setInfo(message);
    } catch (e) {
      setProgression(null);
      setVerifie('');
      setInfo(messageErreur(e));
    } finally {
      setVerification(false);
    }
  };

  return (
    <section class="ecran ecran-journal" data-testid="ecran-journal">
      <div class="entete-ecran">
        <h2>Journal d'audit SHA-256</h2>
        <div class="actions">
          {documents && (
            <>
              <button type="button" class="bouton" data-testid="bouton-journal-pdf" disabled={!entrees || entrees.length === 0} onClick={() => documents.ouvrirDocumentJournal(entrees ?? [], verifie)}>
                Aperçu & PDF A4
              </button>
              <button type="button" class="bouton" data-testid="bouton-journal-imprimer" disabled={!entrees || entrees.length === 0} onClick={() => void documents.imprimerDocumentJournal(entrees ?? [], verifie).then(setInfo)}>
                Imprimer
              </button>
            </>
          )}
          <button type="button" class="bouton bouton-principal" data-testid="bouton-verifier-journal" disabled={verification} onClick={() => void verifier()}>
            Vérifier l'intégrité SHA-256
          </button>
        </div>
      </div>
      {progression !== null && (
        <div class="progression-journal" data-testid="progression-journal" data-pourcent={progression}>
          <progress max={100} value={progression} aria-label="Progression de la vérification" />
          <span role="status">
            {verification ? `Vérification en cours… ${progression} %` : `Vérification terminée : ${progression} %`}
          </span>
        </div>
      )}
      {info && (
        <p class="boite-info" role="status" data-testid="info-journal">
          {info}
        </p>
      )}
      <div class="table-defilante">
        <table class="table-journal" data-testid="table-journal">
          <thead>
            <tr>
              <th scope="col">Horodatage UTC</th>
              <th scope="col">Utilisateur</th>
              <th scope="col">Action</th>
              <th scope="col">Cible</th>
              <th scope="col">Empreinte</th>
            </tr>
          </thead>
          <tbody>
            {(entrees ?? []).map((e) => (
              <tr key={e.id}>
                <td class="nowrap">{horodatageAffiche(e.horodatage)}</td>
                <td>{e.utilisateur}</td>
                <td>{e.action}</td>
                <td class="cible">{e.cible}</td>
                <td>
                  <BoutonEmpreinte hash={e.hash_courant} />
                </td>
              </tr>
            ))}
          </tbody>
        </table>
        {entrees !== null && entrees.length === 0 && <p class="vide">Aucune entrée dans le journal.</p>}
      </div>
    </section>
  );
}
