// Short labels of the form, record sheet and documents, derived from the long field labels,
// with the placeholder, hint, width estimate and phone-row compatibility of each field.
import { estChampKilometrage, estChampMontant } from './format';
import type { Champ } from '../modules/modele';

export interface InfoLibelle {
  label: string;
  labelComplet: string;
  placeholder: string;
  hint: string;
  tooltip: string;
  largeurEmEstimee: number;
  compatibleDemiColonne: boolean;
  compatibleTiersColonne: boolean;
}

/** Fields as the optimiser reads them (a module field or any descriptor with these keys). */
export type ChampLibelle = Pick<Champ, 'cle' | 'libelle' | 'type'> &
  Partial<Pick<Champ, 'obligatoire' | 'court' | 'options' | 'auto' | 'reference'>>;

/** Example number shown in telephone boxes, after the organisation country's dialling prefix. */
const NUMERO_LOCAL_EXEMPLE = '06 612 34 56';
let telephoneExemple = '+242 ' + NUMERO_LOCAL_EXEMPLE;

/** Gives the example number of telephone boxes the country's dialling prefix ("+237"); other text is ignored. */
export function definirIndicatifTelephone(indicatif: string): void {
  const t = indicatif.trim();
  if (/^\+\d{1,4}$/.test(t)) telephoneExemple = t + ' ' + NUMERO_LOCAL_EXEMPLE;
}

/** The example number telephone boxes show now (a memo of labels depends on it). */
export function telephoneExempleCourant(): string {
  return telephoneExemple;
}

const AP = "['\u2019]"; // straight or typographic apostrophe
const DEVISES = '(?:FCFA|XAF|XOF|CDF|USD|EUR|F\\s?CFA)\\b';

/** Any parenthesised part beginning with a currency code, with the spaces before it. */
const RE_PARENTHESE_DEVISE = new RegExp(`\\s*\\(\\s*${DEVISES}[^)]*\\)`, 'gi');

const ABREVIATIONS: Record<string, string> = {
  numero_interne: 'N° interne',
  categorie_vehicule: 'Catégorie',
  numero_chassis: 'N° châssis',
  date_acquisition: "Date d'achat",
  valeur_acquisition: "Valeur d'achat",
  telephone_conducteur: 'Tél. WhatsApp',
  permis_numero: 'N° permis',
  date_expiration_assurance: 'Fin assurance',
  date_visite_technique: 'Fin visite tech.',
  kilometrage: 'Kilométrage (km)',
  etat_technique: 'État technique',
  numero_contrat: 'N° contrat',
  mode_calcul: 'Modalité financière',
  montant_versement_ref: 'Versement réf.',
  part_proprietaire_pct: '% Propriétaire',
  part_chauffeur_pct: '% Chauffeur',
  part_controleur_pct: '% Contrôleur',
  contribution_cat_c: 'Cat. C',
  contribution_cat_b: 'Cat. B',
  contribution_cat_a: 'Cat. A',
  reference_versement: 'Réf. versement',
  compte_affectation: 'Compte affecté',
  periode_concernee: 'Période couverte',
  date_versement: 'Date versement',
  date_enregistrement: 'Date saisie',
  recette_declaree: 'Recette déclarée',
  charges_deductibles: 'Charges déduct.',
  reference_facture: 'N° facture / bon',
  type_intervention: 'Intervention',
  date_signalement: 'Date signalement',
  urgence: 'Urgence',
  cout_pieces: 'Pièces détachées',
  cout_main_oeuvre: "Main-d'œuvre",
  cout_total: 'Coût total',
  reference_dossier: 'Réf. dossier',
  nature_piece: 'Justificatif',
  categorie_provisoire: 'Catégorie retenue',
};

/** Label patterns tried in order on the base label. */
const MOTIFS: [RegExp, string][] = [
  [/^Marque\s+et\s+mod[èe]le(?:\s+du\s+v[ée]hicule)?$/i, 'Marque / Modèle'],
  [/^Conducteur\s+actuellement\s+affect[ée]$/i, 'Conducteur affecté'],
  [new RegExp(`^Date\\s+d${AP}entr[ée]e\\s+en\\s+vigueur$`, 'i'), 'Date début'],
  [/^Date\s+de\s+fin\s+pr[ée]vue$/i, 'Date fin'],
  [/^Jours?\s+r[ée]serv[ée]s?/i, 'Jours réservés'],
  [/^(?:Prise\s+en\s+charge\s+(?:des\s+)?|Plafond\s+(?:de\s+)?)?R[ée]parations?/i, 'Réparations'],
  [/^Conditions?\s+particuli[èe]res?/i, 'Conditions particulières'],
  [/^Montant\s+(?:total\s+)?r[ée]ellement\s+vers[ée]$/i, 'Montant versé'],
  [/^Part\s+propri[ée]taire/i, 'Part propriétaire'],
  [/^Part\s+(?:conducteur|chauffeur)/i, 'Part chauffeur'],
  [/^Part\s+(?:contr[ôo]leur|receveur)/i, 'Part contrôleur'],
  [/^Mode\s+de\s+r[èe]glement(?:\s+utilis[ée])?$/i, 'Mode règlement'],
  [
    new RegExp(
      `^Date\\s+(?:accident|de\\s+l${AP}accident|[ée]v[ée]nement\\s*/\\s*charge|de\\s+l${AP}[ée]v[ée]nement\\s*/\\s*charge)`,
      'i',
    ),
    'Date accident',
  ],
];

/** Generic rewriting rules, applied in order. */
const REGLES_GENERIQUES: [RegExp, string][] = [
  [RE_PARENTHESE_DEVISE, ''],
  [/\s*\([^)]{9,}\)/g, ''],
  [/Moyenne\s+indicative\s*\/\s*jour\s+ouvr[ée]\b/gi, 'Moyenne / jour ouvré'],
  [
    /\s*\([^)]*(?:si\s|modifiable|anti-doublon|aucune\s+faute|facultatif|obligatoire|auto|calcul|exemple|ex\.|non\s+une)[^)]*\)/gi,
    '',
  ],
  [new RegExp(`\\bNum[ée]ro\\s+d${AP}`, 'gi'), 'N° '],
  [/\bNum[ée]ro\s+de\s+la\s+/gi, 'N° '],
  [/\bNum[ée]ro\s+du\s+/gi, 'N° '],
  [/\bNum[ée]ro\s+de\s+/gi, 'N° '],
  [/\bNum[ée]ro\s+/gi, 'N° '],
  [new RegExp(`Date\\s+d${AP}expiration\\s+(?:de\\s+l${AP}|de\\s+la\\s+|du\\s+)?`, 'gi'), 'Fin '],
  [/Date\s+de\s+mise\s+en\s+/gi, 'Date '],
  [/Date\s+pr[ée]vue\s+de\s+/gi, 'Date '],
  [/Montant\s+total\s+/gi, 'Total '],
  [/Montant\s+restant\s+[àa]\s+/gi, 'Reste à '],
  [/Quantit[ée]\s+totale\s+/gi, 'Qté '],
  [/Quantit[ée]\s+/gi, 'Qté '],
  [/Nombre\s+total\s+de\s+/gi, 'Nb '],
  [/Nombre\s+de\s+/gi, 'Nb '],
  [new RegExp(`R[ée]f[ée]rence\\s+(?:du\\s+|de\\s+la\\s+|d${AP})?`, 'gi'), 'Réf. '],
  [/actuellement\s+/gi, ''],
  [/\bconcern[ée]e?s?\b/gi, ''],
  [/\bconstat[ée]e?s?\b/gi, ''],
  [/\benregistr[ée]e?s?\b/gi, ''],
  [/\s{2,}/g, ' '],
];

const RE_FIN_PONCTUATION = /(?:\s*(?:\/|&|-|,|:|;|\.\.\.|…)\s*)+$/;
const RE_FIN_MOT_LIEN = new RegExp(
  `\\s+(?:au|aux|de|du|des|d${AP}|l${AP}|la|le|les|et|ou|en|à|pour|par|sur|avec)$`,
  'i',
);

/** Trims the end of a label: trailing punctuation, then one trailing connecting word. */
export function nettoyerFinLibelle(texte: string): string {
  let t = texte.replace(RE_FIN_PONCTUATION, '');
  t = t.replace(RE_FIN_MOT_LIEN, '');
  return t.replace(/\s{2,}/g, ' ').trim();
}

const majusculeInitiale = (t: string): string => (t === '' ? t : t.charAt(0).toUpperCase() + t.slice(1));

function regleGenerique(base: string): string {
  let t = base;
  for (const [re, remplacement] of REGLES_GENERIQUES) t = t.replace(re, remplacement);
  t = nettoyerFinLibelle(majusculeInitiale(t.trim()));
  if (t.length > 30 && t.includes(',')) {
    const avant = t.slice(0, t.indexOf(',')).trimEnd();
    if (avant.length >= 10) t = avant;
  }
  if (t.length > 32) {
    const i = t.indexOf(' et ');
    if (i >= 0) {
      const avant = t.slice(0, i).trimEnd();
      if (avant.length >= 12) t = avant;
    }
  }
  return t === '' ? base.trim() : t;
}

/** Short label before the currency suffix. */
function libelleCourtSansDevise(champ: ChampLibelle, base: string): string {
  const abreviation = ABREVIATIONS[champ.cle.toLowerCase()];
  if (abreviation !== undefined) return abreviation;
  for (const [re, court] of MOTIFS) if (re.test(base)) return court;
  return regleGenerique(base);
}

/**
 * A full label as the organisation reads it: a currency code opening a parenthesised part is
 * replaced by the organisation's ("Versement de référence (FCFA, modifiable)" reads "(CDF,
 * modifiable)" in a CDF organisation); the rest is kept.
 */
export function libelleEnDevise(libelle: string, devise: string): string {
  return libelle.replace(RE_DEVISE_OUVRANTE, (_, espace: string) => '(' + espace + devise);
}

const RE_DEVISE_OUVRANTE = new RegExp(`\\((\\s*)${DEVISES}`, 'gi');

/** The label with the organisation currency in brackets (any other currency part removed). */
function avecDevise(libelle: string, devise: string): string {
  const propre = new RegExp(`\\s*\\(\\s*(?:${DEVISES}|${echapper(devise)})[^)]*\\)`, 'gi');
  return libelle.replace(propre, '').trimEnd() + ' (' + devise + ')';
}

function echapper(t: string): string {
  return t.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

const estTelephone = (cle: string): boolean => /telephone|tel|whatsapp/i.test(cle);

/** Estimated width of a label in em, character by character. */
export function largeurEm(texte: string): number {
  let somme = 0;
  for (const c of texte) {
    if ('MW@#%'.includes(c)) somme += 0.9;
    else if (c === 'm' || c === 'w') somme += 0.76;
    else if ("ilI1!.,;:'\u2019|()[]{} ".includes(c)) somme += 0.31;
    else if ('frtj-/'.includes(c)) somme += 0.41;
    else if (c !== c.toLowerCase() && c === c.toUpperCase()) somme += 0.66;
    else somme += 0.54;
  }
  return Math.round(somme * 100) / 100;
}

const NOMS_LONGS = [
  'nom_complet', 'conducteur_nom', 'client_nom', 'patient_nom', 'beneficiaire', 'prestataire',
  'fournisseur', 'adresse', 'designation', 'intitule', 'objet', 'motif', 'marque_modele',
  'conditions', 'observations', 'commentaire', 'description', 'historique', 'circonstances',
];
const DEBUTS_COURTS = [
  'code', 'ref', 'reference', 'numero', 'num', 'matricule', 'immatriculation', 'plaque', 'permis',
  'chassis', 'telephone', 'tel', 'whatsapp', 'heure', 'creneau', 'ville', 'commune', 'quartier',
  'lieu', 'salle', 'lot', 'categorie', 'serie', 'session', 'genre', 'sexe', 'civilite', 'pin',
];
const CONTIENT_COURT = ['telephone', 'tel', 'whatsapp', 'immatriculation', 'permis', 'heure', 'code', 'numero', 'matricule'];

/** Whether a field holds a short text value. */
export function valeurTexteCourte(champ: ChampLibelle): boolean {
  if (champ.type === 'reference' || champ.type === 'textarea') return false;
  const k = champ.cle.toLowerCase();
  if (NOMS_LONGS.some((m) => k.includes(m))) return false;
  if (champ.auto) return true;
  if (DEBUTS_COURTS.some((m) => k.startsWith(m))) return true;
  if (CONTIENT_COURT.some((m) => k.includes(m))) return true;
  return champ.court === true;
}

const SELECT_LONGS = ['pays', 'devise', 'modalite', 'mode_calcul', 'type_contrat', 'type_dossier', 'nature_piece'];
const longueurMaxOption = (champ: ChampLibelle): number =>
  Math.max(0, ...(champ.options ?? []).map((o) => o.length));

function compatibleDemi(champ: ChampLibelle, largeur: number): boolean {
  if (champ.type === 'reference' || champ.type === 'textarea' || largeur > 9.6) return false;
  if (['date', 'montant', 'entier', 'decimal', 'calcule', 'statut'].includes(champ.type)) return true;
  if (champ.type === 'select') {
    const k = champ.cle.toLowerCase();
    return longueurMaxOption(champ) <= 24 && !SELECT_LONGS.some((m) => k.includes(m));
  }
  return champ.type === 'texte' && valeurTexteCourte(champ);
}

const TEXTES_HINT_IGNORES = ['fcfa', 'xaf', 'xof', 'cdf', 'auto'];

/** Short label, placeholder, hint, tooltip, width and phone compatibility of one field. */
export function optimiserLibelle(champ: ChampLibelle, devise = 'FCFA'): InfoLibelle {
  const complet = champ.libelle || champ.cle;
  const base = complet.replace(RE_PARENTHESE_DEVISE, '').trim();
  const parenthese = /\(([^)]*)\)/.exec(complet);
  const texteHint = parenthese ? parenthese[1].trim() : '';

  const court = libelleCourtSansDevise(champ, base);
  const montant = estChampMontant(champ.cle, champ.type);
  const label = montant ? avecDevise(court, devise) : court;

  let placeholder: string;
  if (montant) placeholder = 'Ex. 25 000';
  else if (estChampKilometrage(champ.cle, complet)) placeholder = 'Ex. 148 200';
  else if (champ.type === 'entier') placeholder = 'Ex. 1';
  else if (champ.type === 'decimal') placeholder = 'Ex. 10,5';
  else if (estTelephone(champ.cle)) placeholder = 'Ex. ' + telephoneExemple;
  else if (champ.type === 'textarea') placeholder = 'Précisions ou notes (facultatif)';
  else placeholder = 'Saisir ' + court.toLowerCase();

  let hint: string;
  if (texteHint !== '' && !TEXTES_HINT_IGNORES.includes(texteHint.toLowerCase())) hint = majusculeInitiale(texteHint);
  else if (montant) hint = 'Chiffres uniquement (espaces auto)';
  else if (champ.type === 'calcule') hint = 'Calcul automatique en temps réel';
  else if (champ.type === 'select' || champ.type === 'statut') hint = 'Choisir une option';
  else if (champ.type === 'textarea') hint = 'Notes facultatives';
  else hint = 'Renseigner : ' + court.toLowerCase();

  const largeur = largeurEm(label + (champ.obligatoire ? ' *' : ''));
  const demi = compatibleDemi(champ, largeur);
  const numerique = ['decimal', 'entier', 'montant', 'calcule'].includes(champ.type);

  return {
    label,
    labelComplet: complet,
    placeholder,
    hint,
    tooltip: complet + ' — ' + hint,
    largeurEmEstimee: largeur,
    compatibleDemiColonne: demi,
    compatibleTiersColonne: demi && numerique && largeur <= 6.8,
  };
}

/** `optimiserLibelle` for a list of shown fields; duplicated short labels fall back to the full label. */
export function optimiserLibelles(champs: ChampLibelle[], devise = 'FCFA'): Record<string, InfoLibelle> {
  const infos: Record<string, InfoLibelle> = {};
  const parLabel = new Map<string, string[]>();
  for (const champ of champs) {
    const info = optimiserLibelle(champ, devise);
    infos[champ.cle] = info;
    const k = info.label.toLowerCase();
    parLabel.set(k, [...(parLabel.get(k) ?? []), champ.cle]);
  }
  for (const cles of parLabel.values()) {
    if (cles.length < 2) continue;
    for (const cle of cles) {
      const champ = champs.find((c) => c.cle === cle)!;
      const info = infos[cle];
      const complet = nettoyerFinLibelle(champ.libelle || champ.cle);
      const label = estChampMontant(champ.cle, champ.type) ? avecDevise(complet, devise) : complet;
      const largeur = largeurEm(label + (champ.obligatoire ? ' *' : ''));
      const demi = compatibleDemi(champ, largeur);
      infos[cle] = {
        ...info,
        label,
        largeurEmEstimee: largeur,
        compatibleDemiColonne: demi,
        compatibleTiersColonne:
          demi && ['decimal', 'entier', 'montant', 'calcule'].includes(champ.type) && largeur <= 6.8,
      };
    }
  }
  return infos;
}
