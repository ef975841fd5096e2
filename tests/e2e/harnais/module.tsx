// Test page: the payments module screen over the real store of this browser, with a large table
// written by the test, and what the screen showed when its first row appeared.
import { render } from 'preact';
import { moduleParId } from '../../../web/modules';
import type { Fiche } from '../../../web/modules/modele';
import * as store from '../../../web/store';
import { EMPREINTE_INITIALE, empreinte, type EntreeJournal } from '../../../web/store/journal';
import { EcranModule } from '../../../web/ui/module/EcranModule';
import { listeAffichee, texteCompte, TOUS, trierParModification } from '../../../web/ui/module/liste';
import '../../../web/ui/styles.css';

const versements = moduleParId('module3')!;
const racine = document.getElementById('racine')!;

/** `n` payments, created one minute apart, with payment dates that do not follow creation. */
function fiches(n: number): Fiche[] {
  return Array.from({ length: n }, (_, i) => {
    const instant = new Date(Date.UTC(2024, 0, 1) + i * 60_000).toISOString();
    return {
      id: `v-${String((i * 7919) % n).padStart(6, '0')}-${i}`,
      op_uuid: `op-${i}`,
      version_enregistrement: 1,
      cree_le: instant,
      modifie_le: instant,
      est_exemple: false,
      est_formation: false,
      reference_versement: `VRS-${String(i).padStart(6, '0')}`,
      conducteur_nom: i % 10 === 0 ? 'Bénédicte Kéléko' : 'Arsène Itoua',
      date_versement: `${String((i % 28) + 1).padStart(2, '0')}/${String(((i >> 5) % 12) + 1).padStart(2, '0')}/2026`,
      montant_verse: (i * 7919) % 40_000,
      montant_attendu: 32_500,
      statut: 'Soldé',
    };
  });
}

/** What the screen showed at the instant its first row appeared. */
interface PremiereLigne {
  etat: string;
  lignes: number;
  compte: string;
}

let premiere: PremiereLigne | null = null;

function ecran(): HTMLElement | null {
  return racine.querySelector<HTMLElement>('[data-testid="ecran-module"]');
}

async function remplir(n: number): Promise<number> {
  await store.remplacerTable(versements.table, fiches(n));
  // A page that starts afresh: nothing kept from the write above.
  await store.oublierCacheTables();
  return n;
}

/** Opens the module screen; the first row's instant is caught as the row is inserted. */
function monter(): void {
  premiere = null;
  render(null, racine);
  const observateur = new MutationObserver(() => {
    const ligne = racine.querySelector('[data-testid="ligne-fiche"]');
    if (!ligne || premiere) return;
    premiere = {
      etat: ecran()?.dataset.etat ?? '',
      lignes: racine.querySelectorAll('[data-testid="ligne-fiche"]').length,
      compte: racine.querySelector('[data-testid="compte-module"]')?.textContent ?? '',
    };
    observateur.disconnect();
  });
  observateur.observe(racine, { childList: true, subtree: true });
  render(
    <EcranModule config={versements} utilisateur="essai" role="proprietaire" devise="FCFA" structure={{ nomOrganisme: 'Essai' }} modeFormation={false} />,
    racine,
  );
}

/** What a whole read gives: the count line and the first references of the default list. */
function attendu(n: number) {
  const liste = listeAffichee(versements, trierParModification(fiches(n)), {
    recherche: '',
    filtreStatut: TOUS,
    triColonne: versements.triDefaut.colonne,
    triSens: versements.triDefaut.sens,
  });
  return { compte: texteCompte(liste, true), references: liste.slice(0, 5).map((f) => String(f.reference_versement)) };
}

/** Writes a chain of `n` journal entries (random ids); returns their ids in chain order. */
async function chaineJournal(n: number): Promise<string[]> {
  const ids: string[] = [];
  let precedent = EMPREINTE_INITIALE;
  for (let depart = 0; depart < n; depart += 5000) {
    const lot: EntreeJournal[] = [];
    for (let i = depart; i < Math.min(n, depart + 5000); i++) {
      const e = { hash_precedent: precedent, horodatage: new Date(Date.UTC(2025, 0, 1) + i).toISOString(), utilisateur: 'essai', action: 'CREATION', cible: `versements_recettes:${i}`, details: 'version=1' };
      precedent = empreinte(e);
      const id = crypto.randomUUID();
      ids.push(id);
      lot.push({ id, ...e, hash_courant: precedent });
    }
    await store.ecrireEnregistrements('journal', lot);
  }
  return ids;
}

/** verifierJournal with the progress it announced, as whole percents. */
async function verifierAvecProgression() {
  const pourcents: number[] = [];
  const resultat = await store.verifierJournal((faites, total) => pourcents.push(total > 0 ? Math.floor((faites * 100) / total) : 100));
  return { resultat, pourcents };
}

/** Changes one stored entry's details, leaving its digest as it was. */
async function falsifier(id: string): Promise<void> {
  const e = (await store.lireEnregistrement<EntreeJournal>('journal', id))!;
  await store.ecrireEnregistrements('journal', [{ ...e, details: e.details + '!' }]);
}

/**
 * The first records handed over before a whole read, in the order of `index` (`sens`), and those
 * the whole table gives in that order (key, then primary key; reversed for "desc").
 */
async function premiersParIndex(index: string, sens: 'asc' | 'desc', nombre: number) {
  await store.oublierCacheTables();
  let premiers: string[] = [];
  const toutes = await store.lireTableFigee<Fiche>(versements.table, { index, sens, nombre, surDebut: (l) => (premiers = l.map((f) => String(f.id))) });
  const cle = (v: unknown) => (typeof v === 'number' || typeof v === 'string' ? v : null);
  const ordre = toutes
    .filter((f) => cle(f[index]) !== null)
    .sort((a, b) => {
      const x = cle(a[index])!;
      const y = cle(b[index])!;
      return x < y ? -1 : x > y ? 1 : String(a.id) < String(b.id) ? -1 : 1;
    })
    .map((f) => String(f.id));
  if (sens === 'desc') ordre.reverse();
  return { premiers, attendus: ordre.slice(0, nombre), enUneRequete: 'getAllRecords' in IDBIndex.prototype };
}

const harnais = {
  premiersParIndex,
  attendu,
  chaineJournal,
  verifierAvecProgression,
  falsifier,
  remplir,
  monter,
  premiere: () => premiere,
  /** The screen's final state: loading state, count, first rows' references. */
  etat: () => ({
    etat: ecran()?.dataset.etat ?? '',
    compte: racine.querySelector('[data-testid="compte-module"]')?.textContent ?? '',
    references: [...racine.querySelectorAll('[data-testid="ligne-fiche"]')].slice(0, 5).map((l) => l.querySelector('td:nth-child(2)')?.textContent ?? ''),
  }),
};

declare global {
  interface Window {
    harnaisModule: typeof harnais;
    harnaisModulePret: Promise<void>;
  }
}

window.harnaisModule = harnais;
window.harnaisModulePret = store.ouvrirMagasin({ durabilite: 'relaxed' }).then((m) => store.utiliserMagasin(m));
