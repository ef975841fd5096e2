// Money rules benchmark page: 150,000 payments, 5,000 interventions and the contracts, vehicles
// and accident files that go with them, in memory; times the dashboard figures with every
// contract's balance and the alerts, and the profitability table, as the screens compute them;
// then, for reference, the reading of the five tables from the browser's own store.
import type { Fiche } from '../../web/modules/modele';
import { MODULES } from '../../web/modules';
import {
  donneesDepuisTables,
  jourDeTexte,
  rentabiliteParVehicule,
  synthesePilotage,
  REGLAGES_ALERTES_DEFAUT,
  TABLE_ACCIDENTS,
  TABLE_CONTRATS,
  TABLE_INTERVENTIONS,
  TABLE_VEHICULES,
  TABLE_VERSEMENTS,
} from '../../web/pilotage';
import { lireTable, ouvrirMagasin, remplacerTable, utiliserMagasin } from '../../web/store';

const deux = (n: number) => String(n).padStart(2, '0');
const date = (i: number) => `${deux((i % 28) + 1)}/${deux(((i >> 3) % 12) + 1)}/${2025 + ((i >> 7) % 2)}`;
const meta = (prefixe: string, i: number): Fiche => ({
  id: `${prefixe}-${i}`,
  op_uuid: `op-${prefixe}-${i}`,
  version_enregistrement: 1,
  cree_le: '2026-01-01T00:00:00.000Z',
  modifie_le: '2026-01-01T00:00:00.000Z',
  est_exemple: false,
  est_formation: false,
});
const MODES = ['Forfait hebdomadaire (Lundi-Vendredi, versement samedi)', 'Forfait journalier', 'Pourcentage sur recette brute récapitulative'];

function tables(nVersements: number, nInterventions: number): Record<string, Fiche[]> {
  const nVehicules = 600;
  const nContrats = 800;
  const immat = (i: number) => `BZ-${1000 + (i % nVehicules)}-CG`;
  const vehicules = Array.from({ length: nVehicules }, (_, i) => ({
    ...meta('v', i),
    immatriculation: immat(i),
    categorie_vehicule: i % 3 ? 'Taxi-moto' : 'Taxi',
    conducteur_nom: `Conducteur ${i}`,
    date_expiration_assurance: date(i * 5),
    date_visite_technique: date(i * 7),
    kilometrage: i % 4 ? 20_000 : 0,
    statut: i % 50 ? 'En service (Conforme)' : 'Non conforme — Bloqué',
  }));
  const contrats = Array.from({ length: nContrats }, (_, i) => ({
    ...meta('c', i),
    numero_contrat: `CTR-${i}`,
    type_contrat: i % 5 ? 'Exploitation ordinaire Taxi-moto (Compte A)' : 'Acquisition progressive Moto (Compte B)',
    immatriculation: immat(i),
    conducteur_nom: `Conducteur ${i % 700}`,
    date_debut: date(i),
    date_fin: date(i + 300).replace(/\d{4}$/, '2027'),
    mode_calcul: MODES[i % 3],
    montant_versement_ref: 32_500,
    jour_versement: i % 3 === 2 ? 'Fin de journée' : 'Samedi',
    jours_personnels: 'Dimanche',
    prix_acquisition: 1_200_000,
    apport_initial: 0,
    nb_echeances_prevues: 24,
    statut: i % 9 ? 'Actif' : 'Résilié',
  }));
  const versements = Array.from({ length: nVersements }, (_, i) => ({
    ...meta('p', i),
    reference_versement: `VER-${i}`,
    compte_affectation: i % 5 ? 'Compte A — Exploitation ordinaire' : 'Compte B — Acquisition progressive',
    numero_contrat: `CTR-${i % nContrats}`,
    immatriculation: immat(i % nContrats),
    conducteur_nom: `Conducteur ${(i % nContrats) % 700}`,
    date_versement: date(i),
    montant_attendu: 32_500,
    montant_verse: (i * 7919) % 40_000,
    statut: 'Soldé',
  }));
  const interventions = Array.from({ length: nInterventions }, (_, i) => ({
    ...meta('i', i),
    reference_facture: `FAC-${i}`,
    immatriculation: immat(i),
    date_signalement: date(i * 3),
    date_prochain_entretien: date(i * 3 + 40),
    cout_pieces: 10_000 + (i % 7) * 1_000,
    cout_main_oeuvre: 5_000,
    cout_total: 15_000 + (i % 7) * 1_000,
    responsable_financier: ['Propriétaire', 'Conducteur', 'Partagé (50/50)'][i % 3],
  }));
  const accidents = Array.from({ length: 500 }, (_, i) => ({
    ...meta('a', i),
    reference_dossier: `ACC-${i}`,
    immatriculation: immat(i * 11),
    date_evenement: date(i * 13),
    montant_contribution_prevu: 15_000,
    montant_verse_contribution: 0,
  }));
  return { [TABLE_VEHICULES]: vehicules, [TABLE_CONTRATS]: contrats, [TABLE_VERSEMENTS]: versements, [TABLE_INTERVENTIONS]: interventions, [TABLE_ACCIDENTS]: accidents };
}

function stats(mesures: number[]) {
  const t = [...mesures].sort((a, b) => a - b);
  const q = (p: number) => t[Math.min(t.length - 1, Math.floor(p * t.length))]!;
  return { n: t.length, medianeMs: q(0.5), p95Ms: q(0.95), maxMs: t[t.length - 1]! };
}

/**
 * Times `f` on fresh copies of the table lists (the records themselves are shared), so that each
 * run reads the payments again as it does after every reading of the store.
 */
function mesurer(n: number, f: (t: Record<string, Fiche[]>) => unknown) {
  const copie = () => Object.fromEntries(Object.entries(donnees).map(([k, l]) => [k, [...l]]));
  for (let i = 0; i < 2; i++) f(copie());
  const m: number[] = [];
  for (let i = 0; i < n; i++) {
    const t = copie();
    const t0 = performance.now();
    f(t);
    m.push(performance.now() - t0);
  }
  return stats(m);
}

let donnees: Record<string, Fiche[]> = {};
const jour = jourDeTexte('30/11/2026')!;

declare global {
  interface Window {
    banc: unknown;
  }
}

window.banc = {
  preparer(nVersements: number, nInterventions: number) {
    donnees = tables(nVersements, nInterventions);
    return Object.fromEntries(Object.entries(donnees).map(([t, l]) => [t, l.length]));
  },
  /** Retained records, balances of every contract, dashboard figures and alerts: what the dashboard computes. */
  tableau(n: number) {
    let alertes = 0;
    const s = mesurer(n, (t) => {
      alertes = synthesePilotage(t, jour, REGLAGES_ALERTES_DEFAUT, {}, 'FCFA').alertes.length;
    });
    return { ...s, alertes };
  },
  /** The profitability table over one month and over one year. */
  rentabilite(n: number) {
    return {
      mois: mesurer(n, (t) => rentabiliteParVehicule(donneesDepuisTables(t), jourDeTexte('01/11/2026')!, jour)),
      annee: mesurer(n, (t) => rentabiliteParVehicule(donneesDepuisTables(t), jourDeTexte('01/12/2025')!, jour)),
    };
  },
  /** Reading the five tables back from IndexedDB (the dashboard's reading; for reference). */
  async lecture(n: number) {
    await utiliserMagasin(await ouvrirMagasin({ nom: 'banc-pilotage', durabilite: 'relaxed' }));
    for (const m of MODULES) await remplacerTable(m.table, donnees[m.table] ?? []);
    const mesures: number[] = [];
    for (let i = 0; i < n; i++) {
      const t0 = performance.now();
      for (const m of MODULES) await lireTable(m.table);
      mesures.push(performance.now() - t0);
    }
    return stats(mesures);
  },
};
