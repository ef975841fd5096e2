import { describe, expect, it } from 'vitest';
import { MODULES } from '../modules';
import { completerCalculs } from '../modules/fiche';
import type { Fiche } from '../modules/modele';
import { calculerAlertes, REGLAGES_ALERTES_DEFAUT, type Alerte } from './alertes';
import { donneesDepuisTables, fichesRetenues, type DonneesPilotage } from './donnees';
import { jourDeTexte } from './jours';
import { rentabiliteParVehicule } from './rentabilite';
import { soldesContrats } from './soldes';
import { chiffresTableau } from './tableau';

const j = (t: string) => jourDeTexte(t)!;
const AUJOURDHUI = j('30/11/2026');

/** The examples as example generation stores them. */
function tablesExemples(): Record<string, Fiche[]> {
  return Object.fromEntries(
    MODULES.map((m) => [m.table, m.exemples.map((e, i) => ({ ...completerCalculs(m, e), id: `ex-${m.id}-${i + 1}`, est_exemple: true, est_formation: false }))]),
  );
}

const vide = (): DonneesPilotage => ({ vehicules: [], contrats: [], versements: [], interventions: [], accidents: [] });
const resume = (a: Alerte[]) => a.map((x) => [x.categorie, x.gravite, x.sujet, x.jours ?? null]);

describe('alerts', () => {
  it.each([
    // [case, insurance date, expected: null or [severity, days]]
    ['due in exactly the warning window (30 days)', '30/12/2026', ['proche', 30]],
    ['one day beyond the window: nothing', '31/12/2026', null],
    ['due today', '30/11/2026', ['proche', 0]],
    ['past due by one day', '29/11/2026', ['retard', -1]],
    ['past due long ago', '01/01/2026', ['retard', -333]],
    ['missing date: nothing', '', null],
    ['a date that does not exist: nothing', '31/11/2026', null],
  ] as [string, string, [string, number] | null][])('insurance %s', (_cas, date, attendu) => {
    const d = { ...vide(), vehicules: [{ id: 'v1', immatriculation: 'BZ-1', statut: 'En service (Conforme)', date_expiration_assurance: date }] };
    const a = calculerAlertes(d, AUJOURDHUI, []).filter((x) => x.categorie === 'assurance');
    expect(a.map((x) => [x.gravite, x.jours])).toEqual(attendu ? [attendu] : []);
  });

  it('the window follows the parameter, and the texts give the days', () => {
    const d = { ...vide(), vehicules: [{ id: 'v1', immatriculation: 'BZ-1', statut: 'En service (Conforme)', date_expiration_assurance: '10/12/2026', date_visite_technique: '25/11/2026' }] };
    expect(calculerAlertes(d, AUJOURDHUI, [], { ...REGLAGES_ALERTES_DEFAUT, joursAssurance: 5 }).map((x) => x.texte)).toEqual([
      'Visite technique échue le 25/11/2026 (depuis 5 jours)',
    ]);
    expect(calculerAlertes(d, AUJOURDHUI, [], { ...REGLAGES_ALERTES_DEFAUT, joursAssurance: 10 }).map((x) => x.texte)).toEqual([
      'Visite technique échue le 25/11/2026 (depuis 5 jours)',
      'Assurance à renouveler le 10/12/2026 (dans 10 jours)',
    ]);
  });

  it('non-compliant and blocked vehicles, archived vehicles left out, and the parameter that silences them', () => {
    const d = {
      ...vide(),
      vehicules: [
        { id: 'v1', immatriculation: 'BZ-1', statut: 'Non conforme — Bloqué' },
        { id: 'v2', immatriculation: 'BZ-2', statut: 'Archivé', date_expiration_assurance: '01/01/2026' },
        { id: 'v3', immatriculation: 'BZ-3', statut: 'Immobilisé / Panne' },
      ],
    };
    expect(resume(calculerAlertes(d, AUJOURDHUI, []))).toEqual([['conformite', 'retard', 'BZ-1', null]]);
    expect(calculerAlertes(d, AUJOURDHUI, [], { ...REGLAGES_ALERTES_DEFAUT, signalerNonConformes: false })).toEqual([]);
  });

  it('maintenance: the newest intervention of a vehicle sets the next date; near and reached dates', () => {
    const d = {
      ...vide(),
      vehicules: [
        { id: 'v1', immatriculation: 'BZ-1', statut: 'En service (Conforme)', kilometrage: 0 },
        { id: 'v2', immatriculation: 'BZ-2', statut: 'En service (Conforme)', kilometrage: 12_000 },
      ],
      interventions: [
        { id: 'i1', immatriculation: 'BZ-1', date_signalement: '01/10/2026', date_prochain_entretien: '01/11/2026' },
        { id: 'i2', immatriculation: 'bz-1', date_signalement: '05/11/2026', date_prochain_entretien: '07/12/2026' },
        { id: 'i3', immatriculation: 'BZ-2', date_signalement: '05/11/2026', date_prochain_entretien: '08/12/2026' },
        { id: 'i4', immatriculation: 'BZ-9', date_signalement: '05/11/2026', date_prochain_entretien: '' },
      ],
    };
    // i1 is replaced by i2 (7 days: inside the window); i3 is 8 days away.
    expect(calculerAlertes(d, AUJOURDHUI, []).map((x) => [x.ficheId, x.gravite, x.jours])).toEqual([['i2', 'proche', 7]]);
    // Without calendar reminders for unknown mileage, BZ-1 (0 km) is not reminded.
    expect(calculerAlertes(d, AUJOURDHUI + 1, [], { ...REGLAGES_ALERTES_DEFAUT, rappelSansKm: false }).map((x) => x.ficheId)).toEqual(['i3']);
  });

  it('on the examples, 30/11/2026: the contract ended on 31/10/2026 but still active, and the four drivers in arrears', () => {
    const d = donneesDepuisTables(tablesExemples());
    const soldes = soldesContrats(d, AUJOURDHUI);
    const alertes = calculerAlertes(d, AUJOURDHUI, soldes);
    expect(resume(alertes.filter((a) => a.categorie !== 'arrieres'))).toEqual([['contrat', 'retard', 'CTR-ACQ-2025-02', -30]]);
    expect(alertes[0]).toMatchObject({ moduleId: 'module2', ficheId: 'ex-module2-2', texte: 'Contrat terminé le 31/10/2026 (depuis 30 jours) mais toujours « Actif »' });
    expect(alertes.filter((a) => a.categorie === 'arrieres')).toHaveLength(4);
    // A day later the bus contract enters its last 30 days.
    expect(resume(calculerAlertes(d, AUJOURDHUI + 1, soldes).filter((a) => a.categorie === 'contrat'))).toEqual([
      ['contrat', 'retard', 'CTR-ACQ-2025-02', -31],
      ['contrat', 'proche', 'CTR-BS-2026-04', 30],
    ]);
  });
});

describe('records retained', () => {
  it('training records never; examples only while the table holds no real record', () => {
    const ex = { id: 'e', est_exemple: true, est_formation: false };
    const reel = { id: 'r', est_exemple: false, est_formation: false };
    const formation = { id: 'f', est_exemple: false, est_formation: true };
    expect(fichesRetenues([ex, formation]).map((f) => f.id)).toEqual(['e']);
    expect(fichesRetenues([ex, reel, formation]).map((f) => f.id)).toEqual(['r']);
  });
});

describe('profitability per vehicle', () => {
  it('on the examples over November 2026', () => {
    const d = donneesDepuisTables(tablesExemples());
    const r = rentabiliteParVehicule(d, j('01/11/2026'), j('30/11/2026'));
    expect(r.lignes.map((l) => [l.immatriculation, l.recettesA, l.recettesB, l.entretien, l.accidents, l.net])).toEqual([
      ['BZ-4821-CG', 60_000, 0, 50_000, 0, 10_000],
      ['BZ-7730-CG', 52_500, 0, 10_000, 75_000, -32_500],
      ['BZ-8104-CG', 0, 450_000, 0, 15_000, -15_000],
      ['PN-1904-CG', 21_000, 0, 30_000, 35_000, -44_000],
    ]);
    expect(r.totaux).toEqual({ recettesA: 133_500, recettesB: 450_000, entretien: 90_000, accidents: 125_000, net: -81_500 });
    // Outside the period nothing counts.
    expect(rentabiliteParVehicule(d, j('01/12/2026'), j('31/12/2026')).totaux.net).toBe(0);
  });

  it.each([
    ['borne by the owner', 'Propriétaire', { cout_total: 10_001 }, 10_001],
    ['shared: half, halves rounded up', 'Partagé (50/50)', { cout_total: 10_001 }, 5_001],
    ['borne by the driver', 'Conducteur', { cout_total: 10_000 }, 0],
    ['total missing: parts plus labour', 'Propriétaire', { cout_pieces: 4_000, cout_main_oeuvre: 1_500 }, 5_500],
  ] as [string, string, Fiche, number][])('maintenance %s', (_cas, responsable, couts, attendu) => {
    const d = { ...vide(), interventions: [{ immatriculation: 'BZ-1', date_signalement: '10/11/2026', responsable_financier: responsable, ...couts }] };
    const r = rentabiliteParVehicule(d, j('01/11/2026'), j('30/11/2026'));
    expect([r.lignes[0]!.entretien, r.lignes[0]!.net]).toEqual([attendu, 0 - attendu || 0]);
  });
});

describe('dashboard figures', () => {
  it("this week's and this month's takings, Compte A and B apart, and twelve weeks", () => {
    const d = donneesDepuisTables(tablesExemples());
    const c = chiffresTableau(d, soldesContrats(d, AUJOURDHUI), j('28/11/2026'));
    // Week of Monday 23/11: 20 000 (28/11), 21 000 and 60 000 (27/11) on A, 450 000 on B.
    expect(c.semaine).toEqual({ a: 101_000, b: 450_000 });
    expect(c.mois).toEqual({ a: 133_500, b: 450_000 });
    expect(c.semaines).toHaveLength(12);
    expect(c.semaines.slice(-2).map((s) => [s.a, s.b])).toEqual([[32_500, 0], [101_000, 450_000]]);
    expect(c.semaines.slice(0, 10).every((s) => s.a === 0 && s.b === 0)).toBe(true);
    expect(c.contratsEnRetard).toBe(4);
  });
});

describe('module parameters of this device', () => {
  it('the insurance window, the non-compliance alerts and the separation of accounts follow the stored parameters', async () => {
    const { ecrireParametreModule, retablirParametresModules } = await import('../settings/parametres-modules');
    const { synthesePilotage } = await import('./synthese');
    const tables = {
      flotte_conducteurs: [{ id: 'v1', immatriculation: 'BZ-1', statut: 'Non conforme — Bloqué', date_expiration_assurance: '20/12/2026' }],
      contrats_transport: [{ id: 'c1', numero_contrat: 'CTR-1', conducteur_nom: 'A', date_debut: '02/11/2026', mode_calcul: 'Forfait hebdomadaire', jour_versement: 'Samedi', montant_versement_ref: 10_000, statut: 'Actif', type_contrat: 'Exploitation (Compte A)' }],
      versements_recettes: [{ id: 'p1', numero_contrat: 'CTR-1', compte_affectation: 'Compte B — Acquisition progressive', date_versement: '07/11/2026', montant_verse: 40_000 }],
    };
    const categories = () => synthesePilotage(tables, AUJOURDHUI).alertes.map((a) => a.categorie);
    try {
      expect(categories()).toEqual(['arrieres', 'conformite', 'assurance']);
      ecrireParametreModule('module1', 'alerte_assurance_jours', 15);
      ecrireParametreModule('module1', 'blocage_auto_non_conforme', false);
      ecrireParametreModule('module3', 'separation_comptes_a_b', false);
      // 20 days to the insurance date: beyond 15; the Compte B payment now settles the four Compte A weeks.
      expect(categories()).toEqual([]);
    } finally {
      retablirParametresModules();
    }
  });
});
