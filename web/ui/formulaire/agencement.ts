// Row layout of the form fields: weighted rows on wide screens, halves and thirds on phones.
import { optimiserLibelles, type ChampLibelle, type InfoLibelle } from '../../commun/libelles';

export type Profil = 'pleine_largeur' | 'etendu' | 'genereux' | 'modere' | 'compact';
export type ClasseTelephone = 'full' | 'half' | 'third';

export interface PlacementChamp {
  profil: Profil;
  poidsBase: number;
  pourcentage: number;
  ligneIndex: number;
  /** Phone class, when the layout was computed with a currency (see `agencerChamps`). */
  telephone?: ClasseTelephone;
}

const POIDS: Record<Profil, number> = {
  pleine_largeur: 100,
  etendu: 40,
  genereux: 30,
  modere: 20,
  compact: 10,
};

const contient = (k: string, mots: string[]) => mots.some((m) => k.includes(m));
/** Whole word in the ASCII sense: an accented letter does not continue a word. */
const motEntier = (texte: string, mots: string[]) =>
  mots.some((m) => new RegExp(`\\b${m}\\b`, 'i').test(texte));

const RE_PLEINE_LARGEUR =
  /observations?|commentaires?|remarques?|notes?_?long|description_?long|protocole|programme_?detail|consignes|bibliographie/;
const RE_COMPACT_EXACT = new RegExp(
  '^(?:age|coefficient|coef|credits?(?:_ects|_valides)?|seuil(?:_alerte|_mini)?|nb_.*|nombre_.*|quantite(?:_stock)?|qte|' +
    'effectif(?:_presents)?|nouveaux_visiteurs|taille_foyer|duree(?:_jours|_minutes)?|heures(?:_prevues)?|temps_compose|' +
    'note(?:_obtenue|_visee)?|taux|pourcent|pourcentage|rang|etage|places|chambres|pax|score|code_postal|cp)$',
);
const MONETAIRE_OU_MESURE = [
  'kilometr', 'compteur', 'annee', 'surface', 'superficie', 'montant', 'prix', 'cout', 'valeur', 'budget',
  'solde', 'reste', 'verse', 'attendu', 'salaire', 'loyer', 'taxe',
];
const RE_REFERENCE_DEBUT = /^(?:code|ref|reference|numero|num|matricule)(?:_|$)/;
const ETENDUS = [
  'nom_complet', 'nom_prenom', 'client_nom', 'patient_nom', 'conducteur_nom', 'nom_patient', 'nom_client',
  'nom_fidele', 'nom_organisme', 'nom_structure', 'signataire_nom', 'chauffeur', 'beneficiaire', 'employe',
  'salarie', 'fidele', 'responsable', 'prescripteur', 'enseignant', 'designation', 'intitule', 'libelle',
  'motif', 'sujet', 'theme', 'objet', 'formation', 'matiere', 'medicament', 'article', 'prestation',
  'evenement', 'email', 'courriel',
];
const LIEUX = [
  'adresse', 'rue', 'avenue', 'boulevard', 'voie', 'lieu', 'emplacement', 'etablissement', 'universite',
  'centre', 'organisme', 'prestataire', 'fournisseur', 'grossiste', 'bailleur', 'compagnie', 'hotel',
  'destination', 'consulat', 'departement', 'ministere', 'classe_therapeutique', 'categorie', 'rubrique',
  'poste', 'volet', 'bloc', 'service', 'guichet', 'chapitre', 'procedure', 'itineraire', 'trajet', 'bien',
  'logement', 'immeuble', 'fonction', 'signataire_fonction', 'mutuelle', 'entite',
];
const MODERES = [
  'ville', 'commune', 'localite', 'quartier', 'cellule', 'pays', 'zone', 'telephone', 'tel', 'whatsapp',
  'date', 'statut', 'etat', 'mode_', 'sens', 'type_', 'session', 'serie', 'niveau', 'salle', 'amphi',
  'rayon', 'creneau', 'plaque', 'immatriculation', 'lot', 'code', 'ref', 'reference', 'numero', 'num',
  'matricule', 'civilite', 'sexe', 'genre', 'pin', 'identifiant', 'kilometr', 'surface', 'superficie',
];

const nomLieu = (k: string, libelle: string) => contient(k, LIEUX) || libelle.toLowerCase().includes('adresse');

/** Profile of a field on wide screens: first matching rule. */
export function profilChamp(champ: ChampLibelle): Profil {
  const k = champ.cle.toLowerCase();
  const libelle = champ.libelle ?? '';
  if (champ.type === 'textarea' || RE_PLEINE_LARGEUR.test(k)) return 'pleine_largeur';
  if (RE_COMPACT_EXACT.test(k) || motEntier(libelle, ['âge', 'age'])) return 'compact';
  if ((champ.type === 'entier' || champ.type === 'decimal') && !contient(k, MONETAIRE_OU_MESURE)) return 'compact';
  if (['date', 'montant', 'calcule', 'statut'].includes(champ.type)) return 'modere';
  if (RE_REFERENCE_DEBUT.test(k) || champ.type === 'reference') return 'modere';
  if (champ.type === 'select') {
    const longueur = Math.max(0, ...(champ.options ?? []).map((o) => o.length));
    return longueur > 24 || nomLieu(k, libelle) ? 'genereux' : 'modere';
  }
  if (contient(k, ETENDUS) || libelle.toLowerCase().includes('nom complet')) return 'etendu';
  if (nomLieu(k, libelle)) return 'genereux';
  if (contient(k, MODERES) || motEntier(libelle, ['ville', 'commune', 'localite', 'localité', 'telephone', 'téléphone'])) {
    return 'modere';
  }
  return champ.court ? 'modere' : 'genereux';
}

/** Whole percentages of one row from its weights. */
export function pourcentagesLigne(poids: number[]): number[] {
  if (poids.length === 1) return [100];
  const total = poids.reduce((a, b) => a + b, 0);
  if (total === 100) return [...poids];
  const exacts = poids.map((p) => (p / total) * 100);
  const pct = exacts.map((e) => Math.max(10, Math.floor(e)));
  let ecart = 100 - pct.reduce((a, b) => a + b, 0);
  if (ecart > 0) {
    const ordre = poids
      .map((p, i) => ({ i, frac: exacts[i] - Math.floor(exacts[i]), p }))
      .sort((a, b) => b.frac - a.frac || b.p - a.p || a.i - b.i)
      .map((o) => o.i);
    for (let n = 0; ecart > 0; n++, ecart--) pct[ordre[n % ordre.length]]++;
  } else if (ecart < 0) {
    for (let passe = 0; passe < 4 && ecart < 0; passe++) {
      const ordre = pct
        .map((v, i) => ({ v, i }))
        .sort((a, b) => b.v - a.v || a.i - b.i)
        .map((o) => o.i);
      for (const i of ordre) {
        if (ecart >= 0) break;
        if (pct[i] > 10) {
          pct[i]--;
          ecart++;
        }
      }
    }
  }
  return pct;
}

/**
 * Wide-screen placement of the shown fields, in order; with a currency, the phone class too
 * (`infos`: the labels already computed for these fields, if any).
 */
export function agencerChamps(
  champs: ChampLibelle[],
  devise?: string,
  infos?: Record<string, InfoLibelle>,
): Record<string, PlacementChamp> {
  const poidsDe = new Map<string, number>();
  const profils = new Map<string, Profil>();
  for (const c of champs) {
    const p = profilChamp(c);
    profils.set(c.cle, p);
    poidsDe.set(c.cle, POIDS[p]);
  }
  const w = (cle: string) => poidsDe.get(cle)!;
  const somme = (ligne: string[]) => ligne.reduce((a, cle) => a + w(cle), 0);

  const lignes: string[][] = [];
  let courante: string[] = [];
  for (const c of champs) {
    const poids = w(c.cle);
    if (poids === 100) {
      if (courante.length) lignes.push(courante);
      lignes.push([c.cle]);
      courante = [];
      continue;
    }
    if (courante.length && (somme(courante) + poids > 100 || courante.length >= 4)) {
      lignes.push(courante);
      courante = [];
    }
    courante.push(c.cle);
  }
  if (courante.length) lignes.push(courante);

  for (let i = 1; i < lignes.length; ) {
    const ligne = lignes[i];
    const precedente = lignes[i - 1];
    if (ligne.length === 1 && w(ligne[0]) <= 30 && w(precedente[0]) !== 100) {
      if (precedente.length < 4 && somme(precedente) + w(ligne[0]) <= 115) {
        precedente.push(ligne[0]);
        lignes.splice(i, 1);
        continue;
      }
      if (precedente.length >= 2) ligne.unshift(precedente.pop()!);
    }
    i++;
  }

  const telephone = devise === undefined ? undefined : colonnesTelephone(champs, devise, infos);
  const placements: Record<string, PlacementChamp> = {};
  lignes.forEach((ligne, ligneIndex) => {
    const pct = pourcentagesLigne(ligne.map(w));
    ligne.forEach((cle, j) => {
      placements[cle] = {
        profil: profils.get(cle)!,
        poidsBase: w(cle),
        pourcentage: pct[j],
        ligneIndex,
        ...(telephone ? { telephone: telephone[cle] } : {}),
      };
    });
  });
  return placements;
}

/** Phone classes of the shown fields, in order (windows narrower than 640 pixels). */
export function colonnesTelephone(
  champs: ChampLibelle[],
  devise = 'FCFA',
  infosCalculees?: Record<string, InfoLibelle>,
): Record<string, ClasseTelephone> {
  const infos = infosCalculees ?? optimiserLibelles(champs, devise);
  const classes: Record<string, ClasseTelephone> = {};
  let enAttente: string | null = null;
  for (let i = 0; i < champs.length; ) {
    if (enAttente === null && i + 2 < champs.length) {
      const trois = champs.slice(i, i + 3);
      const cles = trois.map((c) => c.cle.toLowerCase());
      const jointes = cles.join(' ');
      const groupe =
        trois.every((c) => infos[c.cle].compatibleTiersColonne) &&
        (cles.every((k) => k.includes('pct') || k.includes('pourcent')) ||
          cles.every((k) => k.startsWith('part_')) ||
          ['cat_c', 'cat_b', 'cat_a'].some((m) => jointes.includes(m)) ||
          trois.every((c) => c.type === trois[0].type));
      if (groupe) {
        for (const c of trois) classes[c.cle] = 'third';
        i += 3;
        continue;
      }
    }
    const c = champs[i];
    if (infos[c.cle].compatibleDemiColonne) {
      if (enAttente === null) enAttente = c.cle;
      else {
        classes[enAttente] = 'half';
        classes[c.cle] = 'half';
        enAttente = null;
      }
    } else {
      classes[c.cle] = 'full';
      if (enAttente !== null) {
        classes[enAttente] = 'full';
        enAttente = null;
      }
    }
    i++;
  }
  if (enAttente !== null) classes[enAttente] = 'full';
  return classes;
}
