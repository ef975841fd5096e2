// A4 documents of the money screens: a driver's statement over a period and the profitability
// per vehicle, composed for the common builder (viewer, PDF, print).
import { formaterMontant } from '../commun/format';
import { texte } from '../modules/regles';
import { texteDeJour, type Releve, type Rentabilite } from '../pilotage';
import type { Structure } from '../settings/structure';
import { structureCourante } from '../settings/structure';
import { dateDuJour } from '../commun/format';
import type { OptionsDocument } from './definition';
import { ouvrirDocumentCompose } from './documents-module';
import type { Orientation } from './page';
import { CODE_PRODUIT } from './rapports';

const periode = (du: number, au: number) => `Période du ${texteDeJour(du)} au ${texteDeJour(au)}`;

/** A balance as the statement prints it: arrears, advance or nil. */
function texteSolde(solde: number, devise: string): string {
  if (solde > 0) return formaterMontant(solde, devise) + ' (arriérés)';
  if (solde < 0) return formaterMontant(-solde, devise) + ' (avance)';
  return formaterMontant(0, devise);
}

/** File name part from a person's name: letters and digits, dashes between words. */
function segmentNom(nom: string): string {
  return (
    nom
      .normalize('NFD')
      .replace(/[\u0300-\u036f]/g, '')
      .replace(/[^A-Za-z0-9]+/g, '-')
      .replace(/^-+|-+$/g, '')
      .slice(0, 40) || 'conducteur'
  );
}

export function nomFichierReleve(nom: string, o: Orientation): string {
  return `Releve-${segmentNom(nom)}-${CODE_PRODUIT.toLowerCase()}-${o}.pdf`;
}

export function nomFichierRentabilite(o: Orientation): string {
  return `Rentabilite-${CODE_PRODUIT.toLowerCase()}-${o}.pdf`;
}

export function composerReleve(r: Releve, structure: Structure, orientation: Orientation = 'landscape'): OptionsDocument {
  const devise = structure.devise || 'FCFA';
  const m = (v: number) => (v ? formaterMontant(v, devise) : '');
  const lignes: string[][] = [];
  for (const c of r.contrats) {
    const numero = texte(c.contrat.numero_contrat);
    lignes.push(['', numero, `Solde reporté (Compte ${c.compte})`, '', '', '', formaterMontant(c.ouverture, devise)]);
    for (const x of c.mouvements) lignes.push([x.jour === null ? '—' : texteDeJour(x.jour), numero, x.libelle, m(x.du), m(x.verseA), m(x.verseB), formaterMontant(x.solde, devise)]);
  }
  for (const v of r.sansContrat) {
    const b = texte(v.compte_affectation).includes('Compte B');
    const montant = formaterMontant(v.montant_verse, devise);
    lignes.push([texte(v.date_versement), texte(v.numero_contrat) || '—', 'Versement sans contrat connu ' + texte(v.reference_versement), '', b ? '' : montant, b ? montant : '', '']);
  }
  const acquisitions = r.contrats.filter((c) => c.progression);
  return {
    titre: 'Relevé de compte conducteur — ' + r.nom,
    sousTitre: periode(r.du, r.au),
    reference: 'REL-' + CODE_PRODUIT,
    dateDocument: dateDuJour(),
    structure,
    orientation,
    pairesFiche: [
      { libelle: 'Conducteur', valeur: r.nom },
      { libelle: 'Période', valeur: `${texteDeJour(r.du)} – ${texteDeJour(r.au)}` },
      { libelle: 'Contrats', valeur: r.contrats.map((c) => texte(c.contrat.numero_contrat)).join(', ') || '—' },
      { libelle: "Solde d'ouverture", valeur: texteSolde(r.totaux.ouverture, devise), estMontant: true },
      { libelle: 'Dû sur la période', valeur: formaterMontant(r.totaux.du, devise), estMontant: true },
      { libelle: 'Versé Compte A', valeur: formaterMontant(r.totaux.verseA, devise), estMontant: true },
      { libelle: 'Versé Compte B', valeur: formaterMontant(r.totaux.verseB, devise), estMontant: true },
      { libelle: 'Solde de clôture', valeur: texteSolde(r.totaux.cloture, devise), estMontant: true },
    ],
    entetes: ['Date', 'Contrat', 'Opération', 'Dû', 'Versé A', 'Versé B', 'Solde'],
    alignements: ['center', 'center', 'left', 'right', 'right', 'right', 'right'],
    lignes,
    ligneTotaux: [
      'TOTAL',
      '',
      `${r.contrats.length} contrat(s)`,
      formaterMontant(r.totaux.du, devise),
      formaterMontant(r.totaux.verseA, devise),
      formaterMontant(r.totaux.verseB, devise),
      formaterMontant(r.totaux.cloture, devise),
    ],
    sections: [
      ...(acquisitions.length > 0
        ? [
            {
              titre: 'Acquisition progressive (Compte B)',
              paragraphes: [],
              points: acquisitions.map((c) => {
                const p = c.progression!;
                return (
                  `${texte(c.contrat.numero_contrat)} : ${formaterMontant(p.verse, devise)} versés sur ${formaterMontant(p.prix, devise)} ` +
                  `(${String(p.pourcentage).replace('.', ',')} %), reste ${formaterMontant(p.reste, devise)}, ${p.echeancesPayees} échéance(s) payée(s)` +
                  (p.solde ? ', prix intégralement versé' : p.finPrevue !== null ? `, fin prévue au rythme actuel : ${texteDeJour(p.finPrevue)}` : '')
                );
              }),
            },
          ]
        : []),
      {
        titre: 'Lecture du relevé',
        paragraphes: [
          "Le montant dû suit la fréquence et le versement de référence de chaque contrat depuis sa date d'entrée en vigueur. Un solde positif est un arriéré, un solde négatif une avance ; un manque est résorbé par les versements suivants. Les Comptes A et B restent séparés.",
        ],
      },
    ],
    signable: true,
  };
}

export function composerRentabilite(r: Rentabilite, structure: Structure, orientation: Orientation = 'landscape'): OptionsDocument {
  const devise = structure.devise || 'FCFA';
  const m = (v: number) => formaterMontant(v, devise);
  return {
    titre: 'Rentabilité par véhicule',
    sousTitre: periode(r.du, r.au),
    reference: 'RNT-' + CODE_PRODUIT,
    dateDocument: dateDuJour(),
    structure,
    orientation,
    pairesFiche: [
      { libelle: 'Recettes propriétaire (Compte A)', valeur: m(r.totaux.recettesA), estMontant: true },
      { libelle: 'Entretien et accidents', valeur: m(r.totaux.entretien + r.totaux.accidents), estMontant: true },
      { libelle: 'Résultat net', valeur: m(r.totaux.net), estMontant: true },
    ],
    entetes: ['Véhicule', 'Catégorie', 'Recettes Compte A', 'Compte B (à part)', 'Entretien propriétaire', 'Accidents et charges', 'Net'],
    alignements: ['center', 'left', 'right', 'right', 'right', 'right', 'right'],
    lignes: r.lignes.map((l) => [l.immatriculation, l.categorie || '—', m(l.recettesA), m(l.recettesB), m(l.entretien), m(l.accidents), m(l.net)]),
    ligneTotaux: [`TOTAL (${r.lignes.length})`, '', m(r.totaux.recettesA), m(r.totaux.recettesB), m(r.totaux.entretien), m(r.totaux.accidents), m(r.totaux.net)],
    sections: [
      {
        titre: 'Mode de calcul',
        paragraphes: [
          'Net = recettes propriétaire du Compte A − entretien à la charge du propriétaire (la moitié pour un coût partagé) − contributions accidents et charges administratives engagées sur la période. Les encaissements du Compte B (acquisition progressive) sont présentés à part et ne sont pas comptés dans le net.',
        ],
      },
    ],
    signable: true,
  };
}

export const ouvreursDocumentsPilotage = {
  ouvrirReleve(r: Releve): void {
    ouvrirDocumentCompose({
      composer: (o) => composerReleve(r, structureCourante(), o),
      nomFichier: (o) => nomFichierReleve(r.nom, o),
      orientation: 'landscape',
      typeDocument: 'liste',
    });
  },
  ouvrirRentabilite(r: Rentabilite): void {
    ouvrirDocumentCompose({
      composer: (o) => composerRentabilite(r, structureCourante(), o),
      nomFichier: nomFichierRentabilite,
      orientation: 'landscape',
      typeDocument: 'liste',
    });
  },
};
