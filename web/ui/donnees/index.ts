// Backups and synchronisation on screen: the entry buttons and the shell's layer.
export { OutilsDonnees, FICHIERS_PAQUET, FICHIERS_SAUVEGARDE } from './OutilsDonnees';
export { COUCHES_DONNEES, CouchesDonnees } from './CouchesDonnees';
export { ModaleConflitsSync, lignesComparaison, texteValeur, BADGES_SOURCE } from './ModaleConflitsSync';
export { ModaleSauvegarde } from './ModaleSauvegarde';
export { ouvrirDialogueSauvegarde, fermerDialogueSauvegarde, dialogueSauvegarde } from './etat';
