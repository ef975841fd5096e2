import { describe, expect, it } from 'vitest';
import { moduleParId } from '../../modules';
import type { Fiche } from '../../modules/modele';
import { champStatut, filtrerFiches, listeAffichee, normaliserRecherche, ordreTri, rangerSelon, TOUS, trierFiches } from './liste';
import { IndexRecherche, selectionTriee, TAILLE_BLOC } from './recherche';

const m3 = moduleParId('module3')!;
const NOMS = ['Mabiala', 'Ngoma', 'Kéléko', 'Itoua', 'Éloïse Bakala', 'ÉLOÏSE Nzaou', 'İpek Öztürk'];
const STATUTS = champStatut(m3)!.options!;

/** Payments over several index blocks, with accents, capitals, empty fields and numbers. */
function paiements(n: number): Fiche[] {
  return Array.from({ length: n }, (_, i) => ({
    id: `v-${i}`,
    reference_versement: `VRS-${String(i).padStart(5, '0')}`,
    conducteur_nom: NOMS[(i * 5) % NOMS.length]!,
    immatriculation: i % 11 === 0 ? '' : `BZ-${1000 + (i % 97)}-CG`,
    compte_affectation: i % 3 ? 'Compte A — Exploitation' : 'Compte B — Acquisition',
    date_versement: `${String((i % 28) + 1).padStart(2, '0')}/${String((i % 12) + 1).padStart(2, '0')}/202${i % 3}`,
    montant_verse: (i * 7919) % 40_000,
    statut: STATUTS[i % STATUTS.length]!,
    modifie_le: `2026-01-${String((i % 28) + 1).padStart(2, '0')}`,
  }));
}

const fiches = paiements(2 * TAILLE_BLOC + 301);
const reference = (recherche: string) => filtrerFiches(m3, fiches, { recherche, filtreStatut: TOUS });

describe('search index', () => {
  it('finds exactly what a search over every record finds, whatever the texts typed before', () => {
    // Typed in this order: extensions, backspaces, new texts, a text found nowhere, then again.
    const sequences: [string, string[]][] = [
      ['typing on and back', ['e', 'el', 'elo', 'eloi', 'eloise b', 'eloise', 'elo', 'e']],
      ['new texts', ['kel', 'ngoma', 'bz-10', 'bz-1', 'semaine', 'compte b', 'compte b — acq', '40 000']],
      ['accents and capitals', ['ÉLOÏSE', 'éloïse nz', 'kÉlÉko', 'ipek', 'öz', 'i̇pek']],
      ['found nowhere, then widened', ['zzz', 'zz', 'vrs-0000', 'vrs-00001', 'vrs-0000', 'v-4400', 'v-4']],
      ['across records and fields', ['cg compte', 'acquisition 0', '-cg c', '\u0001', 'a\u0001v']],
    ];
    for (const [, textes] of sequences) {
      const index = new IndexRecherche(fiches);
      for (const texte of textes) {
        const q = normaliserRecherche(texte);
        const trouvees = [...index.chercher(q)].map((p) => fiches[p]!);
        expect([texte, trouvees.map((f) => f.id)]).toEqual([texte, reference(texte).map((f) => f.id)]);
      }
    }
    expect(reference('eloise').length).toBeGreaterThan(TAILLE_BLOC / 4);
    expect(reference('vrs-00001').length).toBe(1);
  });

  it('prepares its blocks one at a time and searches the same once they are all ready', () => {
    const index = new IndexRecherche(fiches);
    let blocs = 0;
    while (!index.prete) {
      index.preparerBloc();
      blocs++;
    }
    expect(blocs).toBe(Math.ceil(fiches.length / TAILLE_BLOC));
    expect(index.preparerBloc()).toBe(false);
    expect([...index.chercher('bakala')].map((p) => fiches[p]!.id)).toEqual(reference('bakala').map((f) => f.id));
    expect(new IndexRecherche([]).chercher('x')).toHaveLength(0);
  });
});

describe('displayed selection', () => {
  it('equals sorting then filtering the records, for every sort, status and search', () => {
    const index = new IndexRecherche(fiches);
    const cas: [string | null, 'asc' | 'desc', string, string][] = [
      [null, 'desc', '', STATUTS[1]!],
      ['date_versement', 'desc', 'eloise', TOUS],
      ['date_versement', 'asc', 'bz-10', STATUTS[0]!],
      ['montant_verse', 'asc', 'compte b', TOUS],
      ['conducteur_nom', 'desc', 'e', STATUTS[2]!],
      ['immatriculation', 'asc', 'zzz', TOUS],
      [null, 'asc', 'kel', TOUS],
    ];
    for (const [triColonne, triSens, recherche, filtreStatut] of cas) {
      const ordre = ordreTri(m3, fiches, { triColonne, triSens });
      const triees = ordre ? rangerSelon(fiches, ordre) : fiches;
      expect(triees).toEqual(trierFiches(m3, fiches, { triColonne, triSens }));
      const q = normaliserRecherche(recherche);
      const garder = filtreStatut === TOUS ? null : (f: Fiche) => f.statut === filtreStatut;
      const obtenues = selectionTriee(triees, ordre, q === '' ? null : index.chercher(q), garder);
      const attendues = listeAffichee(m3, fiches, { recherche, filtreStatut, triColonne, triSens });
      expect([triColonne, triSens, recherche, filtreStatut, obtenues.map((f) => f.id)]).toEqual([
        triColonne,
        triSens,
        recherche,
        filtreStatut,
        attendues.map((f) => f.id),
      ]);
    }
  });
});
