// Test page of the main device: the real store and the team-server integration, reaching the
// host through whatever bridge the test injected as window.__TALMEK_HOTE__.
import * as equipe from '../../../web/bridge/equipe';
import { pontHote } from '../../../web/bridge/pont';
import { MODULES } from '../../../web/modules';
import * as store from '../../../web/store';

const harnaisEquipe = {
  ...store,
  ...equipe,
  tables: MODULES.map((m) => m.table),
  invoquer: (commande: string, args: Record<string, unknown> = {}) => pontHote()!.invoke(commande, args),
};

declare global {
  interface Window {
    harnaisEquipe: typeof harnaisEquipe;
    harnaisEquipePret: Promise<void>;
  }
}

window.harnaisEquipe = harnaisEquipe;
window.harnaisEquipePret = store.ouvrirMagasin({ durabilite: 'strict' }).then(async (m) => {
  await store.utiliserMagasin(m);
  document.getElementById('etat')!.textContent = 'Prêt';
});
