export interface IdentiteApplication {
  nom: string;
  finalite: string;
  identifiantPaquet: string;
  prefixeHwid: string;
  version: string;
}

export const IDENTITE_APPLICATION: IdentiteApplication = {
  nom: 'TALMEK Flotix',
  finalite:
    "Système intégral hors ligne de gestion administrative, financière, technique et contractuelle du transport urbain africain (taxis-motos, taxis, bus, minibus et flottes) : flotte et conducteurs, contrats d'exploitation (32 500 FCFA/semaine Lun-Ven, pourcentages ou forfaits) et d'acquisition progressive (Compte A et Compte B séparés), suivi des versements et arriérés sans saisie de courses individuelles, entretiens/pannes/immobilisations, accidents avec contributions solidaires (Cat. C, B, A), rentabilité réelle par véhicule et 30 documents contractuels officiels.",
  identifiantPaquet: 'com.talmek.flotix',
  prefixeHwid: 'FXT',
  version: '2.1.0',
};
