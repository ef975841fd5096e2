#include "hote.h"

#include "commandes_fichiers.h"
#include "commandes_maj.h"

namespace talmek {

EtatsPartages creerEtatsPartages(const CrochetLan& crochet) {
  EtatsPartages etats;
  etats.serveurEnMarche = std::make_shared<std::atomic<bool>>(false);
  if (crochet.creerEtat) etats.etatServeur = crochet.creerEtat();
  return etats;
}

void enregistrerCommandesHote(RegistreCommandes& registre, const EtatsPartages& etats, const CrochetLan& crochet,
                              OptionsMaj maj) {
  // The host's own commands (file saving, external links, update) join the LAN ones here.
  enregistrerCommandesFichiers(registre);
  enregistrerCommandesMaj(registre, std::move(maj));
  if (crochet.enregistrerCommandes) crochet.enregistrerCommandes(registre, etats);
}

}  // namespace talmek
