import { describe, expect, it } from 'vitest';
import { MODULES, moduleParId } from '../../modules';
import type { Fiche } from '../../modules/modele';
import {
  TOUS,
  chiffresParEtapes,
  colonnesEtroites,
  couleurStatut,
  enteteCourt,
  indicateursAffiches,
  lignesFiche,
  listeAffichee,
  texteCompte,
  texteCourtStatut,
  totauxColonnes,
  triApresClic,
  alignementColonne,
  champParCle,
  estMontant,
  texteCellule,
  trierParModification,
  ordreTri,
  ordreTriParTranches,
  trierParModificationParTranches,
} from './liste';
import { Cedeur } from '../../commun/ceder';

const m1 = moduleParId('module1')!;
const m3 = moduleParId('module3')!;
const exemples1 = m1.exemples.map((e, i) => ({ ...e, id: `ex-module1-${i + 1}`, est_exemple: true }) as Fiche);
const criteres = { recherche: '', filtreStatut: TOUS, triColonne: null, triSens: 'desc' as const };

describe('displayed list', () => {
  it('finds records by an accent-less, lower-case search or with capitals and accents alike', () => {
    const bonEtat = exemples1.filter((f) => f.etat_technique === 'Bon état').map((f) => f.id);
    expect(bonEtat.length).toBeGreaterThan(0);
    for (const recherche of ['bon etat', '  BON ÉTAT ', 'Bon État']) {
      const ids = listeAffichee(m1, exemples1, { ...criteres, recherche }).map((f) => f.id);
      expect(ids).toEqual(bonEtat);
    }
    // Metadata are searched too.
    expect(listeAffichee(m1, exemples1, { ...criteres, recherche: 'ex-module1-2' }).map((f) => f.id)).toEqual([
      'ex-module1-2',
    ]);
  });

  it('filters on the exact status option', () => {
    const fiches = [
      { id: 'a', statut: 'Actif' },
      { id: 'b', statut: 'Actif ' },
      { id: 'c', statut: 'Suspendu' },
    ];
    const m2 = moduleParId('module2')!;
    expect(listeAffichee(m2, fiches, { ...criteres, filtreStatut: 'Actif' }).map((f) => f.id)).toEqual(['a']);
    expect(listeAffichee(m2, fiches, criteres).map((f) => f.id)).toEqual(['a', 'b', 'c']);
  });

  it.each([
    ['date ascending', 'date_expiration_assurance', 'asc', ['05/01/2027', '28/11/2026', ''], ['', '28/11/2026', '05/01/2027']],
    ['amount descending, empty counts 0', 'valeur_acquisition', 'desc', [850000, '', 1200000], [1200000, 850000, '']],
    ['kilometres as numbers', 'kilometrage', 'asc', [900, 18400, 31200].reverse(), [900, 18400, 31200]],
    ['text in French collation', 'conducteur_nom', 'asc', ['Zoé', 'élodie', 'Eric'], ['élodie', 'Eric', 'Zoé']],
  ] as const)('sorts by %s', (_n, colonne, sens, valeurs, attendu) => {
    const fiches = valeurs.map((v, i) => ({ id: String(i), [colonne]: v }) as Fiche);
    const r = listeAffichee(m1, fiches, { ...criteres, triColonne: colonne, triSens: sens });
    expect(r.map((f) => f[colonne])).toEqual(attendu);
  });

  it('keeps the load order without a sort column; header clicks reverse or start ascending', () => {
    const fiches = [{ id: 'z' }, { id: 'a' }];
    expect(listeAffichee(m1, fiches, criteres).map((f) => f.id)).toEqual(['z', 'a']);
    expect(triApresClic({ triColonne: 'statut', triSens: 'asc' }, 'statut')).toEqual({ triColonne: 'statut', triSens: 'desc' });
    expect(triApresClic({ triColonne: 'statut', triSens: 'desc' }, 'immatriculation')).toEqual({
      triColonne: 'immatriculation',
      triSens: 'asc',
    });
  });
});

describe('indicators and header', () => {
  it('counts the examples while only examples exist, then ignores them', () => {
    const valeur = (fiches: Fiche[]) => indicateursAffiches(m1, fiches, 'FCFA')[0]!.valeur;
    expect(valeur(exemples1)).toBe(String(exemples1.length));
    const reel = { id: 'r', statut: 'Archivé', valeur_acquisition: 1000, est_exemple: false };
    expect(valeur([...exemples1, reel])).toBe('1');
    expect(indicateursAffiches(m1, [...exemples1, reel], 'FCFA')[3]!.valeur).toBe('1 000 FCFA');
  });

  it('works the figures and totals out one per step, equal to the direct ones, and stops when told', async () => {
    const m3ex = m3.exemples.map((e, i) => ({ ...e, id: `ex-${i}`, est_exemple: true }) as Fiche);
    const reels = [{ id: 'a', montant_verse: '12 500', montant_attendu: 20_000 }, { id: 'b', montant_verse: 7_500.5, compte_affectation: 'Compte B' }] as Fiche[];
    const colonnes = colonnesEtroites(m3);
    for (const fiches of [m3ex, [...m3ex, ...reels]]) {
      let etapes = 0;
      const c = await chiffresParEtapes(m3, colonnes, fiches, 'FCFA', async () => (etapes++, true));
      expect(c).toEqual({ indicateurs: indicateursAffiches(m3, fiches, 'FCFA'), totaux: totauxColonnes(m3, colonnes, fiches, 'FCFA') });
      expect(etapes).toBe(m3.indicateurs.length + Object.keys(c!.totaux ?? {}).length);
    }
    let restantes = 2;
    expect(await chiffresParEtapes(m3, colonnes, reels, 'FCFA', async () => restantes-- > 0)).toBeNull();
  });

  it.each([
    [0, false, true, '0 élément'],
    [1, false, true, '1 élément'],
    [4, true, true, '4 éléments (exemples)'],
    [2, false, false, '2 éléments · Lecture seule'],
    [3, true, false, '3 éléments (exemples) · Lecture seule'],
  ])('header for %i records (examples %s, writer %s)', (n, exemples, peutEcrire, attendu) => {
    const fiches = Array.from({ length: n }, (_, i) => ({ id: String(i), est_exemple: exemples }));
    expect(texteCompte(fiches, peutEcrire)).toBe(attendu);
  });
});

describe('narrow list', () => {
  it('chooses first column, an amount column and the status for the five modules', () => {
    expect(MODULES.map(colonnesEtroites)).toEqual([
      ['immatriculation', 'categorie_vehicule', 'statut'],
      ['numero_contrat', 'montant_versement_ref', 'statut'],
      ['reference_versement', 'montant_verse', 'statut'],
      ['reference_facture', 'cout_total', 'statut'],
      ['reference_dossier', 'montant_contribution_prevu', 'statut'],
    ]);
  });

  it('chooses three ordinary columns when there is neither status nor amount', () => {
    const m = { ...m1, colonnes: ['immatriculation', 'marque_modele', 'conducteur_nom', 'numero_chassis'] };
    expect(colonnesEtroites(m)).toEqual(['immatriculation', 'marque_modele', 'conducteur_nom']);
    expect(colonnesEtroites({ ...m1, colonnes: [] })).toEqual(['numero_interne', 'categorie_vehicule', 'immatriculation']);
  });

  it('shortens the headers and aligns by type', () => {
    const entetes = MODULES.flatMap((m) => colonnesEtroites(m).map((c) => enteteCourt(champParCle(m, c)!)));
    expect(new Set(entetes)).toEqual(new Set(['Véhicule', 'Cat.', 'Réf.', 'Versé', 'Coût', 'Montant', 'Statut']));
    expect(enteteCourt({ cle: 'x', libelle: 'Observations', type: 'texte' })).toBe('Observations');
    expect(enteteCourt({ cle: 'x', libelle: 'Kilométrage compteur final', type: 'entier' })).toBe('Kilométrage');
    expect(enteteCourt({ cle: 'x', libelle: 'Reste à verser (FCFA)', type: 'calcule' })).toBe('Arriéré');
    expect(['statut', 'montant_verse', 'date_versement', 'reference_versement'].map((c) => alignementColonne(champParCle(m3, c)))).toEqual(
      ['centre', 'droite', 'centre', 'gauche'],
    );
  });

  it('sums the finite values of amount columns in the footer', () => {
    const fiches = [{ montant_verse: 1000.4 }, { montant_verse: '250' }, { montant_verse: 'abc' }, { montant_verse: '' }];
    expect(totauxColonnes(m3, ['reference_versement', 'montant_verse', 'statut'], fiches, 'CDF')).toEqual({
      montant_verse: '1 250 CDF',
    });
    expect(totauxColonnes(m1, colonnesEtroites(m1), fiches, 'FCFA')).toBeNull();
  });
});

describe('status badges', () => {
  it('gives every status of the five modules its colour and short text', () => {
    const attendus: Record<string, [string, string]> = {
      'En service (Conforme)': ['vert', 'Conforme'],
      'Non conforme — Bloqué': ['rouge', 'Bloqué'],
      'Immobilisé / Panne': ['neutre', 'Réparation'],
      'En acquisition progressive': ['orange', 'Acquisition'],
      'Prix intégralement réglé': ['neutre', 'Payé'],
      'Transfert de propriété finalisé': ['neutre', 'Transfert'],
      Archivé: ['gris', 'Clos'],
      Actif: ['vert', 'Actif'],
      'En préparation': ['orange', 'Préparation'],
      'Prêt à signer': ['neutre', 'Prêt'],
      Suspendu: ['rouge', 'Annulé'],
      Résilié: ['neutre', 'Annulé'],
      Soldé: ['neutre', 'Versé'],
      'Partiel / Arriéré': ['orange', 'Partiel'],
      'Avance / Crédit': ['neutre', 'Avance'],
      'En retard': ['rouge', 'Retard'],
      Reporté: ['neutre', 'Reporté'],
      Corrigé: ['neutre', 'Corrigé'],
      Terminé: ['vert', 'Clos'],
      'En réparation': ['orange', 'Réparation'],
      Signalé: ['neutre', 'Déclaré'],
      Immobilisé: ['neutre', 'Réparation'],
      'Ouvert — Déclaration': ['orange', 'Ouvert'],
      'En instruction': ['neutre', 'En instruction'],
      'Contribution partielle': ['orange', 'Partiel'],
      'Contribution versée': ['vert', 'Versée'],
      Clos: ['gris', 'Clos'],
    };
    const statuts = MODULES.flatMap((m) => m.champs.filter((c) => c.type === 'statut').flatMap((c) => c.options ?? []));
    expect(new Set(statuts)).toEqual(new Set(Object.keys(attendus)));
    for (const s of statuts) expect([s, couleurStatut(s), texteCourtStatut(s)]).toEqual([s, ...attendus[s]!]);
  });

  it('falls back to the value, its first word, or a dash', () => {
    expect(texteCourtStatut('')).toBe('—');
    expect(texteCourtStatut('Inconnu quelque part')).toBe('Inconnu');
    expect(texteCourtStatut('Xy-zzzzzzzzzzzzzz')).toBe('Xy-zzzzzzzzzzzzzz');
  });
});

describe('record sheet rows', () => {
  it('pairs short values and gives long or multi-line ones, and lone values, a whole row', () => {
    const champ = (cle: string, type: 'texte' | 'textarea' = 'texte') => ({ cle, libelle: cle, type });
    const m = { ...m1, champs: ['a', 'b', 'c', 'long', 'd', 'e', 'f', 'notes', 'g'].map((c) => champ(c, c === 'notes' ? 'textarea' : 'texte')) };
    const fiche = { a: 'x', b: 'x', c: 'x', long: 'x'.repeat(27), d: 'x'.repeat(26), e: 'x', f: 'x', notes: 'n', g: 'x' };
    const forme = lignesFiche(m, fiche, 'FCFA').map((l) => l.map((e) => e.champ.cle));
    expect(forme).toEqual([['a', 'b'], ['c'], ['long'], ['d', 'e'], ['f'], ['notes'], ['g']]);
  });
});

describe('accent folding', () => {
  it('matches decomposing the whole text', async () => {
    const { sansAccents } = await import('./liste');
    for (const t of ['Éloïse Ndombé', 'ÇA COÛTE 32 500 F', 'e\u0301te\u0301', 'Ærø ß ﬁ', 'Clôturé — n° 5']) {
      expect(sansAccents(t)).toBe(t.normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase());
    }
  });
});

describe('values that are not text, number, boolean or null', () => {
  // Shapes a record can hold when it was typed elsewhere: `String()` throws on the first one.
  const hostiles: [string, unknown][] = [
    ['an object whose toString is not a function', { toString: 'x' }],
    ['an object without prototype', Object.create(null)],
    ['an array', [1, 2]],
    ['an object whose valueOf throws', { valueOf: () => { throw new Error('non'); }, toString: () => { throw new Error('non'); } }],
  ];

  it.each(hostiles)('%s in every field leaves searching, sorting, cells, totals and the sheet working', (_, hostile) => {
    for (const module of MODULES) {
      const abimee = { id: 'abimee', est_exemple: false } as Record<string, unknown>;
      for (const c of module.champs) abimee[c.cle] = hostile;
      abimee.modifie_le = hostile;
      const fiches = [...module.exemples.map((e, i) => ({ ...e, id: `ex-${i}` }) as Fiche), abimee as Fiche];
      for (const champ of module.champs) {
        for (const triSens of ['asc', 'desc'] as const) {
          const liste = listeAffichee(module, fiches, { ...criteres, triColonne: champ.cle, triSens });
          expect(liste).toHaveLength(fiches.length);
          expect(listeAffichee(module, fiches, { ...criteres, triColonne: champ.cle, triSens, recherche: 'abimee' }).map((f) => f.id)).toEqual(['abimee']);
        }
        expect(texteCellule(champ, abimee[champ.cle] as never, 'FCFA')).toBe(estMontant(champ) ? '0 FCFA' : '');
        expect(texteCourtStatut(abimee[champ.cle] as never)).toBe('—');
      }
      expect(listeAffichee(module, fiches, criteres)).toHaveLength(fiches.length);
      expect(trierParModification(fiches)).toHaveLength(fiches.length);
      expect(() => indicateursAffiches(module, fiches, 'FCFA')).not.toThrow();
      expect(() => totauxColonnes(module, colonnesEtroites(module), fiches, 'FCFA')).not.toThrow();
      expect(lignesFiche(module, abimee as Fiche, 'FCFA').flat().every((e) => e.texte === '—' || /^0 /.test(e.texte))).toBe(true);
    }
  });
});

describe('sort in slices', () => {
  /** Payments with many equal keys, empty and unreadable values, around the merge sizes. */
  const paiements = (n: number): Fiche[] =>
    Array.from({ length: n }, (_, i) => ({
      id: `p-${i}`,
      modifie_le: i % 7 === 0 ? '' : `2026-0${(i % 9) + 1}-${String((i * 13) % 28 + 1).padStart(2, '0')}`,
      date_versement: i % 11 === 0 ? 'pas une date' : `${String((i % 28) + 1).padStart(2, '0')}/${String((i % 12) + 1).padStart(2, '0')}/202${i % 4}`,
      montant_verse: i % 5 === 0 ? String(i % 300) : i % 13 === 0 ? '' : (i * 7919) % 500,
      conducteur_nom: ['Éloïse', 'eloise', 'Arsène', 'arsene', 'Zoé', ''][i % 6]!,
      statut: i % 3 ? 'Soldé' : 'En retard',
    }));

  it('gives exactly the plain sort, handing the thread back between slices', async () => {
    const cedeur = new Cedeur(0);
    for (const n of [0, 1, 2047, 2049, 3 * 2048 + 17]) {
      const fiches = paiements(n);
      for (const [triColonne, triSens] of [
        ['date_versement', 'desc'],
        ['montant_verse', 'asc'],
        ['conducteur_nom', 'desc'],
        ['statut', 'asc'],
        [null, 'asc'],
      ] as const) {
        const enTranches = await ordreTriParTranches(m3, fiches, { triColonne, triSens }, cedeur);
        const attendu = ordreTri(m3, fiches, { triColonne, triSens });
        expect([n, triColonne, triSens, enTranches && [...enTranches]]).toEqual([n, triColonne, triSens, attendu && [...attendu]]);
      }
      expect((await trierParModificationParTranches(fiches, cedeur)).map((f) => f.id)).toEqual(trierParModification(fiches).map((f) => f.id));
    }
  });
});
