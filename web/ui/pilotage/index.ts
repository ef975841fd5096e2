// Money screens, dashboard cards and record-sheet sections: what the ui root uses.
export { CartesPilotage } from './CartesAccueil';
export { OutilsPilotage } from './OutilsAccueil';
export { SectionsFiche } from './SectionsFiche';
export { EcranVersementsJour } from './EcranVersementsJour';
export { EcranReleve } from './EcranReleve';
export { EcranRentabilite } from './EcranRentabilite';
export { brancherDocumentsPilotage, type DocumentsPilotage } from './documents';
