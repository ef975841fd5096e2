// The application proper, loaded by the entry once the start-up reads are under way: the only
// place that joins the document engine to the screens.
import { render } from 'preact';
import { App } from './ui/App';
import { brancherDocuments } from './ui/module/extensions';
import { brancherDocumentsCoquille } from './ui/shell/extensions';
import { brancherDocumentsFormation } from './ui/formation/documents';
import { extensionsDocumentsModule, ouvreursDocumentsCoquille, ouvreursDocumentsFormation, ouvreursDocumentsPilotage } from './documents';
import { brancherDocumentsPilotage } from './ui/pilotage/documents';

// Document buttons of the module screen and the viewer they open.
brancherDocuments(extensionsDocumentsModule);
// Synthesis report of the dashboard, PDF and print of the journal.
brancherDocumentsCoquille(ouvreursDocumentsCoquille);
// Driver statement and profitability documents of the money screens.
brancherDocumentsPilotage(ouvreursDocumentsPilotage);
// Evaluation papers, answer keys, certificates and the diploma of the training screen.
brancherDocumentsFormation(ouvreursDocumentsFormation);

export function demarrerApplication(racine: HTMLElement): void {
  render(<App />, racine);
}
