// Openers of the training documents (evaluation paper and answer key, certificate, diploma) used
// by the training screen; the application entry plugs them in (`brancherDocumentsFormation`).
import { messageErreur } from '../commun/erreurs';
import { corpsTitre, intituleTitre, nomFichierTitre, type TitreOfficiel } from '../formation';
import type { DefinitionModule } from '../modules/modele';
import { structureCourante } from '../settings/structure';
import { ouvrirDocumentLibre } from './documents-module';
import { documentEvaluation, nomFichierEvaluation, type NatureEvaluation } from './evaluation';
import { imprimerDocument } from './impression';
import { enregistrerTitreOfficiel, imprimerTitreOfficiel } from './operations-titre';
import type { Orientation } from './page';
import { exporterPdf, genererPdfBase64, genererPdfTitreBase64 } from './pdf';

export interface DemandeEvaluation {
  nature: NatureEvaluation;
  module: DefinitionModule;
  apprenant: string;
  /** The learner's stored mark, or null. */
  note: number | null;
  /** The training screen's current choice for papers. */
  orientation: Orientation;
  /** Tells the screen the orientation chosen in the viewer. */
  onChangerOrientation?(o: Orientation): void;
}

/** Opens the viewer on an evaluation paper or its answer key. */
export function ouvrirEvaluation(d: DemandeEvaluation): void {
  let orientation = d.orientation;
  ouvrirDocumentLibre({
    proprietes: (_fermer, statut) => {
      const def = documentEvaluation(d.nature, d.module, orientation, { apprenant: d.apprenant, note: d.note, structure: structureCourante() });
      const nom = nomFichierEvaluation(d.nature, d.module);
      const enregistrer = async (ouvrir: boolean) => {
        try {
          const r = await exporterPdf(def, nom, ouvrir);
          statut(r.message || (ouvrir ? 'Document PDF ouvert.' : 'Document PDF enregistré.'));
        } catch (e) {
          statut('Erreur export PDF : ' + messageErreur(e));
        }
      };
      return {
        ...def,
        typeDocument: 'fiche',
        genererPdfBase64: () => genererPdfBase64(def),
        nomFichierPdf: nom,
        onChangerOrientation: (o: Orientation) => {
          orientation = o;
          d.onChangerOrientation?.(o);
          statut('');
        },
        onImprimer: async () => {
          try {
            const r = await imprimerDocument(def);
            statut(r.message || 'Impression prête.');
          } catch (e) {
            statut('Erreur impression : ' + messageErreur(e));
          }
        },
        onTelechargerPdf: () => enregistrer(false),
        onOuvrirExterne: () => enregistrer(true),
      };
    },
  });
}

/** Opens the certificate viewer on a certificate or diploma; its orientation can be changed there. */
export function ouvrirTitreOfficiel(titre: TitreOfficiel): void {
  let t: TitreOfficiel = { ...titre, orientation: titre.orientation === 'landscape' ? 'landscape' : 'portrait' };
  ouvrirDocumentLibre({
    proprietes: (_fermer, statut) => {
      const enregistrer = async (ouvrir: boolean) => {
        const r = await enregistrerTitreOfficiel({ ...t, ouvrirExterne: ouvrir });
        statut(r.message || (ouvrir ? 'Titre PDF ouvert.' : 'Titre PDF enregistré.'));
      };
      return {
        titre: intituleTitre(t),
        reference: t.reference,
        dateDocument: t.dateDelivrance,
        structure: structureCourante(),
        orientation: t.orientation,
        entetes: [],
        lignes: [],
        signable: true,
        typeDocument: 'fiche',
        modeOfficielTalmek: { apprenant: t.apprenant, corpsTexte: corpsTitre(t, 'visualiseur'), dateReussite: t.dateReussite },
        genererPdfBase64: () => genererPdfTitreBase64(t),
        nomFichierPdf: nomFichierTitre(t),
        onChangerOrientation: (o: Orientation) => {
          t = { ...t, orientation: o };
          statut('');
        },
        onImprimer: async () => {
          const r = await imprimerTitreOfficiel(t);
          statut(r.message || 'Impression du titre officiel prête.');
        },
        onTelechargerPdf: () => enregistrer(false),
        onOuvrirExterne: () => enregistrer(true),
      };
    },
  });
}

/** The openers as the training screen takes them. */
export const ouvreursDocumentsFormation = { ouvrirEvaluation, ouvrirTitreOfficiel };
