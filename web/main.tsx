// Application entry: the only place that joins the document engine to the screens.
import { render } from 'preact';
import { App } from './ui/App';
import { brancherDocuments } from './ui/module';
import { brancherDocumentsCoquille } from './ui/shell/extensions';
import { brancherDocumentsFormation } from './ui/formation/documents';
import { extensionsDocumentsModule, ouvreursDocumentsCoquille, ouvreursDocumentsFormation } from './documents';
import './ui/styles.css';

// Document buttons of the module screen and the viewer they open.
brancherDocuments(extensionsDocumentsModule);
// Synthesis report of the dashboard, PDF and print of the journal.
brancherDocumentsCoquille(ouvreursDocumentsCoquille);
// Evaluation papers, answer keys, certificates and the diploma of the training screen.
brancherDocumentsFormation(ouvreursDocumentsFormation);

render(<App />, document.getElementById('root')!);
