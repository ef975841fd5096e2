// Due dates and alerts: insurance and technical inspection falling due or past due, non-compliant
// or blocked vehicles, maintenance whose next date is reached or near, contracts ended but still
// active or ending soon, drivers in arrears. Each alert names the record it opens.
import type { Fiche } from '../modules/modele';
import { formaterMontant } from '../commun/format';
import { texte } from '../modules/regles';
import { cleTexte, type DonneesPilotage } from './donnees';
import { jourDeTexte, texteDeJour, type Jour } from './jours';
import { soldesConducteurs, type SoldeContrat } from './soldes';

export type CategorieAlerte = 'assurance' | 'visite' | 'conformite' | 'entretien' | 'contrat' | 'arrieres';
/** "retard": past due or blocking; "proche": within the warning window. */
export type GraviteAlerte = 'retard' | 'proche';

export interface Alerte {
  /** Stable key (category and record id). */
  cle: string;
  categorie: CategorieAlerte;
  gravite: GraviteAlerte;
  /** What is concerned (registration, contract number, driver). */
  sujet: string;
  texte: string;
  /** Days until the date (negative: days past it); absent for alerts without a date. */
  jours?: number;
  moduleId: string;
  ficheId: string;
}

export interface ReglagesAlertes {
  /** Days before an insurance or inspection due date from which it is announced. */
  joursAssurance: number;
  /** Non-compliant or blocked vehicles are announced. */
  signalerNonConformes: boolean;
  /** Calendar maintenance reminders for vehicles whose mileage is unknown (0). */
  rappelSansKm: boolean;
  /** Days before a next maintenance date from which it is announced. */
  joursEntretien: number;
  /** Days before a contract's end from which it is announced. */
  joursFinContrat: number;
}

export const REGLAGES_ALERTES_DEFAUT: ReglagesAlertes = {
  joursAssurance: 30,
  signalerNonConformes: true,
  rappelSansKm: true,
  joursEntretien: 7,
  joursFinContrat: 30,
};

/** Vehicles no longer run by the fleet: no due-date alert for them. */
const STATUTS_HORS_FLOTTE = ['Archivé', 'Transfert de propriété finalisé'];

const pluriel = (n: number, mot: string) => `${n} ${mot}${n > 1 ? 's' : ''}`;

/** "aujourd'hui", "dans 3 jours", "depuis 12 jours" for a day difference. */
export function delaiTexte(jours: number): string {
  if (jours === 0) return "aujourd'hui";
  return jours > 0 ? 'dans ' + pluriel(jours, 'jour') : 'depuis ' + pluriel(-jours, 'jour');
}

const id = (f: Fiche) => texte(f.id as string);
const immat = (f: Fiche) => texte(f.immatriculation).trim() || '—';

function alerteEcheance(
  liste: Alerte[],
  v: Fiche,
  categorie: 'assurance' | 'visite',
  cle: string,
  nom: string,
  aujourdhui: Jour,
  fenetre: number,
): void {
  const j = jourDeTexte(v[cle]);
  if (j === null) return;
  const ecart = j - aujourdhui;
  if (ecart > fenetre) return;
  const date = texteDeJour(j);
  liste.push({
    cle: `${categorie}:${id(v)}`,
    categorie,
    gravite: ecart < 0 ? 'retard' : 'proche',
    sujet: immat(v),
    texte: ecart < 0 ? `${nom} échue le ${date} (${delaiTexte(ecart)})` : `${nom} à renouveler le ${date} (${delaiTexte(ecart)})`,
    jours: ecart,
    moduleId: 'module1',
    ficheId: id(v),
  });
}

/** The alerts of the data on a day, past due first, then by nearest date. */
export function calculerAlertes(
  d: DonneesPilotage,
  aujourdhui: Jour,
  soldes: readonly SoldeContrat[],
  reglages: ReglagesAlertes = REGLAGES_ALERTES_DEFAUT,
  devise = 'FCFA',
): Alerte[] {
  const liste: Alerte[] = [];
  const vehiculesParImmat = new Map<string, Fiche>();
  const toutesImmat = new Set(d.vehicules.map((v) => cleTexte(v.immatriculation)));
  for (const v of d.vehicules) {
    const statut = texte(v.statut);
    if (STATUTS_HORS_FLOTTE.includes(statut)) continue;
    vehiculesParImmat.set(cleTexte(v.immatriculation), v);
    alerteEcheance(liste, v, 'assurance', 'date_expiration_assurance', 'Assurance', aujourdhui, reglages.joursAssurance);
    alerteEcheance(liste, v, 'visite', 'date_visite_technique', 'Visite technique', aujourdhui, reglages.joursAssurance);
    if (reglages.signalerNonConformes && (statut.includes('Non conforme') || statut.includes('Bloqué'))) {
      liste.push({ cle: `conformite:${id(v)}`, categorie: 'conformite', gravite: 'retard', sujet: immat(v), texte: `Véhicule ${statut}`, moduleId: 'module1', ficheId: id(v) });
    }
  }

  // Maintenance: the newest intervention of each vehicle that sets a next date.
  const derniere = new Map<string, { f: Fiche; signale: number; prochain: Jour }>();
  for (const f of d.interventions) {
    const prochain = jourDeTexte(f.date_prochain_entretien);
    if (prochain === null) continue;
    const k = cleTexte(f.immatriculation);
    const signale = jourDeTexte(f.date_signalement) ?? -Infinity;
    const actuelle = derniere.get(k);
    if (!actuelle || signale > actuelle.signale || (signale === actuelle.signale && prochain > actuelle.prochain)) derniere.set(k, { f, signale, prochain });
  }
  for (const [k, { f, prochain }] of derniere) {
    const vehicule = vehiculesParImmat.get(k);
    if (!vehicule && toutesImmat.has(k)) continue; // vehicle out of the fleet
    if (!reglages.rappelSansKm && (!vehicule || !(Number(vehicule.kilometrage) > 0))) continue;
    const ecart = prochain - aujourdhui;
    if (ecart > reglages.joursEntretien) continue;
    const date = texteDeJour(prochain);
    liste.push({
      cle: `entretien:${id(f)}`,
      categorie: 'entretien',
      gravite: ecart < 0 ? 'retard' : 'proche',
      sujet: immat(f),
      texte: (ecart < 0 ? `Entretien prévu le ${date} dépassé (` : `Entretien prévu le ${date} (`) + delaiTexte(ecart) + ')',
      jours: ecart,
      moduleId: 'module4',
      ficheId: id(f),
    });
  }

  for (const c of d.contrats) {
    if (texte(c.statut) !== 'Actif') continue;
    const fin = jourDeTexte(c.date_fin);
    if (fin === null) continue;
    const ecart = fin - aujourdhui;
    if (ecart > reglages.joursFinContrat) continue;
    const date = texteDeJour(fin);
    liste.push({
      cle: `contrat:${id(c)}`,
      categorie: 'contrat',
      gravite: ecart < 0 ? 'retard' : 'proche',
      sujet: texte(c.numero_contrat).trim() || '—',
      texte: ecart < 0 ? `Contrat terminé le ${date} (${delaiTexte(ecart)}) mais toujours « Actif »` : `Contrat se termine le ${date} (${delaiTexte(ecart)})`,
      jours: ecart,
      moduleId: 'module2',
      ficheId: id(c),
    });
  }

  for (const c of soldesConducteurs(soldes)) {
    if (c.arrieres <= 0) continue;
    // Opens the contract with the largest arrears.
    const principal = [...c.contrats].sort((a, b) => b.solde - a.solde)[0]!;
    liste.push({
      cle: `arrieres:${c.nom.toLowerCase()}`,
      categorie: 'arrieres',
      gravite: 'retard',
      sujet: c.nom,
      texte: `Arriérés ${formaterMontant(c.arrieres, devise)}`,
      moduleId: 'module2',
      ficheId: id(principal.contrat),
    });
  }

  // Past due or blocking first; within each, dated alerts by date, then the others.
  const rang = (a: Alerte) => (a.gravite === 'retard' ? 0 : 2) + (a.jours === undefined ? 1 : 0);
  return liste.sort((a, b) => rang(a) - rang(b) || (a.jours ?? 0) - (b.jours ?? 0) || a.sujet.localeCompare(b.sujet, 'fr'));
}
