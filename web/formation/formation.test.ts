import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { IDBFactory } from 'fake-indexeddb';
import { MODULES, moduleParId } from '../modules';
import type { DefinitionModule } from '../modules/modele';
import { enregistrerFiche, lireTable, ouvrirMagasin, utiliserMagasin } from '../store';
import { CACHET_EDITEUR, LOGO_EDITEUR, SIGNATURE_MANAGER } from '../commun/images-editeur';
import {
  EDITEUR,
  MESSAGE_QUIZ_INCOMPLET,
  compterFichesFormation,
  corpsTitre,
  enregistrerEvaluation,
  etatAffiche,
  evaluer,
  lireResultats,
  nomFichierTitre,
  questionsModule,
  referenceCertificat,
  referenceDiplome,
  titreCertificat,
  titreDiplome,
  type ResultatFormation,
} from '.';

const m1 = moduleParId('module1')!;
const m3 = moduleParId('module3')!;

/** Answers with `bonnes` right ones (the first questions), the others wrong. */
function reponsesAvec(module: DefinitionModule, bonnes: number): number[] {
  return questionsModule(module).map((q, i) => (i < bonnes ? q.bonneIndex : (q.bonneIndex + 1) % 3));
}

const jour = (j: number, ms = 0) => new Date(2027, 2, j, 10, 0, 0, ms);

describe('questionsModule', () => {
  it('builds the five questions from each module definition', () => {
    for (const m of MODULES) {
      const q = questionsModule(m);
      expect(q.map((x) => x.id)).toEqual(['q1', 'q2', 'q3', 'q4', 'q5']);
      expect(q[0]).toMatchObject({ enonce: `Quel objet métier principal gère le module « ${m.nom} » ?`, bonneIndex: 0 });
      expect(q[0]!.options[0]).toBe(m.objetCentral);
      const premierObligatoire = m.champs.find((c) => c.obligatoire)!;
      expect(q[1]!.options).toEqual(['Clé API distante', premierObligatoire.libelle, 'Mot de passe serveur']);
      expect(q[1]!.explication).toBe(`Le champ « ${premierObligatoire.libelle} » fait partie des informations métier saisies dans ce module.`);
      expect(q[2]!.options[q[2]!.bonneIndex]).toBe(m.documents[0]!.nom);
      for (const x of q) expect(x.options).toHaveLength(3);
    }
    expect(questionsModule(m1)[2]!.options[1]).toBe('Dossier véhicule et conformité A4');
  });

  it.each([
    ['the first mandatory field wins over earlier optional ones', [{ cle: 'a', libelle: 'Alpha', type: 'texte' }, { cle: 'b', libelle: 'Beta', type: 'texte', obligatoire: true }], 'Beta'],
    ['all fields optional: the first field', [{ cle: 'a', libelle: 'Alpha', type: 'texte' }, { cle: 'b', libelle: 'Beta', type: 'texte' }], 'Alpha'],
    ['no field at all', [], 'Référence'],
  ] as const)('q2 right answer: %s', (_cas, champs, attendu) => {
    const m = { ...m1, champs: champs as unknown as DefinitionModule['champs'], documents: [] };
    const [, q2, q3] = questionsModule(m);
    expect(q2!.options[q2!.bonneIndex]).toBe(attendu);
    expect(q3!.options[q3!.bonneIndex]).toBe(`Document ${m1.nom} A4`);
  });
});

describe('evaluer (marking and the never-lower rule)', () => {
  it.each([
    [5, 20, 'reussi'],
    [4, 16, 'reussi'],
    [3, 12, 'en_cours'],
    [0, 0, 'en_cours'],
  ] as const)('%i right answers give %i/20 (%s)', (bonnes, note, etat) => {
    const r = evaluer(m1, 'Awa Diallo', reponsesAvec(m1, bonnes), undefined, jour(5, 4821));
    expect(r.ok).toBe(true);
    if (!r.ok) return;
    expect(r).toMatchObject({ note, bonnes });
    expect(r.ligne).toMatchObject({ id: 'Awa Diallo::module1', apprenant_id: 'Awa Diallo', module_id: 'module1', etat, note });
    const dates = note >= 14 ? { date_reussite: '05/03/2027', date_delivrance: '05/03/2027' } : {};
    expect(r.ligne).toEqual({ ...r.ligne, ...dates });
    if (note < 14) expect('date_reussite' in r.ligne || 'date_delivrance' in r.ligne).toBe(false);
    expect(r.ligne.reference).toBe(`CERT-FXT-MODULE1-${String(jour(5, 4821).getTime()).slice(-4)}`);
  });

  it('gives the exact pass and failure messages', () => {
    const ok = evaluer(m1, 'A', reponsesAvec(m1, 4), undefined);
    expect(ok.message).toBe(
      `Évaluation réussie pour « ${m1.nom} » : 16/20 (4/5 bonnes réponses). Certificat et corrigé officiels débloqués !`,
    );
    const ko = evaluer(m1, 'A', reponsesAvec(m1, 3), undefined);
    expect(ko.message).toBe('Note obtenue : 12/20 (3/5). Le seuil requis est de 14/20 — relisez le sujet ou le guide et réessayez.');
  });

  it.each([
    ['one question unanswered', [0, 1, 1, 0, null]],
    ['fewer than five answers', [0, 1, 1]],
    ['an index outside the options', [0, 1, 1, 0, 3]],
    ['a non-integer index', [0, 1, 1, 0, 0.5]],
  ] as const)('refuses an incomplete quiz: %s', (_cas, reponses) => {
    expect(evaluer(m1, 'A', reponses, undefined)).toEqual({ ok: false, message: MESSAGE_QUIZ_INCOMPLET });
  });

  it('a module passed at 20 and retaken at 8 keeps its note, dates and reference; the message is the failure', () => {
    const premier = evaluer(m1, 'A', reponsesAvec(m1, 5), undefined, jour(5, 1111));
    if (!premier.ok) throw new Error('attendu');
    const ensuite = evaluer(m1, 'A', reponsesAvec(m1, 2), premier.ligne, jour(9, 2222));
    if (!ensuite.ok) throw new Error('attendu');
    expect(ensuite.note).toBe(8);
    expect(ensuite.ligne).toEqual(premier.ligne);
    expect(ensuite.message).toMatch(/^Note obtenue : 8\/20 \(2\/5\)\./);
  });

  it('a failed first attempt fixes the reference; the later pass keeps it and sets the dates of that day', () => {
    const echec = evaluer(m3, 'A', reponsesAvec(m3, 3), undefined, jour(5, 1234));
    if (!echec.ok) throw new Error('attendu');
    expect(echec.ligne.reference).toMatch(/-MODULE3-\d{4}$/);
    const reussite = evaluer(m3, 'A', reponsesAvec(m3, 4), echec.ligne, jour(8, 9876));
    if (!reussite.ok) throw new Error('attendu');
    expect(reussite.ligne).toMatchObject({ note: 16, etat: 'reussi', reference: echec.ligne.reference, date_reussite: '08/03/2027', date_delivrance: '08/03/2027' });
  });

  it('a non-numeric stored note counts as 0 and stored dates are kept even before a pass', () => {
    const stockee = { note: 'abc', reference: 'CERT-FXT-MODULE1-0001', date_reussite: '01/01/2027' } as unknown as ResultatFormation;
    const r = evaluer(m1, 'A', reponsesAvec(m1, 3), stockee, jour(5));
    if (!r.ok) throw new Error('attendu');
    expect(r.ligne).toMatchObject({ note: 12, etat: 'en_cours', reference: 'CERT-FXT-MODULE1-0001', date_reussite: '01/01/2027' });
    expect(r.ligne.date_delivrance).toBeUndefined();
  });

  it('shows the state of a card from its note', () => {
    expect([null, 0, 12, 14, 16].map((n) => etatAffiche(n))).toEqual(['À commencer', 'À reprendre', 'À reprendre', 'Réussi', 'Réussi']);
  });
});

describe('references and official titles', () => {
  it('numbers certificates and diplomas with the last four digits of the time', () => {
    expect(referenceCertificat('module2', 1764567890123)).toBe('CERT-FXT-MODULE2-0123');
    expect(referenceDiplome(1764567899876)).toBe('DIPL-FXT-9876');
    expect(referenceDiplome(42)).toBe('DIPL-FXT-42');
  });

  it('builds a certificate from the stored row, today and a default number standing in for what is missing', () => {
    const complet = titreCertificat(m1, 'A', { ligne: { reference: 'CERT-FXT-MODULE1-1111', date_reussite: '01/02/2027', date_delivrance: '02/02/2027' }, note: 16 }, jour(5));
    expect(complet).toMatchObject({ typeTitre: 'certificat', moduleNom: m1.nom, note: 16, reference: 'CERT-FXT-MODULE1-1111', dateReussite: '01/02/2027', dateDelivrance: '02/02/2027', orientation: 'portrait' });
    expect(nomFichierTitre(complet)).toBe('Certificat-TALMEK-CERT-FXT-MODULE1-1111.pdf');
    const vide = titreCertificat(m1, 'A', { ligne: {}, note: 20 }, jour(5));
    expect(vide).toMatchObject({ reference: 'CERT-FXT-MODULE1', dateReussite: '05/03/2027', dateDelivrance: '05/03/2027' });
    const d = titreDiplome('A', jour(5, 4321));
    expect(d).toMatchObject({ typeTitre: 'diplome', dateReussite: '05/03/2027', dateDelivrance: '05/03/2027', reference: 'DIPL-FXT-' + String(jour(5, 4321).getTime()).slice(-4) });
    expect(nomFichierTitre(d)).toBe(`Diplome-TALMEK-${d.reference}.pdf`);
  });

  it('words the body text for the PDF, the print page and the viewer', () => {
    const c = titreCertificat(m1, 'Awa', { ligne: {}, note: 16 });
    expect(corpsTitre(c, 'pdf')).toBe(
      `TALMEK certifie que Awa a réussi avec succès le module « ${m1.nom} » de la formation officielle à l'utilisation de TALMEK Flotix, avec la note vérifiée de 16/20 (seuil requis : 14/20).`,
    );
    expect(corpsTitre(c, 'impression')).toBe(
      `TALMEK certifie que Awa a réussi avec succès le module « ${m1.nom} » de la formation officielle à l'utilisation de TALMEK Flotix, avec la note vérifiée de 16/20.`,
    );
    expect(corpsTitre(c, 'visualiseur')).toBe(`TALMEK certifie que Awa a réussi le module « ${m1.nom} » de TALMEK Flotix avec la note vérifiée de 16/20.`);
    const d = titreDiplome('Awa');
    const pdf = "TALMEK certifie que Awa a complété et réussi avec succès l'ensemble des 5 modules de la formation officielle à l'utilisation de l'application métier TALMEK Flotix (v2.1.0).";
    expect(corpsTitre(d, 'pdf')).toBe(pdf);
    expect(corpsTitre(d, 'impression')).toBe(pdf);
    expect(corpsTitre(d, 'visualiseur')).toBe("TALMEK certifie que Awa a réussi l'intégralité des 5 modules de formation officielle à l'utilisation de TALMEK Flotix.");
  });

  it("the maker's images are PNGs of the fixed sizes with an alpha channel", () => {
    const attendu: [string, number, number][] = [
      [LOGO_EDITEUR, 292, 147],
      [SIGNATURE_MANAGER, 460, 356],
      [CACHET_EDITEUR, 440, 442],
    ];
    for (const [url, l, h] of attendu) {
      expect(url.startsWith('data:image/png;base64,')).toBe(true);
      const o = Buffer.from(url.slice('data:image/png;base64,'.length), 'base64');
      expect(o.subarray(1, 4).toString('latin1')).toBe('PNG');
      expect([o.readUInt32BE(16), o.readUInt32BE(20)]).toEqual([l, h]);
      // Colour type 6: RGB with alpha.
      expect(o[25]).toBe(6);
    }
    expect(EDITEUR.logo).toBe(LOGO_EDITEUR);
  });
});

describe('stored results', () => {
  beforeEach(async () => {
    await utiliserMagasin(await ouvrirMagasin({ fabrique: new IDBFactory(), modules: MODULES }));
  });
  afterEach(async () => {
    await utiliserMagasin(null);
  });

  it('stores the best mark per learner and module; an incomplete quiz stores nothing', async () => {
    expect(await enregistrerEvaluation(m1, 'Awa', [0, 1], jour(5))).toEqual({ ok: false, message: MESSAGE_QUIZ_INCOMPLET });
    expect(await lireTable('formation')).toEqual([]);

    await enregistrerEvaluation(m1, 'Awa', reponsesAvec(m1, 4), jour(5, 5555));
    await enregistrerEvaluation(m1, 'Awa', reponsesAvec(m1, 1), jour(6, 6666));
    await enregistrerEvaluation(m3, 'Awa', reponsesAvec(m3, 3), jour(6));
    await enregistrerEvaluation(m1, 'Ben', reponsesAvec(m1, 5), jour(7));

    const awa = await lireResultats('Awa');
    expect(Object.keys(awa).sort()).toEqual(['module1', 'module3']);
    expect(awa.module1).toMatchObject({ note: 16, ligne: { etat: 'reussi', date_reussite: '05/03/2027', reference: expect.stringMatching(/-5555$/) } });
    expect(awa.module3).toMatchObject({ note: 12, ligne: { etat: 'en_cours' } });
    expect((await lireResultats('Ben')).module1!.note).toBe(20);
    expect(await lireTable('formation')).toHaveLength(3);
  });

  it('counts training records per module, whoever created them; real records are not counted', async () => {
    await enregistrerFiche(m1.table, { immatriculation: 'ESSAI-1' }, 'awa', true);
    await enregistrerFiche(m1.table, { immatriculation: 'ESSAI-2' }, 'ben', true);
    await enregistrerFiche(m1.table, { immatriculation: 'REEL-1' }, 'awa');
    await enregistrerFiche(m3.table, { reference_versement: 'ESSAI-V' }, 'awa', true);
    const n = await compterFichesFormation(MODULES);
    expect(n).toEqual({ module1: 2, module2: 0, module3: 1, module4: 0, module5: 0 });
  });
});
