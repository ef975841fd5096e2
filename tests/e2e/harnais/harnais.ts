// Test page: opens the real store in this browser and exposes its operations to the test.
import * as store from '../../../web/store';
import type { Durabilite } from '../../../web/store';

async function decrireBase() {
  const m = await store.magasin();
  const tables: Record<string, string[]> = {};
  const noms = Array.from(m.db.objectStoreNames);
  const tx = m.db.transaction(noms);
  for (const nom of noms) {
    const s = tx.objectStore(nom);
    tables[nom] = [String(s.keyPath), ...Array.from(s.indexNames)];
  }
  return { nom: m.db.name, version: m.db.version, tables };
}

const harnais = { ...store, decrireBase };

declare global {
  interface Window {
    harnais: typeof harnais;
    harnaisPret: Promise<void>;
  }
}

const durabilite = (new URLSearchParams(location.search).get('durabilite') ?? 'strict') as Durabilite;
window.harnais = harnais;
window.harnaisPret = store.ouvrirMagasin({ durabilite }).then(async (m) => {
  await store.utiliserMagasin(m);
  document.getElementById('etat')!.textContent = 'Prêt';
});
