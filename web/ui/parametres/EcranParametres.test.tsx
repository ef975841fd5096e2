import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/preact';
import type { Compte } from '../../accounts';
import { MODULES } from '../../modules';
import { CLE_PARAMETRES_MODULES, lireParametreModule } from '../../settings/parametres-modules';
import { CLE_ORIENTATIONS, lireOrientations } from '../../settings/orientations';
import { definirStructureCourante, structureCourante, structureParDefaut } from '../../settings/structure';
import { lireJournalRecent, lireParametre, lireTable } from '../../store';
import { magasinEssai } from '../../store/magasin.fixtures';
import { Coquille, type ContexteCoquille } from '../shell/contexte';
import { contexteEssai } from '../shell/contexte.fixtures';
import { EcranParametres } from './EcranParametres';

const compte: Compte = {
  id: 'u-1',
  identifiant: 'chef',
  nom_affiche: 'chef',
  nom_complet: 'Marie Kaya',
  role: 'proprietaire',
  sel_hex: '00',
  pin_hash_hex: '',
  actif: true,
  cree_le: '2026-01-01T00:00:00.000Z',
};

const contexte = (extra: Partial<ContexteCoquille> = {}) => contexteEssai({ compte, ...extra });

function monter(ctx = contexte()) {
  render(
    <Coquille.Provider value={ctx}>
      <EcranParametres />
    </Coquille.Provider>,
  );
  return ctx;
}

const id = (t: string) => screen.getByTestId(t);
const message = () => id('message-parametres').textContent ?? '';

function largeur(px: number) {
  Object.defineProperty(window, 'innerWidth', { configurable: true, value: px });
}

beforeEach(async () => {
  localStorage.clear();
  largeur(1280);
  await magasinEssai({ modules: MODULES });
  definirStructureCourante(structureParDefaut());
});
afterEach(cleanup);

describe('settings screen: sections', () => {
  it('shows every section, one alone on its tab, all again on the same tab or "Tout afficher"', () => {
    monter();
    const sections = () => ['identite', 'visuels', 'orientation', 'affichage', 'modules'].filter((s) => document.getElementById('param-section-' + s));
    expect(screen.getByRole('tablist', { name: 'Rubriques des paramètres' })).toBeTruthy();
    expect(sections()).toHaveLength(5);
    expect(screen.queryByTestId('param-tab-tous')).toBeNull();
    fireEvent.click(id('param-tab-visuels'));
    expect(sections()).toEqual(['visuels']);
    expect(id('param-tab-visuels').getAttribute('aria-selected')).toBe('true');
    fireEvent.click(id('param-tab-visuels'));
    expect(sections()).toHaveLength(5);
    fireEvent.click(id('param-tab-orientation'));
    fireEvent.click(id('param-tab-tous'));
    expect(sections()).toHaveLength(5);
  });
});

describe('settings screen: identity', () => {
  it('edits apply at once, the country sets currency and mentions, the save stores and journals', async () => {
    monter();
    fireEvent.input(id('param-nom-org'), { target: { value: 'Moto Express' } });
    expect(structureCourante().nomOrganisme).toBe('Moto Express');
    fireEvent.input(id('param-mentions'), { target: { value: 'Écrit à la main' } });
    fireEvent.change(id('param-pays'), { target: { value: 'CD' } });
    expect(structureCourante()).toMatchObject({
      paysCode: 'CD',
      devise: 'CDF',
      mentionsDroite: 'République démocratique du Congo\nDevise : CDF (CDF)',
    });
    expect((id('param-mentions') as HTMLTextAreaElement).value).toBe('République démocratique du Congo\nDevise : CDF (CDF)');
    fireEvent.input(id('param-nom-org'), { target: { value: '' } });
    fireEvent.click(id('btn-sauver-structure'));
    await waitFor(() => expect(message()).toContain('Identité et préférences documentaires enregistrées.'));
    expect(await lireParametre('structure')).toMatchObject({ nomOrganisme: '', paysCode: 'CD', devise: 'CDF' });
    const [entree] = await lireJournalRecent(1);
    expect(entree).toMatchObject({ action: 'MAJ_PARAMETRES', cible: 'structure', utilisateur: 'chef' });
    fireEvent.click(within(id('message-parametres')).getByRole('button', { name: 'Fermer' }));
    expect(message()).toBe('');
  });
});

describe('settings screen: images', () => {
  it('check boxes save at once and keep the images; "Retour au manuscrit" leaves the logo as it was', async () => {
    definirStructureCourante({
      ...structureParDefaut(),
      logoDataUrl: 'data:image/png;base64,AAAA',
      signatureDataUrl: 'data:image/png;base64,BBBB',
      cachetDataUrl: 'data:image/png;base64,CCCC',
      afficherLogo: true,
      apposerSignature: true,
      apposerCachet: true,
    });
    monter();
    expect(id('param-apercu-logo').getAttribute('height')).toBe('34');
    fireEvent.click(id('param-case-logo'));
    await waitFor(() => expect(message()).toContain('Identité et préférences documentaires enregistrées.'));
    expect(await lireParametre('structure')).toMatchObject({ afficherLogo: false, logoDataUrl: 'data:image/png;base64,AAAA' });
    fireEvent.click(id('param-case-logo'));
    await waitFor(() => expect(structureCourante().afficherLogo).toBe(true));
    fireEvent.click(id('btn-retour-manuscrit'));
    await waitFor(() =>
      expect(message()).toContain('Retour au manuscrit activé : vos documents laissent un espace libre pour signature manuelle.'),
    );
    expect(await lireParametre('structure')).toMatchObject({
      afficherLogo: true,
      apposerSignature: false,
      apposerCachet: false,
      signatureDataUrl: 'data:image/png;base64,BBBB',
      cachetDataUrl: 'data:image/png;base64,CCCC',
    });
    expect((id('param-case-signature') as HTMLInputElement).checked).toBe(false);
  });

  it('a file that is not an image is refused with the message and changes nothing', async () => {
    monter();
    const texte = new File(['ceci est du texte, pas une image'], 'logo.png', { type: 'image/png' });
    fireEvent.change(id('param-fichier-logo'), { target: { files: [texte] } });
    await waitFor(() => expect(message()).toContain('Impossible de charger ce fichier image.'));
    expect(structureCourante().logoDataUrl).toBeUndefined();
    expect(structureCourante().afficherLogo).toBe(false);
    expect(await lireParametre('structure')).toBeUndefined();
  });
});

describe('settings screen: orientations', () => {
  it('each switch is stored at once with its message; the reset removes the stored choices', () => {
    monter();
    expect((id('param-orientation-liste-landscape') as HTMLInputElement).checked).toBe(true);
    fireEvent.click(id('param-orientation-fiche-landscape'));
    expect(message()).toContain('Orientation des fiches individuelles enregistrée : Paysage.');
    fireEvent.click(id('param-orientation-liste-portrait'));
    expect(message()).toContain('Orientation des états récapitulatifs enregistrée : Portrait.');
    fireEvent.click(id('param-orientation-vierge-portrait'));
    expect(message()).toContain('Orientation des fiches vierges enregistrée : Portrait.');
    expect(lireOrientations()).toMatchObject({ fiche: 'landscape', liste: 'portrait', vierge: 'portrait' });
    fireEvent.click(id('btn-reset-orientation'));
    expect(localStorage.getItem(CLE_ORIENTATIONS)).toBeNull();
    expect(message()).toContain('Orientations recommandées rétablies (Portrait pour fiches, Paysage pour états et fiches vierges).');
    expect((id('param-orientation-fiche-portrait') as HTMLInputElement).checked).toBe(true);
  });

  it('re-reads the stored orientations each time the screen opens', () => {
    localStorage.setItem(CLE_ORIENTATIONS, JSON.stringify({ vierge: 'portrait' }));
    monter();
    expect((id('param-orientation-vierge-portrait') as HTMLInputElement).checked).toBe(true);
  });
});

describe('settings screen: form display', () => {
  it.each([
    ['desktop', 1280, 'talmek-form-affichage', 'px', [44, 8], 'Rétablir les valeurs par défaut', 'Saisie confortable 16 px — hauteur et espacement appliqués'],
    ['phone', 360, 'talmek-form-affichage-android', 'dp', [40, 2], 'Rétablir (40 dp / 2 dp)', 'Saisie 40 dp / 2 dp — compacte et confortable'],
  ] as const)('%s profile: moves apply, store, stay within bounds, and reset', (_p, px, cle, unite, defauts, libelleReset, exemple) => {
    largeur(px);
    monter();
    const hauteur = id('slider-hauteur-champs') as HTMLInputElement;
    const ecart = id('slider-espacement-libelle') as HTMLInputElement;
    expect([hauteur.min, hauteur.max, ecart.min, ecart.max]).toEqual(['40', '56', '2', '16']);
    expect(screen.getByText(`Hauteur (${defauts[0]} ${unite})`)).toBeTruthy();
    expect((screen.getByLabelText('Exemple de libellé') as HTMLInputElement).value).toBe(exemple);
    fireEvent.input(hauteur, { target: { value: '52' } });
    fireEvent.input(ecart, { target: { value: '99' } });
    expect(screen.getByText(`Hauteur (52 ${unite})`)).toBeTruthy();
    expect(screen.getByText(`Écart libellé (16 ${unite})`)).toBeTruthy();
    expect(document.documentElement.style.getPropertyValue('--talmek-field-height')).toBe('52px');
    expect(document.documentElement.style.getPropertyValue('--talmek-label-gap')).toBe('16px');
    for (const k of [cle, cle + '-u-1']) {
      expect(JSON.parse(localStorage.getItem(k)!)).toEqual({ hauteurChampPx: 52, espacementLibellePx: 16, personnaliseParUtilisateur: true, versionSchema: 2 });
    }
    fireEvent.click(screen.getByRole('button', { name: libelleReset }));
    expect(JSON.parse(localStorage.getItem(cle + '-u-1')!)).toMatchObject({ hauteurChampPx: defauts[0], espacementLibellePx: defauts[1], personnaliseParUtilisateur: false });
    expect(document.documentElement.style.getPropertyValue('--talmek-field-height')).toBe(defauts[0] + 'px');
  });
});

describe('settings screen: tools', () => {
  it('creates and erases the examples with their counts and refreshes the counts', async () => {
    const ctx = monter();
    fireEvent.click(id('btn-generer-exemples'));
    const total = MODULES.reduce((n, m) => n + m.exemples.length, 0);
    await waitFor(() => expect(message()).toContain(total + ' exemples créés.'));
    expect((await lireTable(MODULES[0]!.table)).length).toBe(MODULES[0]!.exemples.length);
    fireEvent.click(id('btn-effacer-exemples'));
    await waitFor(() => expect(message()).toContain(total + ' exemples supprimés (vos fiches réelles sont préservées).'));
    expect(await lireTable(MODULES[0]!.table)).toEqual([]);
    expect(ctx.rafraichirComptages).toHaveBeenCalledTimes(2);
  });

  it('the update entry opens the update screen, and is absent when that screen cannot be opened', () => {
    const ctx = monter();
    fireEvent.click(id('param-ouvrir-mises-a-jour'));
    expect(ctx.ouvrirEcran).toHaveBeenCalledWith('mises_a_jour');
    cleanup();
    monter(contexte({ ecranDisponible: (e) => e !== 'mises_a_jour' }));
    expect(screen.queryByTestId('param-ouvrir-mises-a-jour')).toBeNull();
  });
});

describe('settings screen: module parameters', () => {
  it('edits a number and a switch, refuses a bad number with a message, and resets', () => {
    monter();
    const jours = id('param-module-module1-alerte_assurance_jours') as HTMLInputElement;
    expect(jours.value).toBe('30');
    fireEvent.input(jours, { target: { value: '45' } });
    fireEvent.blur(jours);
    expect(lireParametreModule('module1', 'alerte_assurance_jours')).toBe(45);
    expect(message()).toContain('« Rappel échéance assurance (jours) » enregistré : 45.');
    fireEvent.input(jours, { target: { value: '-3' } });
    fireEvent.keyDown(jours, { key: 'Enter' });
    expect(message()).toContain('saisissez un nombre entier de 0 à 3 650.');
    expect(jours.value).toBe('45');
    fireEvent.click(id('param-module-module4-rappel_calendaire_sans_km'));
    expect(lireParametreModule('module4', 'rappel_calendaire_sans_km')).toBe(false);
    fireEvent.click(id('btn-reset-parametres-modules'));
    expect(localStorage.getItem(CLE_PARAMETRES_MODULES)).toBeNull();
    expect(jours.value).toBe('30');
    expect((id('param-module-module4-rappel_calendaire_sans_km') as HTMLInputElement).checked).toBe(true);
  });
});
