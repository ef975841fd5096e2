import { render } from 'preact';
import { App } from './ui/App';
import { brancherDocuments } from './ui/module';
import { extensionsDocumentsModule } from './documents/documents-module';
import './ui/styles.css';

// Document buttons of the module screen and the viewer they open.
brancherDocuments(extensionsDocumentsModule);

render(<App />, document.getElementById('root')!);
