import { describe, expect, it } from 'vitest';
import type { Fiche } from '../modules/modele';
import { indexVersements, preparerIndexVersements } from './index-versements';
import { jourDeTexte } from './jours';
import { synthesePilotage, synthesePilotageDifferee } from './synthese';

// More payments than one slice holds, over a few contracts, with the odd cases a table holds:
// no date, a date that is not one, amounts as text, no contract, both accounts.
function versements(n: number): Fiche[] {
  const liste: Fiche[] = [];
  for (let i = 0; i < n; i++) {
    liste.push({
      id: 'v' + i,
      numero_contrat: i % 97 === 0 ? '' : ` CTR-${i % 40} `,
      immatriculation: `BZ-${i % 13}-CG`,
      date_versement: i % 501 === 0 ? '' : i % 777 === 0 ? 'demain' : `${String((i % 28) + 1).padStart(2, '0')}/11/2026`,
      montant_verse: i % 5 === 0 ? '12 500' : 32_500,
      compte_affectation: i % 3 === 0 ? 'Compte B — Acquisition progressive' : 'Compte A — Exploitation',
    });
  }
  return liste;
}

describe('payments index built in slices', () => {
  it('holds exactly what the one-pass index holds, and is the one later figures find', async () => {
    const liste = versements(12_345);
    const tranches = await preparerIndexVersements(liste);
    const enUneFois = indexVersements([...liste]);
    expect(tranches.n).toBe(12_345);
    expect(tranches.jours).toEqual(enUneFois.jours);
    expect(tranches.montants).toEqual(enUneFois.montants);
    expect(tranches.compteB).toEqual(enUneFois.compteB);
    expect(tranches.immatriculations).toEqual(enUneFois.immatriculations);
    expect([...tranches.parContrat].sort()).toEqual([...enUneFois.parContrat].sort());
    expect(indexVersements(liste)).toBe(tranches);
    expect(await preparerIndexVersements(liste)).toBe(tranches);
  });

  it('gives the dashboard the same synthesis as the direct computation, training and example records left out alike', async () => {
    const contrats: Fiche[] = Array.from({ length: 40 }, (_, k) => ({
      id: 'c' + k,
      numero_contrat: `CTR-${k}`,
      conducteur_nom: 'Conducteur ' + k,
      date_debut: '02/11/2026',
      mode_calcul: 'Forfait journalier',
      montant_versement_ref: 10_000,
      statut: 'Actif',
      type_contrat: 'Exploitation (Compte A)',
    }));
    const liste = versements(6_000);
    liste.push({ ...liste[1]!, id: 'formation', est_formation: true, montant_verse: 9_999_999 });
    const tables = { contrats_transport: contrats, versements_recettes: liste };
    const jour = jourDeTexte('30/11/2026')!;
    const differee = await synthesePilotageDifferee(tables, jour);
    expect(differee.chiffres).toEqual(synthesePilotage(tables, jour).chiffres);
    expect(differee.soldes).toEqual(synthesePilotage(tables, jour).soldes);
    expect(differee.donnees.versements).toHaveLength(6_000);
    expect(differee.chiffres.arrieres).toBeGreaterThan(0);
  });
});
