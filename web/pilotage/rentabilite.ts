// Profitability per vehicle over a period: what the owner received on Compte A, the Compte B
// (acquisition) receipts kept apart, the maintenance borne by the owner, the accident and
// administrative charges, and the net result (Compte A less the charges).
import type { Fiche } from '../modules/modele';
import { arrondi, nombre, texte } from '../modules/regles';
import { cleTexte, type DonneesPilotage } from './donnees';
import { indexVersements } from './index-versements';
import { jourDeTexte, type Jour } from './jours';

export interface LigneRentabilite {
  immatriculation: string;
  /** The fleet record, when the registration is in the fleet. */
  vehicule?: Fiche;
  categorie: string;
  recettesA: number;
  recettesB: number;
  entretien: number;
  accidents: number;
  /** recettesA − entretien − accidents. */
  net: number;
}

export interface Rentabilite {
  du: Jour;
  au: Jour;
  lignes: LigneRentabilite[];
  totaux: Omit<LigneRentabilite, 'immatriculation' | 'vehicule' | 'categorie'>;
}

/** Cost of an intervention: its stored total, or parts plus labour when the total is missing. */
export function coutIntervention(f: Fiche): number {
  const t = f.cout_total;
  return t === undefined || t === null || t === '' ? nombre(f.cout_pieces) + nombre(f.cout_main_oeuvre) : nombre(t);
}

/** The owner's share of an intervention: all of it, half (rounded) when shared, none when the driver pays. */
export function chargeProprietaire(f: Fiche): number {
  const r = texte(f.responsable_financier);
  const cout = coutIntervention(f);
  if (r === 'Propriétaire') return cout;
  if (r.includes('Partagé')) return arrondi(cout / 2);
  return 0;
}

/** Profitability of every vehicle from `du` to `au` inclusive (fleet order by registration, then others). */
export function rentabiliteParVehicule(d: DonneesPilotage, du: Jour, au: Jour): Rentabilite {
  const lignes = new Map<string, LigneRentabilite>();
  const ligne = (immatriculation: unknown): LigneRentabilite => {
    const k = cleTexte(immatriculation);
    let l = lignes.get(k);
    if (!l) {
      l = { immatriculation: texte(immatriculation as string).trim() || '—', categorie: '', recettesA: 0, recettesB: 0, entretien: 0, accidents: 0, net: 0 };
      lignes.set(k, l);
    }
    return l;
  };
  for (const v of d.vehicules) {
    const l = ligne(v.immatriculation);
    l.vehicule ??= v;
    l.categorie ||= texte(v.categorie_vehicule);
  }
  const dans = (v: unknown) => {
    const j = jourDeTexte(v);
    return j !== null && j >= du && j <= au;
  };
  const x = indexVersements(d.versements);
  for (let i = 0; i < x.n; i++) {
    const j = x.jours[i]!;
    if (!(j >= du && j <= au)) continue;
    const k = x.immatriculations[i]!;
    const l = lignes.get(k) ?? ligne(d.versements[i]!.immatriculation);
    if (x.compteB[i]) l.recettesB += x.montants[i]!;
    else l.recettesA += x.montants[i]!;
  }
  for (const f of d.interventions) if (dans(f.date_signalement)) ligne(f.immatriculation).entretien += chargeProprietaire(f);
  for (const f of d.accidents) if (dans(f.date_evenement)) ligne(f.immatriculation).accidents += nombre(f.montant_contribution_prevu);
  const totaux = { recettesA: 0, recettesB: 0, entretien: 0, accidents: 0, net: 0 };
  const liste = [...lignes.values()];
  for (const l of liste) {
    l.recettesA = arrondi(l.recettesA);
    l.recettesB = arrondi(l.recettesB);
    l.entretien = arrondi(l.entretien);
    l.accidents = arrondi(l.accidents);
    l.net = l.recettesA - l.entretien - l.accidents;
    totaux.recettesA += l.recettesA;
    totaux.recettesB += l.recettesB;
    totaux.entretien += l.entretien;
    totaux.accidents += l.accidents;
    totaux.net += l.net;
  }
  liste.sort((a, b) => Number(!a.vehicule) - Number(!b.vehicule) || a.immatriculation.localeCompare(b.immatriculation, 'fr'));
  return { du, au, lignes: liste, totaux };
}
