// Openers of the shell documents used by the dashboard, the journal screen and the help screen; the application
// entry plugs them into the shell (`brancherDocumentsCoquille`).
import { MODULES } from '../modules';
import type { Fiche } from '../modules/modele';
import { structureCourante } from '../settings/structure';
import { lireTable } from '../store';
import type { EntreeJournal } from '../store/journal';
import { imprimerDocumentCompose, ouvrirDocumentCompose } from './documents-module';
import { composerDocumentJournal, composerRapportSynthese, nomFichierJournal, nomFichierSynthese } from './rapports';
import { composerGuideAide, nomFichierGuide } from './guide-aide';

/** Reads every module table (or takes the given ones) and opens the synthesis report. */
export async function ouvrirRapportSynthese(collaborateur: boolean, tables?: Record<string, Fiche[]>): Promise<void> {
  const donnees: Record<string, Fiche[]> = { ...(tables ?? {}) };
  if (!tables) {
    await Promise.all(
      MODULES.map(async (m) => {
        donnees[m.table] = await lireTable<Fiche>(m.table).catch(() => []);
      }),
    );
  }
  ouvrirDocumentCompose({
    composer: (o) => composerRapportSynthese(donnees, structureCourante(), collaborateur, o),
    nomFichier: nomFichierSynthese,
    orientation: 'portrait',
  });
}

export function ouvrirDocumentJournal(entrees: EntreeJournal[], messageVerification: string): void {
  ouvrirDocumentCompose({
    composer: (o) => composerDocumentJournal(entrees, messageVerification, structureCourante(), o),
    nomFichier: nomFichierJournal,
    orientation: 'landscape',
    typeDocument: 'liste',
  });
}

export function imprimerDocumentJournal(entrees: EntreeJournal[], messageVerification: string): Promise<string> {
  return imprimerDocumentCompose(composerDocumentJournal(entrees, messageVerification, structureCourante(), 'landscape'));
}

/** The help guide in the viewer (portrait; the viewer may turn it); `surResultat` hears each save or print. */
export function ouvrirGuideAide(surResultat?: (message: string) => void): void {
  ouvrirDocumentCompose({
    composer: (o) => composerGuideAide(structureCourante(), o),
    nomFichier: nomFichierGuide,
    orientation: 'portrait',
    messages: { pdfEnregistre: 'Guide PDF enregistré.', pdfOuvert: 'Guide PDF enregistré.' },
    surResultat,
  });
}

/** The openers as the shell takes them. */
export const ouvreursDocumentsCoquille = { ouvrirRapportSynthese, ouvrirDocumentJournal, imprimerDocumentJournal, ouvrirGuideAide };
