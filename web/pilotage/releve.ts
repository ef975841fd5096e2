// A driver's statement over a period: for each of the driver's contracts, the balance brought
// forward, the instalments that fell due and the payments in date order with the running balance,
// the balance carried forward, and the lease-to-own progress of acquisition contracts.
import type { Fiche } from '../modules/modele';
import { arrondi, nombre, texte } from '../modules/regles';
import { cleTexte, type DonneesPilotage } from './donnees';
import { compteVersement, echeancesEntre, LIBELLES_FREQUENCE, type Frequence } from './echeancier';
import { type Jour } from './jours';
import { jourVersement, progressionAcquisition, soldeContrat, versementsParContrat, type OptionsSolde, type ProgressionAcquisition } from './soldes';

export interface MouvementReleve {
  /** null for a payment without a valid date (listed first, counted in the opening balance). */
  jour: Jour | null;
  libelle: string;
  du: number;
  verseA: number;
  verseB: number;
  /** Running balance after this line: above 0 arrears, below 0 an advance. */
  solde: number;
  /** The payment record, for payment lines. */
  versement?: Fiche;
}

export interface ReleveContrat {
  contrat: Fiche;
  compte: 'A' | 'B';
  frequence: Frequence;
  ouverture: number;
  cloture: number;
  du: number;
  verseA: number;
  verseB: number;
  mouvements: MouvementReleve[];
  progression: ProgressionAcquisition | null;
}

export interface Releve {
  nom: string;
  du: Jour;
  au: Jour;
  contrats: ReleveContrat[];
  /** The driver's payments in the period that name no known contract. */
  sansContrat: Fiche[];
  totaux: { ouverture: number; du: number; verseA: number; verseB: number; cloture: number };
}

/** Every driver named by a contract or a payment, sorted. */
export function conducteurs(d: Pick<DonneesPilotage, 'contrats' | 'versements'>): string[] {
  const noms = new Map<string, string>();
  for (const f of [...d.contrats, ...d.versements]) {
    const nom = texte(f.conducteur_nom).trim();
    if (nom && !noms.has(nom.toLowerCase())) noms.set(nom.toLowerCase(), nom);
  }
  return [...noms.values()].sort((a, b) => a.localeCompare(b, 'fr'));
}

function libelleVersement(v: Fiche): string {
  const ref = texte(v.reference_versement).trim();
  const periode = texte(v.periode_concernee).trim();
  return 'Versement ' + (ref || '—') + (periode ? ' · ' + periode : '');
}

/** The statement of one driver (name compared case-insensitively) from `du` to `au` inclusive. */
export function releveConducteur(d: DonneesPilotage, nom: string, du: Jour, au: Jour, options: OptionsSolde = {}): Releve {
  const cle = nom.trim().toLowerCase();
  const parContrat = versementsParContrat(d.versements);
  const contrats = d.contrats.filter((c) => cleTexte(c.conducteur_nom) === cle);
  const numeros = new Set(d.contrats.map((c) => cleTexte(c.numero_contrat)));
  const releves = contrats.map((c): ReleveContrat => {
    const versements = parContrat.get(cleTexte(c.numero_contrat)) ?? [];
    const ouvertureS = soldeContrat(c, versements, du - 1, options);
    const clotureS = soldeContrat(c, versements, au, options);
    const compte = ouvertureS.compte;
    const compteTouche = (v: Fiche) => options.comptesConfondus || compteVersement(v) === compte;
    type Evenement = { jour: Jour; ordre: number; du: number; versement?: Fiche; libelle: string };
    const evenements: Evenement[] = [];
    for (const e of echeancesEntre(ouvertureS.echeancier, du, au)) {
      evenements.push({ jour: e.jour, ordre: 0, du: e.montant, libelle: `Échéance n° ${e.rang} (${LIBELLES_FREQUENCE[ouvertureS.echeancier.frequence].toLowerCase()})` });
    }
    for (const v of versements) {
      const j = jourVersement(v);
      if (j !== null && j >= du && j <= au) evenements.push({ jour: j, ordre: 1, du: 0, versement: v, libelle: libelleVersement(v) });
    }
    evenements.sort((a, b) => a.jour - b.jour || a.ordre - b.ordre);
    let solde = ouvertureS.solde;
    let verseA = 0;
    let verseB = 0;
    let duPeriode = 0;
    const mouvements: MouvementReleve[] = evenements.map((e) => {
      const m = e.versement ? nombre(e.versement.montant_verse) : 0;
      const b = e.versement ? compteVersement(e.versement) === 'B' : false;
      duPeriode += e.du;
      if (e.versement) {
        if (b) verseB += m;
        else verseA += m;
      }
      solde = arrondi(solde + e.du - (e.versement && compteTouche(e.versement) ? m : 0));
      return { jour: e.jour, libelle: e.libelle, du: e.du, verseA: e.versement && !b ? m : 0, verseB: b ? m : 0, solde, versement: e.versement };
    });
    return {
      contrat: c,
      compte,
      frequence: ouvertureS.echeancier.frequence,
      ouverture: ouvertureS.solde,
      cloture: clotureS.solde,
      du: duPeriode,
      verseA: arrondi(verseA),
      verseB: arrondi(verseB),
      mouvements,
      progression: progressionAcquisition(clotureS, au),
    };
  });
  const sansContrat = d.versements.filter((v) => {
    if (cleTexte(v.conducteur_nom) !== cle || numeros.has(cleTexte(v.numero_contrat))) return false;
    const j = jourVersement(v);
    return j !== null && j >= du && j <= au;
  });
  const somme = (f: (r: ReleveContrat) => number) => releves.reduce((s, r) => s + f(r), 0);
  const libre = (b: boolean) => sansContrat.filter((v) => (compteVersement(v) === 'B') === b).reduce((s, v) => s + nombre(v.montant_verse), 0);
  return {
    nom: contrats[0] ? texte(contrats[0].conducteur_nom).trim() : nom.trim(),
    du,
    au,
    contrats: releves,
    sansContrat,
    totaux: {
      ouverture: somme((r) => r.ouverture),
      du: somme((r) => r.du),
      verseA: arrondi(somme((r) => r.verseA) + libre(false)),
      verseB: arrondi(somme((r) => r.verseB) + libre(true)),
      cloture: somme((r) => r.cloture),
    },
  };
}
