import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/preact';
import { useState } from 'preact/hooks';
import { dateDuJour } from '../../commun/format';
import { MODULES } from '../../modules';
import { valeursInitiales } from '../../modules/fiche';
import type { DefinitionModule, Fiche, Valeur } from '../../modules/modele';
import type { EcrireFiche } from './CreationRapide';
import { FormulaireFiche, type OptionsCreationRapide } from './FormulaireFiche';
import type { ErreursChamps } from './validation';

afterEach(cleanup);

const [module1, module2] = MODULES;

interface Options {
  module?: DefinitionModule;
  valeurs?: Fiche;
  enEdition?: boolean;
  devise?: string;
  creationRapide?: OptionsCreationRapide;
  references?: Record<string, Fiche[]>;
}

/** The form with the state a module screen keeps around it. */
function monter(o: Options = {}) {
  const module = o.module ?? module2;
  const soumis = vi.fn<(v: Fiche) => void>();
  const etat: { valeurs: Fiche; erreurs: ErreursChamps } = { valeurs: {}, erreurs: {} };
  function Hote() {
    const [valeurs, setValeurs] = useState<Fiche>(() => o.valeurs ?? valeursInitiales(module));
    const [erreurs, setErreurs] = useState<ErreursChamps>({});
    etat.valeurs = valeurs;
    etat.erreurs = erreurs;
    return (
      <FormulaireFiche
        config={module}
        valeurs={valeurs}
        erreurs={erreurs}
        devise={o.devise ?? 'FCFA'}
        enEdition={o.enEdition ?? false}
        onChange={(cle: string, v: Valeur) => setValeurs((old) => ({ ...old, [cle]: v }))}
        onSoumettre={soumis}
        onErreurs={setErreurs}
        onAnnuler={() => {}}
        references={o.references}
        creationRapide={o.creationRapide}
      />
    );
  }
  render(<Hote />);
  return { soumis, etat };
}

const boite = (nom: string | RegExp) => screen.getByLabelText(nom) as HTMLInputElement;
const saisir = (el: HTMLElement, valeur: string) => fireEvent.input(el, { target: { value: valeur } });
const choisir = (el: HTMLElement, valeur: string) => fireEvent.change(el, { target: { value: valeur } });
const soumettre = () => fireEvent.click(screen.getByRole('button', { name: 'Enregistrer' }));
const erreurDe = (cle: string) => within(screen.getByTestId('champ-' + cle)).queryByText(/./, { selector: '.ff-erreur' })?.textContent ?? '';

describe('FormulaireFiche', () => {
  it('shows title, buttons and controls by type', () => {
    monter();
    expect(screen.getByRole('heading', { name: 'Enregistrer — Contrat transport' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Annuler' })).toBeTruthy();
    const type = boite('Type de contrat') as unknown as HTMLSelectElement;
    expect(type.options[0].textContent).toBe('Sélectionner...');
    expect(type.options[0].value).toBe('');
    expect(type.getAttribute('aria-required')).toBe('true');
    const label = screen.getByText('N° contrat');
    expect(label.parentElement!.textContent).toBe('N° contrat *?');
    expect(label.getAttribute('title')).toBe('N° de contrat — Renseigner : n° contrat');
    expect(within(screen.getByTestId('champ-numero_contrat')).getByText('?').getAttribute('title')).toBe('Renseigner : n° contrat');
    expect(boite('N° contrat').className).toContain('ff-auto');
    expect(boite('Versement réf. (FCFA)').getAttribute('inputmode')).toBe('numeric');
    expect(boite('Versement réf. (FCFA)').value).toBe('32 500');
    expect(boite('Moyenne indicative / jour ouvré').readOnly).toBe(true);
    expect(boite('Moyenne indicative / jour ouvré').value).toBe('6500');
    expect(boite('Conditions particulières').tagName).toBe('TEXTAREA');
    expect(boite('Date début').getAttribute('placeholder')).toBe('JJ/MM/AAAA');
    expect(within(screen.getByTestId('champ-date_debut')).queryByText('?')).toBeNull();
    expect(screen.getByTestId('champ-contribution_cat_c').getAttribute('style')).toContain('--ff-pct: 29%');
  });

  it('gives telephone and decimal boxes their keyboards, and editing its own title', () => {
    monter({ module: module1, enEdition: true });
    expect(screen.getByRole('heading', { name: 'Modifier — Véhicule & conducteur' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Mettre à jour' })).toBeTruthy();
    expect(boite('Tél. WhatsApp').type).toBe('tel');
    expect(boite('Kilométrage (km)').value).toBe('0');
    cleanup();
    monter({ valeurs: { ...valeursInitiales(module2), mode_calcul: 'Forfait journalier', type_contrat: 'Acquisition progressive Moto (Compte B)' } });
    expect(screen.queryByLabelText('% Propriétaire')).toBeNull();
    expect(boite('Durée contrat d\'acquisition (mois)').getAttribute('inputmode')).toBe('numeric');
  });

  it('shows the percentage fields only in a percentage mode and keeps their values', () => {
    const { etat } = monter();
    expect(screen.queryByLabelText('% Propriétaire')).toBeNull();
    choisir(boite('Modalité financière'), 'Pourcentage sur recette nette (après charges déductibles)');
    expect(boite('% Propriétaire').value).toBe('70');
    expect(boite('% Propriétaire').getAttribute('inputmode')).toBe('decimal');
    choisir(boite('Modalité financière'), 'Forfait journalier');
    expect(screen.queryByLabelText('% Chauffeur')).toBeNull();
    expect(etat.valeurs.part_chauffeur_pct).toBe(30);
  });

  it('recomputes computed fields on every change', () => {
    monter();
    const ref = boite('Versement réf. (FCFA)');
    fireEvent.focus(ref);
    saisir(ref, '32 503');
    expect(ref.value).toBe('32503');
    expect(boite('Moyenne indicative / jour ouvré').value).toBe('6501');
    choisir(boite('Modalité financière'), 'Forfait journalier');
    expect(boite('Moyenne indicative / jour ouvré').value).toBe('32503');
    choisir(boite('Type de contrat'), 'Acquisition progressive Taxi (Compte B)');
    expect(boite('Total planifié (FCFA)').value).toBe('780 072 FCFA');
    saisir(boite('Versement initial / Apport (FCFA)'), '100000');
    expect(boite('Total planifié (FCFA)').value).toBe('880 072 FCFA');
  });

  it.each([
    ['Versement réf. (FCFA)', '25 000,75', 2500075, '2500075', '2 500 075'],
    ['Versement réf. (FCFA)', '1,5', 15, '15', '15'],
    ['Versement réf. (FCFA)', '-', '', '-', ''],
    ['Cat. C (FCFA)', '12\u00a0500', 12500, '12500', '12 500'],
    ['Période préalable acquisition (mois)', '1 234,9', 12349, '12349', '12 349'],
  ])('numeric box %s typed %j holds %j', (nom, tape, valeur, pendant, apres) => {
    const { etat } = monter();
    const el = boite(nom);
    fireEvent.focus(el);
    saisir(el, tape);
    expect(el.value).toBe(pendant);
    expect(Object.values(etat.valeurs)).toContain(valeur);
    fireEvent.blur(el);
    expect(el.value).toBe(apres);
  });

  it('keeps a decimal comma while typing and shows French decimals after', () => {
    const { etat } = monter({ valeurs: { ...valeursInitiales(module2), mode_calcul: 'Forfait journalier' } });
    choisir(boite('Modalité financière'), 'Pourcentage sur recette brute récapitulative');
    const el = boite('% Propriétaire');
    fireEvent.focus(el);
    expect(el.value).toBe('70');
    saisir(el, '10,');
    expect(el.value).toBe('10.');
    saisir(el, '10,5');
    expect(etat.valeurs.part_proprietaire_pct).toBe(10.5);
    fireEvent.blur(el);
    expect(el.value).toBe('10,5');
  });

  describe('numeric box focus', () => {
    /** Types as a browser does: each character replaces the selection. */
    const taper = (el: HTMLInputElement, texte: string) => {
      for (const c of texte) {
        const debut = el.selectionStart ?? el.value.length;
        const fin = el.selectionEnd ?? el.value.length;
        el.value = el.value.slice(0, debut) + c + el.value.slice(fin);
        el.setSelectionRange(debut + 1, debut + 1);
        fireEvent.input(el);
      }
    };
    const selection = (el: HTMLInputElement) => [el.selectionStart, el.selectionEnd];
    const pourcentage = { ...valeursInitiales(module2), mode_calcul: 'Pourcentage sur recette brute récapitulative' };

    it.each([
      // label, values, shown, plain while focused, typed after Tab, value then, caret clicked in the shown text, caret in the plain one
      ['Versement réf. (FCFA)', {}, '32 500', '32500', '32503', 32503, 4, 3],
      ['Période préalable acquisition (mois)', { periode_prealable_mois: 12345 }, '12 345', '12345', '18', 18, 3, 2],
      ['% Propriétaire', { part_proprietaire_pct: 1234.5 }, '1 234,5', '1234.5', '60,5', 60.5, 7, 6],
      ['% Propriétaire', { part_proprietaire_pct: 1234.5 }, '1 234,5', '1234.5', '7', 7, 6, 5],
    ] as const)('%s %j: Tab then typing replaces it, a click keeps the caret on the same digit', (nom, valeurs, montre, simple, tape, attendu, clic, caret) => {
      const { etat } = monter({ valeurs: { ...pourcentage, ...valeurs } });
      const cle = Object.keys(valeurs)[0] ?? 'montant_versement_ref';
      const el = boite(nom);
      expect(el.value).toBe(montre);

      // Tab: the browser selects the whole shown text, then focuses the box.
      el.setSelectionRange(0, el.value.length);
      act(() => el.focus());
      expect(el.value).toBe(simple);
      expect(selection(el)).toEqual([0, simple.length]);
      taper(el, tape);
      expect(etat.valeurs[cle]).toBe(attendu);
      act(() => el.blur());

      // Select-all then type, in a box that already has the focus.
      act(() => el.focus());
      el.select();
      taper(el, '2');
      expect(etat.valeurs[cle]).toBe(2);
      act(() => el.blur());

      // Click: focus on the press, the browser places the caret in the shown text, then the release.
      cleanup();
      monter({ valeurs: { ...pourcentage, ...valeurs } });
      const el2 = boite(nom);
      fireEvent.mouseDown(el2);
      act(() => el2.focus());
      el2.setSelectionRange(clic, clic);
      fireEvent.mouseUp(el2);
      expect(el2.value).toBe(simple);
      expect(selection(el2)).toEqual([caret, caret]);
    });

    it('leaves a text shown as typed where it is, and an empty box empty', () => {
      monter({ valeurs: { ...valeursInitiales(module2), montant_versement_ref: 'à voir' } });
      const el = boite('Versement réf. (FCFA)');
      expect(el.value).toBe('à voir');
      fireEvent.mouseDown(el);
      act(() => el.focus());
      el.setSelectionRange(3, 5);
      fireEvent.mouseUp(el);
      expect([el.value, ...selection(el)]).toEqual(['à voir', 3, 5]);
      act(() => el.blur());
      cleanup();
      monter({ valeurs: { ...valeursInitiales(module2), montant_versement_ref: '' } });
      const vide = boite('Versement réf. (FCFA)');
      act(() => vide.focus());
      expect([vide.value, ...selection(vide)]).toEqual(['', 0, 0]);
    });
  });

  describe('date box', () => {
    it('masks, checks live and on leaving', () => {
      const { etat } = monter();
      const el = boite('Date fin');
      saisir(el, '32');
      expect(erreurDe('date_fin')).toBe('Le jour doit être compris entre 01 et 31.');
      saisir(el, '2026-11-20');
      expect(el.value).toBe('20/11/2026');
      expect(etat.valeurs.date_fin).toBe('20/11/2026');
      expect(erreurDe('date_fin')).toBe('');
      saisir(el, '1/6/2026');
      expect(el.value).toBe('16/20/26');
      fireEvent.blur(el);
      expect(erreurDe('date_fin')).toBe('Format attendu : JJ/MM/AAAA (ex. 20/11/2026).');
      saisir(el, '');
      fireEvent.blur(el);
      expect(erreurDe('date_fin')).toBe('');
      const debut = boite('Date début');
      saisir(debut, '');
      expect(erreurDe('date_debut')).toBe('La date est obligatoire (format JJ/MM/AAAA).');
      saisir(debut, '31022026');
      expect(debut.value).toBe('31/02/2026');
      expect(erreurDe('date_debut')).toBe("La date 31/02/2026 n'existe pas dans le calendrier.");
    });

    it.each([
      [1, 0, 2],
      [4, 3, 5],
      [8, 6, 10],
    ])('double-click at %i selects %i to %i', (pos, debut, fin) => {
      monter();
      const el = boite('Date début');
      saisir(el, '20/11/2026');
      el.setSelectionRange(pos, pos);
      fireEvent.dblClick(el);
      expect([el.selectionStart, el.selectionEnd]).toEqual([debut, fin]);
    });
  });

  describe('validation on submit', () => {
    it('shows the errors of the shown fields and saves nothing', () => {
      const { soumis, etat } = monter({
        valeurs: { ...valeursInitiales(module2), conducteur_nom: '', montant_versement_ref: -1, date_debut: '29/02/2025', duree_mois: -2 },
      });
      soumettre();
      expect(soumis).not.toHaveBeenCalled();
      expect(etat.erreurs).toEqual({
        immatriculation: 'Le champ « Véhicule concerné » est obligatoire.',
        conducteur_nom: 'Le champ « Conducteur / Bénéficiaire » est obligatoire.',
        date_debut: "La date 29/02/2025 n'existe pas dans le calendrier.",
        montant_versement_ref: 'Le champ « Versement de référence (FCFA, modifiable) » ne peut pas être négatif.',
      });
      expect(erreurDe('conducteur_nom')).toBe('Le champ « Conducteur / Bénéficiaire » est obligatoire.');
      expect(erreurDe('date_debut')).toBe("La date 29/02/2025 n'existe pas dans le calendrier.");
      expect(boite('Conducteur / Bénéficiaire').getAttribute('aria-invalid')).toBe('true');
    });

    it('hides the error of a field the user changes until the next submission', () => {
      const { etat } = monter();
      soumettre();
      saisir(boite('Conducteur / Bénéficiaire'), 'Jean');
      expect(erreurDe('conducteur_nom')).toBe('');
      expect(erreurDe('immatriculation')).toBe('Le champ « Véhicule concerné » est obligatoire.');
      expect(Object.keys(etat.erreurs)).toEqual(['immatriculation', 'conducteur_nom']);
      saisir(boite('Conducteur / Bénéficiaire'), '');
      soumettre();
      expect(erreurDe('conducteur_nom')).toBe('Le champ « Conducteur / Bénéficiaire » est obligatoire.');
    });

    it('saves the completed values, hidden fields included', () => {
      const { soumis } = monter();
      saisir(boite('Véhicule concerné'), 'BZ-7730-CG');
      saisir(boite('Conducteur / Bénéficiaire'), 'Jean');
      soumettre();
      expect(soumis).toHaveBeenCalledTimes(1);
      const v = soumis.mock.calls[0][0];
      expect(v).toMatchObject({ immatriculation: 'BZ-7730-CG', part_proprietaire_pct: 70, total_plan_acquisition: 780000, moyenne_indicative_jour: 6500 });
    });

    it('accepts a negative decimal', () => {
      const { soumis } = monter({
        valeurs: { ...valeursInitiales(module2), immatriculation: 'X', conducteur_nom: 'Y', mode_calcul: 'Forfait journalier' },
      });
      choisir(boite('Modalité financière'), 'Pourcentage sur recette brute récapitulative');
      saisir(boite('% Contrôleur'), '-5');
      soumettre();
      expect(soumis.mock.calls[0][0].part_controleur_pct).toBe(-5);
    });
  });

  it('lists the target labels as suggestions of a reference field', () => {
    monter({ references: { flotte_conducteurs: [{ immatriculation: 'BZ-1' }, { immatriculation: 'BZ-2' }, { id: 'x1' }] } });
    const el = boite('Véhicule concerné');
    const liste = document.getElementById(el.getAttribute('list')!)!;
    expect([...liste.querySelectorAll('option')].map((o) => o.value)).toEqual(['BZ-1', 'BZ-2', 'x1']);
    expect(screen.queryByRole('button', { name: /Créer rapidement/ })).toBeNull();
  });
});

describe('calendar', () => {
  const ouvrir = (nom = 'Date début') => {
    fireEvent.click(screen.getByRole('button', { name: 'Ouvrir le calendrier pour ' + nom }));
    return screen.getByRole('dialog', { name: 'Calendrier ' + nom });
  };

  it('opens on the month of the field, Monday first, and picks a day', () => {
    const { etat } = monter({ valeurs: { ...valeursInitiales(module2), date_debut: '20/11/2026' } });
    const cal = ouvrir();
    expect(cal.hasAttribute('data-talmek-calendrier')).toBe(true);
    expect((within(cal).getByLabelText('Mois') as HTMLSelectElement).value).toBe('11');
    expect((within(cal).getByLabelText('Année') as HTMLSelectElement).value).toBe('2026');
    expect([...cal.querySelectorAll('.ff-cal-entete')].map((e) => e.textContent)).toEqual(['Lu', 'Ma', 'Me', 'Je', 'Ve', 'Sa', 'Di']);
    // 1 November 2026 is a Sunday.
    expect(cal.querySelectorAll('.ff-cal-vide')).toHaveLength(6);
    expect(within(cal).getByRole('button', { name: '20 novembre 2026' }).getAttribute('aria-pressed')).toBe('true');
    expect(document.activeElement?.getAttribute('aria-label')).toBe('20 novembre 2026');
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowDown' });
    expect(document.activeElement?.getAttribute('aria-label')).toBe('27 novembre 2026');
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowDown' });
    expect(document.activeElement?.getAttribute('aria-label')).toBe('4 décembre 2026');
    fireEvent.click(within(cal).getByRole('button', { name: '3 décembre 2026' }));
    expect(etat.valeurs.date_debut).toBe('03/12/2026');
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('moves by ten years within 1920 and 2050 and lists those years', () => {
    monter({ valeurs: { ...valeursInitiales(module2), date_debut: '15/06/1925' } });
    const cal = ouvrir();
    const annee = within(cal).getByLabelText('Année') as HTMLSelectElement;
    expect(annee.options[0].value).toBe('1920');
    expect(annee.options[annee.options.length - 1].value).toBe('2050');
    fireEvent.click(within(cal).getByTitle('Reculer de 10 ans'));
    expect(annee.value).toBe('1920');
    choisir(annee, '2045');
    fireEvent.click(within(cal).getByTitle('Avancer de 10 ans'));
    expect(annee.value).toBe('2050');
    choisir(within(cal).getByLabelText('Mois'), '2');
    expect(within(cal).getAllByRole('button', { name: /février 2050$/ })).toHaveLength(28);
  });

  it('opens on the current month without a valid date; today, Escape, outside press, tabbing out and back close it', () => {
    const { etat } = monter({ valeurs: { ...valeursInitiales(module2), date_fin: '' } });
    let cal = ouvrir('Date fin');
    const maintenant = new Date();
    expect((within(cal).getByLabelText('Mois') as HTMLSelectElement).value).toBe(String(maintenant.getMonth() + 1));
    fireEvent.click(within(cal).getByRole('button', { name: "Aujourd'hui" }));
    expect(etat.valeurs.date_fin).toBe(dateDuJour());
    expect(screen.queryByRole('dialog')).toBeNull();

    cal = ouvrir('Date fin');
    const parent = vi.fn();
    document.addEventListener('keydown', parent);
    fireEvent.keyDown(within(cal).getByLabelText('Mois'), { key: 'Escape' });
    document.removeEventListener('keydown', parent);
    expect(parent).not.toHaveBeenCalled();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement?.getAttribute('aria-label')).toBe('Ouvrir le calendrier pour Date fin');

    ouvrir('Date fin');
    fireEvent.pointerDown(boite('Conducteur / Bénéficiaire'));
    expect(screen.queryByRole('dialog')).toBeNull();

    ouvrir('Date fin');
    const evt = new Event('talmek-back-cal', { cancelable: true });
    act(() => {
      window.dispatchEvent(evt);
    });
    expect(screen.queryByRole('dialog')).toBeNull();

    cal = ouvrir('Date fin');
    fireEvent.focusOut(within(cal).getByRole('button', { name: 'Fermer' }), { relatedTarget: boite('Modalité financière') });
    expect(screen.queryByRole('dialog')).toBeNull();

    cal = ouvrir('Date fin');
    fireEvent.click(within(cal).getByRole('button', { name: 'Fermer' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('turns the system picker choice into JJ/MM/AAAA', () => {
    const { etat } = monter();
    const cal = ouvrir('Date fin');
    expect(within(cal).getByRole('button', { name: 'Système' }).getAttribute('title')).toBe('Sélecteur système');
    const systeme = cal.querySelector('input[type="date"]') as HTMLInputElement;
    fireEvent.change(systeme, { target: { value: '2027-03-05' } });
    expect(etat.valeurs.date_fin).toBe('05/03/2027');
  });
});

describe('quick creation', () => {
  const vehicule = { immatriculation: 'BZ-9000-CG' };
  const monterAvec = (ecrire: EcrireFiche, peutEcrire = true) => {
    const onCree = vi.fn();
    const r = monter({ creationRapide: { peutEcrire, ecrire, onCree } });
    return { ...r, onCree };
  };
  const ouvrir = () => {
    const plus = screen.getByRole('button', { name: 'Créer rapidement : Véhicule & conducteur' });
    expect(plus.getAttribute('title')).toBe('Créer rapidement : Véhicule & conducteur');
    fireEvent.click(plus);
    return screen.getByRole('dialog', { name: 'Création rapide — Véhicule & conducteur' });
  };

  it('shows the first six fields and the further required ones, from initial values', () => {
    monterAvec(vi.fn());
    const d = ouvrir();
    const libelles = [...d.querySelectorAll('.ff-ligne-libelle')].map((l) => l.textContent!.replace('?', ''));
    expect(libelles).toEqual([
      'N° interne *', 'Catégorie *', 'Immatriculation *', 'Marque / Modèle *', 'N° châssis', "Date d'achat",
      'Conducteur affecté *', "Statut d'exploitation *",
    ]);
    const categorie = within(d).getByLabelText('Catégorie') as HTMLSelectElement;
    expect(categorie.value).toBe('Taxi-moto');
    expect([...categorie.options].map((o) => o.value)).not.toContain('');
    expect((within(d).getByLabelText('N° interne') as HTMLInputElement).value).toMatch(/^VEH-\d{4}$/);
    expect((within(d).getByLabelText("Date d'achat") as HTMLInputElement).value).toBe(dateDuJour());
  });

  it('validates, writes through the injected function and selects the new record', async () => {
    const ecrire = vi.fn<EcrireFiche>(async (_t, fiche) => ({ ok: true, record: { ...fiche, id: 'n1' } }));
    const { etat, onCree } = monterAvec(ecrire);
    const d = ouvrir();
    saisir(within(d).getByLabelText("Date d'achat"), '31/02/2026');
    fireEvent.click(within(d).getByRole('button', { name: 'Créer et sélectionner' }));
    expect([...within(d).getByTestId('erreurs-creation-rapide').querySelectorAll('li')].map((li) => li.textContent)).toEqual([
      'Le champ « Immatriculation » est obligatoire.',
      'Le champ « Marque et modèle » est obligatoire.',
      "Date d'acquisition : La date 31/02/2026 n'existe pas dans le calendrier.",
      'Le champ « Conducteur actuellement affecté » est obligatoire.',
    ]);
    expect(within(d).getByTestId('champ-immatriculation').textContent).toContain('Le champ « Immatriculation » est obligatoire.');
    expect(ecrire).not.toHaveBeenCalled();

    saisir(within(d).getByLabelText('Immatriculation'), vehicule.immatriculation);
    saisir(within(d).getByLabelText('Marque / Modèle'), 'TVS');
    saisir(within(d).getByLabelText('Conducteur affecté'), 'Paul');
    saisir(within(d).getByLabelText("Date d'achat"), '01/02/2026');
    fireEvent.click(within(d).getByRole('button', { name: 'Créer et sélectionner' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(ecrire).toHaveBeenCalledTimes(1);
    const [table, fiche] = ecrire.mock.calls[0];
    expect(table).toBe('flotte_conducteurs');
    expect(fiche).toMatchObject({ est_exemple: false, immatriculation: 'BZ-9000-CG', kilometrage: 0, statut: 'En service (Conforme)' });
    expect(etat.valeurs.immatriculation).toBe('BZ-9000-CG');
    expect(onCree).toHaveBeenCalledWith(
      expect.objectContaining({ label: 'BZ-9000-CG', message: 'Véhicule & conducteur « BZ-9000-CG » créé et sélectionné.' }),
    );
  });

  it.each([
    [{ ok: false, message: 'Disque plein' }, 'Disque plein'],
    [{ ok: false }, 'Création rapide refusée.'],
  ])('shows a failed write %j', async (resultat, message) => {
    const { etat } = monterAvec(async () => resultat);
    const d = ouvrir();
    saisir(within(d).getByLabelText('Immatriculation'), 'A');
    saisir(within(d).getByLabelText('Marque / Modèle'), 'B');
    saisir(within(d).getByLabelText('Conducteur affecté'), 'C');
    fireEvent.click(within(d).getByRole('button', { name: 'Créer et sélectionner' }));
    expect((await within(d).findByText(message)).getAttribute('role')).toBe('alert');
    expect(etat.valeurs.immatriculation).toBe('');
  });

  it('refuses a reader and closes on Annuler without writing', () => {
    const ecrire = vi.fn<EcrireFiche>();
    render(
      <FormulaireFiche config={module2} valeurs={valeursInitiales(module2)} erreurs={{}} devise="CDF" enEdition={false}
        onChange={() => {}} onSoumettre={() => {}} onErreurs={() => {}} onAnnuler={() => {}}
        creationRapide={{ peutEcrire: false, ecrire }} creationRapideOuverte="immatriculation" />,
    );
    const d = screen.getByRole('dialog', { name: 'Création rapide — Véhicule & conducteur' });
    fireEvent.click(within(d).getByRole('button', { name: 'Créer et sélectionner' }));
    expect(within(d).getByText('Rôle Lecteur : création refusée.').getAttribute('role')).toBe('alert');
    expect(screen.queryByRole('button', { name: /Créer rapidement/ })).toBeNull();
    cleanup();
    monterAvec(ecrire);
    fireEvent.click(within(ouvrir()).getByRole('button', { name: 'Annuler' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(ecrire).not.toHaveBeenCalled();
  });
});
