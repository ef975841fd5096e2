// TALMEK Flotix host: builds the application description, opens the window and serves the
// embedded web content and the host commands until the window is closed.
#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "application.h"
#include "demarrage.h"
#include "essai.h"
#include "hote.h"
#include "plateforme/coquille.h"
#include "plateforme/dossiers.h"

#if defined(TALMEK_AVEC_LAN)
#include "lan/crochet.h"
#endif

namespace {

constexpr int kStatutEchecDemarrage = 101;

talmek::CrochetLan crochetLan() {
#if defined(TALMEK_AVEC_LAN)
  return talmek::lan::crochet();
#else
  return {};
#endif
}

/** The text on one line. */
std::string uneLigne(std::string texte) {
  for (char& c : texte)
    if (c == '\n' || c == '\r') c = ' ';
  return texte;
}

}  // namespace

int main() {
  using namespace talmek;

  // 1. Shared state of the LAN team server, stopped.
  const CrochetLan crochet = crochetLan();
  EtatsPartages etats;
  try {
    etats = creerEtatsPartages(crochet);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Erreur au démarrage de l'application TALMEK: %s\n", uneLigne(e.what()).c_str());
    return kStatutEchecDemarrage;
  }

  // 2. The application description, built on its own 8 MiB stack.
  std::optional<DescriptionApplication> description;
  try {
    executerSurPile(kTaillePileDemarrage, [&] { description = construireDescription(); });
  } catch (const ErreurFil&) {
    std::fputs("unable to create thread with 8MiB stack\n", stderr);
    return kStatutEchecDemarrage;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Description de l'application impossible à construire : %s\n", uneLigne(e.what()).c_str());
    return kStatutEchecDemarrage;
  }

  // 3. Shell, commands, window, event loop.
  try {
    const LectureEnvironnement env = environnementProcessus();
    auto coquille = creerCoquille(*description, dossiersApplication(systemeCourant(), env));
    coquille->partagerEtats(etats);
    enregistrerCommandesHote(coquille->commandes(), etats, crochet);
    if (auto script = installerEssai(coquille->commandes(), env)) coquille->ajouterScriptDemarrage(std::move(*script));
    for (const DescriptionFenetre& fenetre : description->fenetres) coquille->creerFenetre(fenetre);
    coquille->executer();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Erreur au démarrage de l'application TALMEK: %s\n", uneLigne(e.what()).c_str());
    return kStatutEchecDemarrage;
  }
  return 0;
}
