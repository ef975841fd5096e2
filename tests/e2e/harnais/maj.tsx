// Test page: the update screen with the real store and the real host commands (headless host),
// pointed at the test's update server and its key pair made for the run (?port=…&cle=…).
import { render } from 'preact';
import { permissionsDe, type Compte } from '../../../web/accounts';
import * as store from '../../../web/store';
import { Coquille, type ContexteCoquille } from '../../../web/ui/shell/contexte';
import { EcranMisesAJour } from '../../../web/ui/aide/EcranMisesAJour';
import '../../../web/ui/styles.css';

const q = new URLSearchParams(location.search);
const base = `https://127.0.0.1:${q.get('port')}`;
const options = {
  configuration: {
    adressesManifeste: [`${base}/wp-json/talmek/v2/update/manifest`, `${base}/index.php?rest_route=/talmek/v2/update/manifest`],
    clesPubliques: [q.get('cle') ?? ''],
  },
};

const compte = { id: 'u-chef', identifiant: 'chef', nom_complet: 'Chef', role: 'proprietaire' } as Compte;
const rien = () => {};
const contexte: ContexteCoquille = {
  identite: { nomOrganisme: 'Taxi Plus', nomPays: 'République du Congo', devise: 'FCFA' },
  compte,
  permissions: permissionsDe('proprietaire'),
  collaborateur: false,
  comptages: {},
  moduleId: 'module1',
  modeFormation: false,
  ecranDisponible: () => true,
  ouvrirModule: rien,
  ouvrirEcran: rien,
  rafraichirComptages: async () => {},
  onDirtyChange: rien,
  onVueChange: rien,
  onEntrainerFormulaire: rien,
  onDonneesModifiees: rien,
  setModeFormation: rien,
  demarrerFormation: rien,
};

declare global {
  interface Window {
    harnaisMaj: typeof store;
    harnaisMajPret: Promise<void>;
  }
}

window.harnaisMaj = store;
window.harnaisMajPret = store.ouvrirMagasin().then(async (m) => {
  await store.utiliserMagasin(m);
  render(
    <Coquille.Provider value={contexte}>
      <EcranMisesAJour options={options} />
    </Coquille.Provider>,
    document.getElementById('racine')!,
  );
});
