// Hook through which the host's start-up creates the team server's state and registers its
// commands (see host/hote.h).
#include "../hote.h"
#include "commandes_wifi.h"

namespace talmek::lan {

talmek::CrochetLan crochet() {
  talmek::CrochetLan c;
  c.creerEtat = []() -> std::shared_ptr<void> { return std::make_shared<PartageWifi>(); };
  c.enregistrerCommandes = [](RegistreCommandes& registre, const EtatsPartages& etats) {
    auto partage = std::static_pointer_cast<PartageWifi>(etats.etatServeur);
    if (!partage) return;
    partage->partagerDrapeau(etats.serveurEnMarche);
    enregistrerCommandesWifi(registre, partage);
  };
  return c;
}

}  // namespace talmek::lan
