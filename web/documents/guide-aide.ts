// The printable help guide: the same content as the help screen, built from the module
// definitions so that it follows the configuration.
import { dateDuJour } from '../commun/format';
import { MODULES } from '../modules';
import { IDENTITE_APPLICATION } from '../modules/identite';
import type { DefinitionModule } from '../modules/modele';
import type { Structure } from '../settings/structure';
import type { OptionsDocument, SectionDocument } from './definition';
import type { Orientation } from './page';
import { CODE_PRODUIT } from './rapports';

export function nomFichierGuide(): string {
  return 'Guide-Aide-' + CODE_PRODUIT.toLowerCase() + '.pdf';
}

/** The guide's sections: three general ones, then one per module in module order. */
export function sectionsGuide(modules: readonly DefinitionModule[] = MODULES): SectionDocument[] {
  const nom = IDENTITE_APPLICATION.nom;
  return [
    {
      titre: '1. Travail 100 % hors ligne et données sur votre appareil',
      encadre: 'simple',
      paragraphes: [
        'Toutes vos données dans ' + nom + ' sont enregistrées directement sur votre téléphone ou votre ordinateur.',
        'Aucune connexion Internet n\'est demandée pour saisir vos fiches, rechercher, filtrer, calculer, imprimer ou enregistrer vos documents PDF et CSV.',
      ],
    },
    {
      titre: '2. Mises à jour ponctuelles sans perte de données',
      encadre: 'simple',
      paragraphes: [
        'Aucune mise à jour ne se lance toute seule en arrière-plan. Ouvrez « Mises à jour & Nouveautés » quand vous le souhaitez pour lire le journal des améliorations en français clair ou vérifier si une nouvelle version certifiée est disponible.',
        'Avant chaque mise à jour, une sauvegarde locale automatique protège toutes vos fiches sur cet appareil.',
      ],
    },
    {
      titre: '3. Sauvegardes chiffrées et verrouillage par code PIN',
      encadre: 'simple',
      paragraphes: [
        'Dans Paramètres, exportez régulièrement une sauvegarde chiffrée protégée par votre phrase secrète. Verrouillez votre session en un geste avec le bouton cadenas en haut à droite.',
      ],
    },
    ...modules.map((m) => ({
      titre: 'Module : ' + m.nom + ' (' + m.objetCentral + ')',
      paragraphes: [
        'Document officiel associé : ' + (m.documents[0]?.nom ?? 'Pièce A4') + '.',
        'Champs principaux : ' + m.champs.slice(0, 6).map((c) => c.libelle).join(', ') + '.',
      ],
      points: [
        'Appuyez sur « + » pour créer un nouvel enregistrement.',
        'Ouvrez une ligne pour consulter la fiche complète, partager sur WhatsApp, afficher « Aperçu & PDF A4 » ou « Imprimer ».',
        'Utilisez « Fiche vierge » en tête de liste pour imprimer un relevé papier de terrain.',
      ],
    })),
  ];
}

export function composerGuideAide(
  structure: Structure,
  orientation: Orientation = 'portrait',
  modules: readonly DefinitionModule[] = MODULES,
): OptionsDocument {
  return {
    titre: "Guide d'utilisation hors ligne — " + IDENTITE_APPLICATION.nom,
    sousTitre: 'Manuel pratique pas-à-pas · Version ' + IDENTITE_APPLICATION.version,
    reference: 'AIDE-' + CODE_PRODUIT,
    dateDocument: dateDuJour(),
    structure,
    orientation,
    entetes: [],
    lignes: [],
    sections: sectionsGuide(modules),
    signable: false,
  };
}
