#pragma once
// Start-up pieces of the host shared by every shell: the LAN team server's shared state and the
// registration of the host commands.
#include <atomic>
#include <functional>
#include <memory>

#include "commandes.h"
#include "commandes_maj.h"

namespace talmek {

/** Shared by reference between the command handlers and the LAN server's threads. */
struct EtatsPartages {
  /** Running flag of the LAN team server, false at start. */
  std::shared_ptr<std::atomic<bool>> serveurEnMarche;
  /** The LAN team server state in its initial form (the LAN library's own type, opaque to the
   *  host core); null when the executable is built without the LAN library. */
  std::shared_ptr<void> etatServeur;
};

// LAN hook. The LAN server library (CMake target `talmek_lan` in host/lan) fills it with
// `talmek::lan::crochet()` (host/lan/crochet.h). The executables link `talmek_lan` and call it
// only when the target exists (compile definition TALMEK_AVEC_LAN, see host/CMakeLists.txt).
struct CrochetLan {
  /** Creates the server state in its initial (stopped) form. */
  std::function<std::shared_ptr<void>()> creerEtat;
  /** Registers the LAN commands (demarrer_serveur_wifi, ...) against the shared states. The
   *  state outlives every handler; it is released after the window has closed. */
  std::function<void(RegistreCommandes&, const EtatsPartages&)> enregistrerCommandes;
};

/** Start-up step 1: the running flag (false) and, through the hook, the server state. */
EtatsPartages creerEtatsPartages(const CrochetLan& crochet);

/** Registers every host command the window's page can invoke (`maj`: the update commands'
 *  options, the system's own unless a test host names its own server and installer). */
void enregistrerCommandesHote(RegistreCommandes& registre, const EtatsPartages& etats, const CrochetLan& crochet,
                              OptionsMaj maj = {});

}  // namespace talmek
