/*
 * Builds the host's LAN hook: creerEtat returns the given state or a new one, and
 * enregistrerCommandes ties that state to the host's running flag before registering its commands.
 */
#include "crochet.h"

#include "commandes_wifi.h"

namespace talmek::lan {

talmek::CrochetLan crochet(std::shared_ptr<PartageWifi> partage) {
  talmek::CrochetLan c;
  c.creerEtat = [partage]() -> std::shared_ptr<void> {
    return partage ? partage : std::make_shared<PartageWifi>();
  };
  c.enregistrerCommandes = [](RegistreCommandes& registre, const EtatsPartages& etats) {
    auto p = std::static_pointer_cast<PartageWifi>(etats.etatServeur);
    // A missing server state registers nothing.
    if (!p) return;
    p->partagerDrapeau(etats.serveurEnMarche);
    enregistrerCommandesWifi(registre, p);
  };
  return c;
}

}  // namespace talmek::lan
