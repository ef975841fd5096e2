// Official title records (module certificate, end-of-training diploma): how they are made from a
// stored result, their wordings and file names.
import { dateDuJour } from '../commun/format';
import { IDENTITE_APPLICATION } from '../modules/identite';
import type { DefinitionModule } from '../modules/modele';
import { EDITEUR } from './editeur';
import { SEUIL_REUSSITE, referenceCertificatParDefaut, referenceDiplome } from './notation';
import type { ResultatModule } from './resultats';

export type OrientationTitre = 'portrait' | 'landscape';

export interface TitreOfficiel {
  typeTitre: 'certificat' | 'diplome';
  apprenant: string;
  /** Certificate only. */
  moduleNom?: string;
  /** Certificate only. */
  note?: number;
  dateReussite: string;
  dateDelivrance: string;
  reference: string;
  /** Default "portrait". */
  orientation?: OrientationTitre;
  /** Open the saved PDF; default true. */
  ouvrirExterne?: boolean;
}

export const INTITULE_CERTIFICAT = 'CERTIFICAT OFFICIEL DE RÉUSSITE DE MODULE';
export const INTITULE_DIPLOME = 'DIPLÔME OFFICIEL TALMEK DE FIN DE FORMATION';
/** Number of business modules the diploma wording names. */
const NB_MODULES_DIPLOME = 5;

export function intituleTitre(t: Pick<TitreOfficiel, 'typeTitre'>): string {
  return t.typeTitre === 'diplome' ? INTITULE_DIPLOME : INTITULE_CERTIFICAT;
}

export function orientationTitre(t: Pick<TitreOfficiel, 'orientation'>): OrientationTitre {
  return t.orientation === 'landscape' ? 'landscape' : 'portrait';
}

/** Where a body text is printed: each place has its own wording. */
export type SupportTitre = 'pdf' | 'impression' | 'visualiseur';

export function corpsTitre(t: TitreOfficiel, support: SupportTitre): string {
  const app = IDENTITE_APPLICATION.nom;
  const e = EDITEUR.nom;
  if (t.typeTitre === 'diplome') {
    if (support === 'visualiseur') {
      return `${e} certifie que ${t.apprenant} a réussi l'intégralité des ${NB_MODULES_DIPLOME} modules de formation officielle à l'utilisation de ${app}.`;
    }
    return `${e} certifie que ${t.apprenant} a complété et réussi avec succès l'ensemble des ${NB_MODULES_DIPLOME} modules de la formation officielle à l'utilisation de l'application métier ${app} (v${IDENTITE_APPLICATION.version}).`;
  }
  const module = t.moduleNom ?? '';
  const note = t.note ?? 0;
  if (support === 'visualiseur') return `${e} certifie que ${t.apprenant} a réussi le module « ${module} » de ${app} avec la note vérifiée de ${note}/20.`;
  const fin = support === 'pdf' ? `, avec la note vérifiée de ${note}/20 (seuil requis : ${SEUIL_REUSSITE}/20).` : `, avec la note vérifiée de ${note}/20.`;
  return `${e} certifie que ${t.apprenant} a réussi avec succès le module « ${module} » de la formation officielle à l'utilisation de ${app}${fin}`;
}

/** The details table of the PDF: label and value per row. */
export function detailsTitre(t: TitreOfficiel): [string, string][] {
  const app = `${IDENTITE_APPLICATION.nom} (v${IDENTITE_APPLICATION.version})`;
  return [
    ['Application métier', app],
    t.typeTitre === 'diplome'
      ? ['Parcours validé', `Intégralité des ${NB_MODULES_DIPLOME} modules métier`]
      : ['Module validé', `${t.moduleNom ?? ''} — Note ${t.note ?? 0}/20`],
    ['Date de réussite / Date de délivrance', `${t.dateReussite} / ${t.dateDelivrance}`],
  ];
}

/** "Certificat-TALMEK-<reference>.pdf" or "Diplome-TALMEK-<reference>.pdf". */
export function nomFichierTitre(t: Pick<TitreOfficiel, 'typeTitre' | 'reference'>): string {
  return `${t.typeTitre === 'diplome' ? 'Diplome' : 'Certificat'}-${EDITEUR.nom}-${t.reference}.pdf`;
}

/** The certificate of a passed module from its stored row; today and a default number stand in for what is missing. */
export function titreCertificat(module: DefinitionModule, apprenant: string, resultat: ResultatModule | undefined, maintenant: Date = new Date()): TitreOfficiel {
  const l = resultat?.ligne ?? {};
  const texte = (v: unknown) => (typeof v === 'string' && v.trim() !== '' ? v : undefined);
  const aujourdHui = dateDuJour(maintenant);
  return {
    typeTitre: 'certificat',
    apprenant,
    moduleNom: module.nom,
    note: resultat?.note ?? 0,
    dateReussite: texte(l.date_reussite) ?? aujourdHui,
    dateDelivrance: texte(l.date_delivrance) ?? aujourdHui,
    reference: texte(l.reference) ?? referenceCertificatParDefaut(module.id),
    orientation: 'portrait',
    ouvrirExterne: true,
  };
}

/** The diploma: not stored, dated today and numbered anew at each opening. */
export function titreDiplome(apprenant: string, maintenant: Date = new Date()): TitreOfficiel {
  const aujourdHui = dateDuJour(maintenant);
  return {
    typeTitre: 'diplome',
    apprenant,
    dateReussite: aujourdHui,
    dateDelivrance: aujourdHui,
    reference: referenceDiplome(maintenant.getTime()),
    orientation: 'portrait',
    ouvrirExterne: true,
  };
}
