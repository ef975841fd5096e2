// Training screen: progress of the signed-in learner, one card per module (practice in training
// mode, evaluation, paper, answer key, certificate), the quiz form and the diploma card.
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import { useActionUnique } from '../../commun/actionUnique';
import { messageErreur } from '../../commun/erreurs';
import {
  NB_QUESTIONS,
  SEUIL_REUSSITE,
  compterFichesFormation,
  enregistrerEvaluation,
  estReussi,
  etatAffiche,
  lireResultats,
  questionsModule,
  titreCertificat,
  titreDiplome,
  type OrientationTitre,
  type ResultatModule,
} from '../../formation';
import { IDENTITE_APPLICATION } from '../../modules/identite';
import { MODULES } from '../../modules';
import type { DefinitionModule } from '../../modules/modele';
import { useCoquille } from '../shell/contexte';
import { documentsFormation } from './documents';
import './formation.css';

const CLASSE_ETAT = { 'À commencer': 'a-commencer', Réussi: 'reussi', 'À reprendre': 'a-reprendre' } as const;

export function EcranFormation() {
  const c = useCoquille();
  const modules = MODULES;
  const apprenant = c.compte?.nom_complet || c.compte?.identifiant || '';
  const documents = documentsFormation();
  const [resultats, setResultats] = useState<Record<string, ResultatModule>>({});
  /** Training records per module; null until the first count has answered. */
  const [fichesFormation, setFichesFormation] = useState<Record<string, number> | null>(null);
  const [message, setMessage] = useState('');
  const [quiz, setQuiz] = useState<DefinitionModule | null>(null);
  const [reponses, setReponses] = useState<(number | null)[]>([]);
  const [envoi, setEnvoi] = useState(false);
  const [orientation, setOrientation] = useState<OrientationTitre>('portrait');
  const titreQuiz = useRef<HTMLHeadingElement>(null);
  const ecran = useRef<HTMLElement>(null);
  /** Module whose evaluation button takes the focus back once its quiz has closed. */
  const [retourFocus, setRetourFocus] = useState<string | null>(null);

  const charger = useCallback(async () => {
    try {
      const [r, n] = await Promise.all([lireResultats(apprenant), compterFichesFormation(modules)]);
      setResultats(r);
      setFichesFormation(n);
    } catch (e) {
      setMessage(messageErreur(e));
    }
  }, [apprenant, modules]);

  useEffect(() => {
    void charger();
  }, [charger]);

  // The opened quiz takes the focus, so a keyboard user starts on its first question; once it
  // closes, the focus goes back to the module's evaluation button.
  useEffect(() => {
    if (quiz) titreQuiz.current?.focus();
    else if (retourFocus) {
      ecran.current?.querySelector<HTMLElement>(`[data-testid="evaluer-${retourFocus}"]`)?.focus();
      setRetourFocus(null);
    }
  }, [quiz, retourFocus]);

  const note = (m: DefinitionModule) => resultats[m.id]?.note ?? null;
  const reussis = modules.filter((m) => estReussi(note(m))).length;
  const diplome = modules.length > 0 && reussis === modules.length;

  const ouvrirQuiz = (m: DefinitionModule) => {
    setQuiz(m);
    setReponses(Array(NB_QUESTIONS).fill(null));
    setMessage('');
  };
  const fermerQuiz = () => {
    setRetourFocus(quiz?.id ?? null);
    setQuiz(null);
    setReponses([]);
  };

  // The submit button stays enabled while the answers are checked (a disabled button would lose
  // the focus, and the message would leave a keyboard user nowhere): a second press is ignored.
  const uneFois = useActionUnique();
  const soumettre = (e: Event) => {
    e.preventDefault();
    return uneFois(soumettreMaintenant);
  };
  const soumettreMaintenant = async () => {
    if (!quiz) return;
    setEnvoi(true);
    try {
      const r = await enregistrerEvaluation(quiz, apprenant, reponses);
      // The cards show the new result when the form closes.
      if (r.ok) await charger();
      setMessage(r.message);
      if (r.ok) fermerQuiz();
    } catch (err) {
      setMessage(messageErreur(err));
    } finally {
      setEnvoi(false);
    }
  };

  const ouvrirSujet = (nature: 'sujet' | 'corrige', m: DefinitionModule) =>
    documents?.ouvrirEvaluation({ nature, module: m, apprenant, note: note(m), orientation, onChangerOrientation: setOrientation });

  return (
    <section
      class="ecran ecran-formation"
      data-testid="ecran-formation"
      data-etat={fichesFormation ? 'pret' : message ? 'erreur' : 'chargement'}
      aria-busy={fichesFormation || message ? undefined : 'true'}
      ref={ecran}
    >
      <h2>{'Formation officielle — ' + IDENTITE_APPLICATION.nom}</h2>
      <p class="progression-formation" data-testid="progression-formation">
        {`Apprenant : ${apprenant} · Progression : ${reussis} module(s) réussi(s) sur ${modules.length} (seuil de réussite : ${SEUIL_REUSSITE}/20).`}
      </p>
      {message && (
        <div class="boite-info bandeau-info" role="status" data-testid="info-formation">
          <span>{message}</span>
          <button type="button" class="bouton bouton-discret" onClick={() => setMessage('')}>
            Fermer
          </button>
        </div>
      )}

      {quiz && (
        <form class="carte quiz-formation" data-testid="quiz-formation" onSubmit={(e) => void soumettre(e)} aria-labelledby="titre-quiz-formation">
          <div class="entete-ecran">
            <h3 id="titre-quiz-formation" ref={titreQuiz} tabIndex={-1}>
              {`Évaluation vérifiée — ${quiz.nom} (notée sur 20)`}
            </h3>
            {documents && (
              <button type="button" class="bouton" onClick={() => ouvrirSujet('sujet', quiz)}>
                Sujet PDF / Imprimer
              </button>
            )}
          </div>
          {questionsModule(quiz).map((q, i) => (
            <fieldset key={q.id} class="question-quiz">
              <legend>{`Question ${i + 1}/${NB_QUESTIONS} — ${q.enonce}`}</legend>
              {q.options.map((option, k) => (
                <label key={k} class="option-quiz">
                  <input
                    type="radio"
                    name={`quiz-${quiz.id}-${q.id}`}
                    value={String(k)}
                    checked={reponses[i] === k}
                    onChange={() => setReponses((r) => r.map((v, j) => (j === i ? k : v)))}
                  />
                  <span>{option}</span>
                </label>
              ))}
            </fieldset>
          ))}
          <div class="actions">
            <button type="button" class="bouton" onClick={fermerQuiz}>
              Annuler
            </button>
            <button type="submit" class="bouton bouton-principal" data-testid="soumettre-quiz-formation" aria-busy={envoi || undefined}>
              Corriger et noter (/20)
            </button>
          </div>
        </form>
      )}

      {diplome && (
        <div class="carte carte-diplome" data-testid="carte-diplome">
          <h3>Diplôme officiel TALMEK de fin de formation acquis</h3>
          <p>{`Tous les ${modules.length} modules ont atteint le seuil de ${SEUIL_REUSSITE}/20.`}</p>
          {documents && (
            <button type="button" class="bouton bouton-principal" data-testid="ouvrir-diplome-officiel" onClick={() => documents.ouvrirTitreOfficiel(titreDiplome(apprenant))}>
              Ouvrir le diplôme officiel TALMEK
            </button>
          )}
        </div>
      )}

      <ul class="cartes-formation" aria-label="Modules de formation">
        {modules.map((m) => {
          const n = note(m);
          const etat = etatAffiche(n);
          return (
            <li key={m.id} class="carte carte-formation" data-testid={'carte-formation-' + m.id}>
              <div class="titre-carte-formation">
                <h3>{m.nom}</h3>
                <span class={'badge badge-formation ' + CLASSE_ETAT[etat]} data-testid={'etat-formation-' + m.id}>
                  {etat}
                </span>
              </div>
              <p class="texte-discret">
                {`Exercice guidé sur « ${m.objetCentral} » · Fiches d'entraînement créées : ${fichesFormation ? (fichesFormation[m.id] ?? 0) : '…'} · Note : ${n === null ? 'À évaluer' : n + '/20'}`}
              </p>
              <div class="actions">
                <button type="button" class="bouton bouton-principal" onClick={() => c.demarrerFormation(m.id)}>
                  S'entraîner en mode formation
                </button>
                <button type="button" class="bouton" data-testid={'evaluer-' + m.id} onClick={() => ouvrirQuiz(m)}>
                  Passer l'évaluation (/20)
                </button>
                {documents && (
                  <button type="button" class="bouton" data-testid={'sujet-pdf-' + m.id} onClick={() => ouvrirSujet('sujet', m)}>
                    Sujet PDF
                  </button>
                )}
                {documents && estReussi(n) && (
                  <>
                    <button type="button" class="bouton" data-testid={'corrige-pdf-' + m.id} onClick={() => ouvrirSujet('corrige', m)}>
                      Corrigé PDF
                    </button>
                    <button
                      type="button"
                      class="bouton"
                      data-testid={'certificat-' + m.id}
                      onClick={() => documents.ouvrirTitreOfficiel(titreCertificat(m, apprenant, resultats[m.id]))}
                    >
                      Certificat officiel
                    </button>
                  </>
                )}
              </div>
            </li>
          );
        })}
      </ul>
    </section>
  );
}

