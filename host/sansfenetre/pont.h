#pragma once
// The headless host's bridge: a loopback HTTP server that serves the web content (unmarked,
// as the window gets it) and runs host commands posted with the per-run secret. A test page
// loaded from this server reaches the real commands through an injected
//     window.__TALMEK_HOTE__ = { invoke: (commande, args) => fetch("/__hote/invoquer/" + commande, ...) }
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "commandes.h"
#include "lan/serveur_http.h"
#include "lan/statique.h"

namespace talmek::sansfenetre {

/** Commands are posted to this path followed by "/" and the command's name. */
inline constexpr std::string_view kCheminInvocation = "/__hote/invoquer/";

class PontHote {
 public:
  /** `registre` must outlive the bridge. The secret is drawn here (256 bits, hex). */
  PontHote(const RegistreCommandes& registre, lan::SourceContenu contenu);
  ~PontHote();

  /** A step run on every request before the bridge's own handling (the browser shell's session
   *  check): it answers by itself, or hands the request on to `suite` and may amend the answer. */
  using Suite = std::function<lan::ReponseHttp(lan::RequeteHttp&)>;
  using Filtre = std::function<lan::ReponseHttp(lan::RequeteHttp& requete, const Suite& suite)>;
  /** Before demarrer(). */
  void filtrer(Filtre filtre) { filtre_ = std::move(filtre); }

  /** Listens on 127.0.0.1 (port 0: chosen by the system); returns the port. Throws std::runtime_error. */
  std::uint16_t demarrer(std::uint16_t port);
  void arreter();

  const std::string& secret() const { return secret_; }

  /**
   * POST /__hote/invoquer/<command> with "Authorization: Bearer <secret>" and the arguments
   * object as the JSON body (handed to the registry as it is; empty means {}) answers
   * {"ok": true, "valeur": text or null} or {"ok": false, "erreur": text}; GET and HEAD serve
   * the web content.
   */
  lan::ReponseHttp traiter(lan::RequeteHttp& requete);

 private:
  const RegistreCommandes& registre_;
  lan::SourceContenu contenu_;
  std::string secret_;
  Filtre filtre_;
  std::shared_ptr<std::atomic<bool>> actif_ = std::make_shared<std::atomic<bool>>(false);
  std::unique_ptr<lan::ServeurHttp> serveur_;
};

}  // namespace talmek::sansfenetre
