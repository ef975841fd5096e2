// Public entry points of the document engine; other folders (the application entry, test
// pages) import documents through this file.
export * from './page';
export * from './definition';
export * from './composition';
export * from './pdf';
export * from './impression';
export * from './operations';
export * from './apercu';
export { VisualiseurDocument, type ProprietesVisualiseur, type ModeOfficielTalmek } from './VisualiseurDocument';
export { SelecteurOrientation, type ProprietesSelecteurOrientation } from './SelecteurOrientation';
export { BarreAlignement, appliquerChoix, libelleCible, type PorteeAlignement, type SelectionAlignement, type ProprietesBarreAlignement } from './BarreAlignement';
export { extensionsDocumentsModule, ouvrirDocumentModule, ouvrirDocumentCompose, fermerDocument, type DemandeModule } from './documents-module';
export { ouvreursDocumentsCoquille, ouvrirRapportSynthese, ouvrirGuideAide } from './ouverture-rapports';
export { composerGuideAide, nomFichierGuide, sectionsGuide } from './guide-aide';
export * from './evaluation';
export * from './titre-officiel';
export * from './operations-titre';
export { ouvreursDocumentsFormation, ouvrirEvaluation, ouvrirTitreOfficiel, type DemandeEvaluation } from './ouverture-formation';
