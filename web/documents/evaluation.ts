// Evaluation paper and answer key of a module quiz, as document definitions of the common builder.
import { dateDuJour } from '../commun/format';
import { CODE_PRODUIT, NB_QUESTIONS, POINTS_PAR_QUESTION, SEUIL_REUSSITE, questionsModule } from '../formation';
import { IDENTITE_APPLICATION } from '../modules/identite';
import type { DefinitionModule } from '../modules/modele';
import type { Structure } from '../settings/structure';
import type { OptionsDocument, SectionDocument } from './definition';
import type { Orientation } from './page';

export type NatureEvaluation = 'sujet' | 'corrige';

export interface ContexteEvaluation {
  /** The learner's full name. */
  apprenant: string;
  /** The stored mark, or null when there is none (the key then shows the pass mark). */
  note: number | null;
  structure: Structure;
  maintenant?: Date;
}

/** "sujet-module1-fxt.pdf" or "corrige-module1-fxt.pdf": the viewer's and the saved file's name. */
export function nomFichierEvaluation(nature: NatureEvaluation, module: DefinitionModule): string {
  return `${nature}-${module.id}-${CODE_PRODUIT.toLowerCase()}.pdf`;
}

export function titreEvaluation(nature: NatureEvaluation, module: DefinitionModule): string {
  return (nature === 'sujet' ? "Sujet d'évaluation officielle — " : "Corrigé officiel d'évaluation — ") + module.nom;
}

export function documentEvaluation(nature: NatureEvaluation, module: DefinitionModule, orientation: Orientation, c: ContexteEvaluation): OptionsDocument {
  const n = module.nom;
  const o = module.objetCentral;
  const total = NB_QUESTIONS * POINTS_PAR_QUESTION;
  const consignes: SectionDocument =
    nature === 'sujet'
      ? {
          titre: `Consignes de l'évaluation (/${total})`,
          paragraphes: [
            `Apprenant : ${c.apprenant} · Module : ${n} (${o}).`,
            `Cochez une seule réponse par question (${NB_QUESTIONS} questions × ${POINTS_PAR_QUESTION} points = ${total} points, seuil de réussite : ${SEUIL_REUSSITE}/${total}).`,
          ],
          encadre: 'simple',
        }
      : {
          titre: `Rappel pédagogique & barème (/${total})`,
          paragraphes: [
            `Apprenant : ${c.apprenant} · Module évalué : ${n} (${o}).`,
            `Note validée : ${c.note ?? SEUIL_REUSSITE}/${total} (seuil officiel : ${SEUIL_REUSSITE}/${total} — ${POINTS_PAR_QUESTION} points par bonne réponse).`,
          ],
          encadre: 'simple',
        };
  const questions: SectionDocument[] = questionsModule(module).map((q, i) => {
    const titre = `Question ${i + 1}/${NB_QUESTIONS} — ${q.enonce}`;
    if (nature === 'sujet') return { titre, paragraphes: [], points: q.options.map((opt) => '[ ] ' + opt) };
    return {
      titre,
      paragraphes: [`Bonne réponse : ${q.options[q.bonneIndex]}`, `Explication : ${q.explication}`],
      points: q.options.map((opt, k) => (k === q.bonneIndex ? '[X] ' : '[ ] ') + opt),
      encadre: 'juridique',
    };
  });
  return {
    titre: titreEvaluation(nature, module),
    sousTitre: `${IDENTITE_APPLICATION.nom} · Formation hors ligne certifiante`,
    reference: `${nature === 'sujet' ? 'SUJ' : 'CORR'}-${CODE_PRODUIT}-${module.id.toUpperCase()}`,
    dateDocument: dateDuJour(c.maintenant),
    structure: c.structure,
    orientation,
    entetes: [],
    lignes: [],
    sections: [consignes, ...questions],
    signable: false,
  };
}
