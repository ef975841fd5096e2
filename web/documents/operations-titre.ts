// Save and print operations of certificates and diplomas.
import { messageErreur } from '../commun/erreurs';
import { enregistrerFichier } from '../bridge/fichiers';
import { intituleTitre, nomFichierTitre, orientationTitre, type TitreOfficiel } from '../formation';
import { imprimerHtml, type ResultatOperation } from './impression';
import { genererPdfTitreBase64 } from './pdf';
import { composerPageTitre, definitionTitreOfficiel, type Noeud } from './titre-officiel';

export interface ResultatTitre {
  ok: boolean;
  chemin?: string;
  message: string;
  definition: Noeud;
}

/** Renders the PDF of a title and saves it as "Certificat-TALMEK-<ref>.pdf" or "Diplome-TALMEK-<ref>.pdf". */
export async function enregistrerTitreOfficiel(t: TitreOfficiel): Promise<ResultatTitre> {
  const definition = definitionTitreOfficiel(t);
  try {
    const { base64 } = await genererPdfTitreBase64(t);
    const r = await enregistrerFichier(nomFichierTitre(t), 'application/pdf', base64, t.ouvrirExterne ?? true);
    return { ok: r.ok, chemin: r.chemin, message: r.message, definition };
  } catch (e) {
    return { ok: false, message: 'Erreur export PDF : ' + messageErreur(e), definition };
  }
}

/** Prints a title through its HTML print page. */
export async function imprimerTitreOfficiel(t: TitreOfficiel): Promise<ResultatOperation & { definition: Noeud }> {
  const definition = definitionTitreOfficiel(t);
  try {
    const r = imprimerHtml(composerPageTitre(t), intituleTitre(t), orientationTitre(t));
    return { ...r, definition };
  } catch (e) {
    return { ok: false, message: 'Erreur impression : ' + messageErreur(e), definition };
  }
}
