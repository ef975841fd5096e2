// Marking of a module evaluation, the never-lower rule for stored results, and the certificate
// and diploma references.
import { dateDuJour } from '../commun/format';
import { IDENTITE_APPLICATION } from '../modules/identite';
import type { DefinitionModule } from '../modules/modele';
import { questionsModule, type QuestionQuiz } from './questions';

/** Pass mark, out of 20. */
export const SEUIL_REUSSITE = 14;
export const POINTS_PAR_QUESTION = 4;
export const NB_QUESTIONS = 5;
/** The application's three-letter product code ("FXT"). */
export const CODE_PRODUIT = IDENTITE_APPLICATION.prefixeHwid;

export const MESSAGE_QUIZ_INCOMPLET = 'Répondez à l\'ensemble des 5 questions avant de valider votre évaluation.';

/** A row of the `formation` table: one learner's result in one module. */
export interface ResultatFormation {
  /** learner + "::" + module id */
  id: string;
  apprenant_id: string;
  module_id: string;
  etat: 'reussi' | 'en_cours';
  /** Best mark so far, 0 to 20 in steps of 4. */
  note: number;
  /** DD/MM/YYYY, set at the first pass. */
  date_reussite?: string;
  date_delivrance?: string;
  /** Certificate number, set at the first evaluation. */
  reference: string;
}

export function idResultat(apprenant: string, moduleId: string): string {
  return apprenant + '::' + moduleId;
}

/** A stored mark, or null when the value is not a finite number. */
export function noteValide(v: unknown): number | null {
  if (typeof v === 'number') return Number.isFinite(v) ? v : null;
  if (typeof v === 'string' && v.trim() !== '') {
    const n = Number(v);
    return Number.isFinite(n) ? n : null;
  }
  return null;
}

export function estReussi(note: number | null | undefined): boolean {
  return typeof note === 'number' && note >= SEUIL_REUSSITE;
}

export type EtatAffiche = 'À commencer' | 'Réussi' | 'À reprendre';

export function etatAffiche(note: number | null | undefined): EtatAffiche {
  if (note === null || note === undefined) return 'À commencer';
  return estReussi(note) ? 'Réussi' : 'À reprendre';
}

const quatreDerniersChiffres = (ms: number) => String(Math.trunc(ms)).slice(-4);

/** "CERT-FXT-MODULE1-4821": a new certificate number, from the time in milliseconds. */
export function referenceCertificat(moduleId: string, ms: number): string {
  return `CERT-${CODE_PRODUIT}-${moduleId.toUpperCase()}-${quatreDerniersChiffres(ms)}`;
}

/** What a certificate shows when its row carries no number. */
export function referenceCertificatParDefaut(moduleId: string): string {
  return `CERT-${CODE_PRODUIT}-${moduleId.toUpperCase()}`;
}

/** "DIPL-FXT-4821": a diploma is numbered anew at each opening. */
export function referenceDiplome(ms: number): string {
  return `DIPL-${CODE_PRODUIT}-${quatreDerniersChiffres(ms)}`;
}

/** Answers are option indexes per question, in question order; anything else is no answer. */
export type Reponses = readonly (number | null | undefined)[];

const estReponse = (v: unknown): v is number => typeof v === 'number' && Number.isInteger(v) && v >= 0 && v <= 2;

export type Evaluation =
  | { ok: false; message: string }
  | {
      ok: true;
      /** The row to store (insert or replace). */
      ligne: ResultatFormation;
      /** This attempt's mark and right answers. */
      note: number;
      bonnes: number;
      message: string;
    };

/** Counts the right answers; null when a question has no answer. */
export function compterBonnes(questions: readonly QuestionQuiz[], reponses: Reponses): number | null {
  let bonnes = 0;
  for (let i = 0; i < questions.length; i++) {
    const r = reponses[i];
    if (!estReponse(r)) return null;
    if (r === questions[i]!.bonneIndex) bonnes++;
  }
  return bonnes;
}

/**
 * Marks an attempt against the stored row: the best mark is kept, the reference is fixed at the
 * first evaluation and the dates at the first pass, so a later failure never lowers a passed
 * module.
 */
export function evaluer(
  module: DefinitionModule,
  apprenant: string,
  reponses: Reponses,
  stockee: Partial<ResultatFormation> | undefined,
  maintenant: Date = new Date(),
): Evaluation {
  const questions = questionsModule(module);
  const bonnes = compterBonnes(questions, reponses);
  if (bonnes === null) return { ok: false, message: MESSAGE_QUIZ_INCOMPLET };
  const note = POINTS_PAR_QUESTION * bonnes;
  const meilleure = Math.max(noteValide(stockee?.note) ?? 0, note);
  const texte = (v: unknown) => (typeof v === 'string' && v.trim() !== '' ? v : undefined);
  const reference = texte(stockee?.reference) ?? referenceCertificat(module.id, maintenant.getTime());
  const ligne: ResultatFormation = {
    id: idResultat(apprenant, module.id),
    apprenant_id: apprenant,
    module_id: module.id,
    etat: estReussi(meilleure) ? 'reussi' : 'en_cours',
    note: meilleure,
    reference,
  };
  const aujourdHui = dateDuJour(maintenant);
  const dateReussite = texte(stockee?.date_reussite) ?? (estReussi(meilleure) ? aujourdHui : undefined);
  const dateDelivrance = texte(stockee?.date_delivrance) ?? (estReussi(meilleure) ? aujourdHui : undefined);
  if (dateReussite) ligne.date_reussite = dateReussite;
  if (dateDelivrance) ligne.date_delivrance = dateDelivrance;
  const message = estReussi(note)
    ? `Évaluation réussie pour « ${module.nom} » : ${note}/20 (${bonnes}/5 bonnes réponses). Certificat et corrigé officiels débloqués !`
    : `Note obtenue : ${note}/20 (${bonnes}/5). Le seuil requis est de ${SEUIL_REUSSITE}/20 — relisez le sujet ou le guide et réessayez.`;
  return { ok: true, ligne, note, bonnes, message };
}
