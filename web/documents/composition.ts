// Module documents composed from records: record sheet, statement and blank paper form.
import type { Champ, DefinitionModule, Fiche } from '../modules/modele';
import { structureCourante, type Structure } from '../settings/structure';
import { optimiserLibelle } from '../commun/libelles';
import type { OptionsDocument, PaireFiche } from './definition';
import { dateDuJour, estChampMontant, formaterMontant, formaterValeurChamp, montantEnLettres } from '../commun/format';
import {
  LIGNE_ENTETE,
  colonnesDocument,
  libelleOrientation,
  lireMiseEnPage,
  modelePage,
  orientationMemorisee,
  resoudreAlignement,
  type MiseEnPageTableau,
  type Orientation,
  type TypeDocument,
} from './page';

const FRAGMENTS_SOMME = [
  'contrat', 'reçu', 'recu', 'quittance', 'facture', 'vente', 'versement', 'caisse', 'encaissement', 'paiement',
  'paie', 'bulletin', 'cotisation', 'loyer', 'acompte', 'solde', 'décharge', 'decharge', 'indemnit',
  'contribution', 'honoraire', 'devis', 'commande', 'règlement', 'reglement',
];

/** Whether a record sheet carries the amount in words. */
export function exigeSommeEnLettres(texte: string, table: string): boolean {
  const t = `${texte ?? ''} ${table ?? ''}`.toLowerCase();
  return FRAGMENTS_SOMME.some((f) => t.includes(f));
}

/** Blank paper form of a module. */
export function ficheVierge(module: DefinitionModule, structure: Structure, orientation?: Orientation): OptionsDocument {
  const o = orientation ?? orientationMemorisee('vierge');
  const page = modelePage(o);
  const champs = module.champs.filter((c) => c.type !== 'calcule').slice(0, page.maxChampsVierge);
  const nbLignes = page.orientation === 'landscape' ? 10 : 12;
  const lignes: string[][] = [];
  for (let n = 1; n <= nbLignes; n++) lignes.push([String(n), ...champs.map(() => ''), '[ ]', '']);
  return {
    titre: 'Fiche de saisie vierge — ' + module.nom,
    sousTitre: "Registre papier de terrain à reporter sans doublon dans l'application",
    dateDocument: dateDuJour(),
    structure,
    orientation: page.orientation,
    entetes: ['Repère', ...champs.map((c) => c.libelle), 'Reporté', 'Réf. app'],
    lignes,
    signable: false,
  };
}

function libelleCourt(champ: Champ, devise: string): string {
  try {
    return optimiserLibelle(champ, devise).label || champ.libelle || champ.cle;
  } catch {
    return champ.libelle || champ.cle;
  }
}

function texteBrut(v: unknown): string {
  return v === null || v === undefined ? '' : String(v);
}

/** A stored or typed value read as a number (spaces dropped, first comma as point); NaN otherwise. */
function lireNombre(v: unknown): number {
  if (typeof v === 'number') return v;
  if (typeof v !== 'string') return NaN;
  const t = v.replace(/[\s\u00a0\u202f]/g, '').replace(',', '.');
  return t === '' ? NaN : Number(t);
}

const CLES_SOMME = ['montant_total', 'montant_verse', 'montant_mvt', 'cout_total', 'net_a_payer', 'montant_attendu', 'montant'];

/** The amount a record sheet states in words, if any. */
export function montantPourLettres(module: DefinitionModule, fiche: Fiche): number | null {
  const montants = module.champs.filter((c) => estChampMontant(c.cle, c.type));
  const valide = (c: Champ) => {
    const n = lireNombre(fiche[c.cle]);
    return Number.isFinite(n) && n > 0 ? n : null;
  };
  for (const cle of CLES_SOMME) {
    const c = montants.find((m) => m.cle === cle);
    const n = c ? valide(c) : null;
    if (n !== null) return n;
  }
  for (const c of montants) {
    const n = valide(c);
    if (n !== null) return n;
  }
  return null;
}

function reference(fiche: Fiche, premiereColonne: string | undefined): string {
  const v = premiereColonne ? fiche[premiereColonne] : undefined;
  if (v !== undefined && v !== null && String(v) !== '') return String(v);
  return texteBrut(fiche.id).slice(0, 8);
}

/**
 * The document definition of a module document: blank form, record sheet (one record) or
 * statement (a list, or several records). The identity and currency come from the settings.
 */
export function composerDocumentModule(
  module: DefinitionModule,
  cibles: Fiche[],
  titre: string,
  orientation: Orientation,
  typeDocument: TypeDocument,
  signable = true,
  structure: Structure = structureCourante(),
  miseEnPage: MiseEnPageTableau = lireMiseEnPage(module.id),
): OptionsDocument {
  if (typeDocument === 'vierge') return ficheVierge(module, structure, orientation);
  const devise = structure.devise || 'FCFA';
  const base = { titre, dateDocument: dateDuJour(), structure, orientation, signable };

  if (typeDocument === 'fiche' && cibles.length === 1) {
    const fiche = cibles[0];
    const paires: PaireFiche[] = module.champs.map((c) => {
      const valeur = formaterValeurChamp(c, fiche[c.cle], devise);
      return {
        libelle: libelleCourt(c, devise),
        valeur,
        estMontant: estChampMontant(c.cle, c.type),
        pleineLargeur: c.type === 'textarea' || valeur.length > 48,
      };
    });
    let mention: string | undefined;
    if (exigeSommeEnLettres(`${module.objetCentral} ${titre}`, module.table)) {
      const montant = montantPourLettres(module, fiche);
      if (montant !== null) mention = montantEnLettres(montant, devise);
    }
    return {
      ...base,
      sousTitre: `${module.nom} — Document officiel ${libelleOrientation(orientation)}`,
      reference: reference(fiche, module.colonnes[0]),
      pairesFiche: paires,
      entetes: [],
      lignes: [],
      mentionSommeEnLettres: mention,
    };
  }

  const cles = colonnesDocument(module, orientation);
  const champs = cles.map((cle) => module.champs.find((c) => c.cle === cle));
  const entetes = cles.map((cle, i) => {
    const c = champs[i];
    return c ? libelleCourt(c, devise) : cle;
  });
  const alignementsEntetes = cles.map((cle, i) => resoudreAlignement(miseEnPage, LIGNE_ENTETE, cle, champs[i]?.type));
  const lignes = cibles.map((fiche) =>
    cles.map((cle, i) => {
      const c = champs[i];
      return c ? formaterValeurChamp(c, fiche[cle], devise) : texteBrut(fiche[cle]);
    }),
  );
  const alignementsCellules = cibles.map((fiche) =>
    cles.map((cle, i) => resoudreAlignement(miseEnPage, texteBrut(fiche.id), cle, champs[i]?.type)),
  );
  const estMontant = champs.map((c) => !!c && estChampMontant(c.cle, c.type));
  let ligneTotaux: string[] | undefined;
  if (cibles.length > 0 && estMontant.some(Boolean)) {
    ligneTotaux = cles.map((cle, i) => {
      if (i === 0) return `TOTAL (${cibles.length})`;
      if (!estMontant[i]) return '';
      const somme = cibles.reduce((s, f) => {
        const n = lireNombre(f[cle]);
        return s + (Number.isFinite(n) ? n : 0);
      }, 0);
      return formaterMontant(somme, devise);
    });
  }
  return {
    ...base,
    reference: cibles.length === 1 ? reference(cibles[0], cles[0]) : undefined,
    entetes,
    lignes,
    ligneTotaux,
    alignements: alignementsEntetes.map((a) => a.h),
    alignementsEntetes,
    alignementsCellules,
    densiteTableau: miseEnPage.densiteGlobale,
  };
}
