import { describe, expect, it } from 'vitest';
import type { Fiche } from '../modules/modele';
import { jourDeTexte, releveConducteur, rentabiliteParVehicule, type DonneesPilotage } from '../pilotage';
import { structureEssai } from './documents.fixtures';
import { construireDefinitionPdf } from './definition';
import { composerReleve, composerRentabilite, nomFichierReleve } from './pilotage';

const j = (t: string) => jourDeTexte(t)!;
const contrat: Fiche = {
  id: 'c1',
  numero_contrat: 'CTR-1',
  type_contrat: 'Acquisition progressive Moto (Compte B)',
  conducteur_nom: 'Éloïse Bakala',
  immatriculation: 'BZ-1',
  date_debut: '02/11/2026',
  mode_calcul: 'Forfait hebdomadaire (Lundi-Vendredi, versement samedi)',
  jour_versement: 'Samedi',
  montant_versement_ref: 50_000,
  prix_acquisition: 600_000,
  apport_initial: 0,
  nb_echeances_prevues: 12,
  statut: 'Actif',
};
const d: DonneesPilotage = {
  vehicules: [{ id: 'v1', immatriculation: 'BZ-1', categorie_vehicule: 'Taxi-moto' }],
  contrats: [contrat],
  versements: [
    { id: 'p1', numero_contrat: 'CTR-1', conducteur_nom: 'Éloïse Bakala', immatriculation: 'BZ-1', compte_affectation: 'Compte B — Acquisition progressive', date_versement: '07/11/2026', montant_verse: 50_000, reference_versement: 'VER-1' },
    { id: 'p2', numero_contrat: 'CTR-1', conducteur_nom: 'Éloïse Bakala', immatriculation: 'BZ-1', compte_affectation: 'Compte B — Acquisition progressive', date_versement: '14/11/2026', montant_verse: 30_000, reference_versement: 'VER-2' },
  ],
  interventions: [{ id: 'i1', immatriculation: 'BZ-1', date_signalement: '10/11/2026', responsable_financier: 'Partagé (50/50)', cout_total: 10_001 }],
  accidents: [],
};

describe('money documents', () => {
  it('statement: brought-forward line, one line per instalment and payment, totals and the lease-to-own line', () => {
    const r = releveConducteur(d, 'Éloïse Bakala', j('01/11/2026'), j('15/11/2026'));
    const doc = composerReleve(r, structureEssai());
    expect(doc.titre).toBe('Relevé de compte conducteur — Éloïse Bakala');
    expect(doc.lignes.map((l) => [l[0], l[2], l[3], l[5], l[6]])).toEqual([
      ['', 'Solde reporté (Compte B)', '', '', '0 FCFA'],
      ['07/11/2026', 'Échéance n° 1 (hebdomadaire)', '50 000 FCFA', '', '50 000 FCFA'],
      ['07/11/2026', 'Versement VER-1', '', '50 000 FCFA', '0 FCFA'],
      ['14/11/2026', 'Échéance n° 2 (hebdomadaire)', '50 000 FCFA', '', '50 000 FCFA'],
      ['14/11/2026', 'Versement VER-2', '', '30 000 FCFA', '20 000 FCFA'],
    ]);
    expect(doc.ligneTotaux).toEqual(['TOTAL', '', '1 contrat(s)', '100 000 FCFA', '0 FCFA', '80 000 FCFA', '20 000 FCFA']);
    expect(doc.sections?.[0]?.points).toEqual([expect.stringMatching(/^CTR-1 : 80 000 FCFA versés sur 600 000 FCFA \(13,3 %\), reste 520 000 FCFA, 1 échéance\(s\) payée\(s\), fin prévue au rythme actuel : \d\d\/\d\d\/\d{4}$/)]);
    expect(nomFichierReleve(r.nom, 'landscape')).toBe('Releve-Eloise-Bakala-fxt-landscape.pdf');
    // The builder takes it as any document (header repeated, totals row).
    expect(JSON.stringify(construireDefinitionPdf(doc))).toContain('20 000 FCFA');
  });

  it('profitability: one row per vehicle, totals, net without Compte B', () => {
    const doc = composerRentabilite(rentabiliteParVehicule(d, j('01/11/2026'), j('30/11/2026')), structureEssai());
    expect(doc.lignes).toEqual([['BZ-1', 'Taxi-moto', '0 FCFA', '80 000 FCFA', '5 001 FCFA', '0 FCFA', '-5 001 FCFA']]);
    expect(doc.ligneTotaux).toEqual(['TOTAL (1)', '', '0 FCFA', '80 000 FCFA', '5 001 FCFA', '0 FCFA', '-5 001 FCFA']);
  });
});
