/*
 * Serves the headless bridge: one loopback HTTP server that sends every request through the
 * optional filter and then to traiter. traiter either runs a host command from the registry or
 * serves the static content. The constructor draws the secret and builds the server, demarrer
 * binds and starts it, and arreter clears the shared running flag and waits for the loop. The
 * request lambda reads filtre_ on each request, so filtrer has to be called before demarrer.
 */
#include "pont.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "lan/etat.h"
#include "lan/jeton.h"
#include "lan/partage_wifi.h"
#include "plateforme/reseau.h"

namespace talmek::sansfenetre {

namespace pf = talmek::plateforme;
using lan::json;

namespace {

lan::ReponseHttp enJson(int code, const json& corps) {
  return {code, std::string(lan::kTypeJson), lan::versTexte(corps)};
}

}  // namespace

PontHote::PontHote(const RegistreCommandes& registre, lan::SourceContenu contenu)
    : registre_(registre), contenu_(std::move(contenu)), secret_(lan::nouveauJeton()) {
  contenu_.marquerEntree = false;
  lan::OptionsConnexions options;
  options.connexionsMax = 16;
  options.connexionsParAdresse = 16;
  // 512u << 20 is 536,870,912 bytes, so 512 MiB per request body.
  options.limiteCorps = 512u << 20;  // snapshots of a whole store travel through here
  serveur_ = std::make_unique<lan::ServeurHttp>(options, [this](lan::RequeteHttp& r) {
    if (!filtre_) return traiter(r);
    return filtre_(r, [this](lan::RequeteHttp& suite) { return traiter(suite); });
  });
}

PontHote::~PontHote() {
  // The running flag handed to the server's loop is cleared before the server itself is destroyed.
  actif_->store(false);
  serveur_.reset();
}

std::uint16_t PontHote::demarrer(std::uint16_t port) {
  std::string cause;
  if (!pf::initialiserReseau(cause)) throw std::runtime_error("Réseau indisponible : " + cause);
  pf::Socket ecoute = pf::ouvrirEcouteTcp(0x7F000001u, port, cause);
  if (!ecoute.valide()) throw std::runtime_error("Port du pont indisponible : " + cause);
  auto locale = pf::adresseLocale(ecoute, cause);
  // Asking the socket for its own address gives the real port when 0 was requested and the system
  // chose one.
  if (!locale || !pf::rendreNonBloquant(ecoute, cause)) throw std::runtime_error("Configuration du pont impossible : " + cause);
  actif_->store(true);
  serveur_->lancer(std::move(ecoute), actif_);
  return locale->port;
}

void PontHote::arreter() {
  actif_->store(false);
  serveur_->attendreBoucle();
}

lan::ReponseHttp PontHote::traiter(lan::RequeteHttp& requete) {
  // The host check comes first, so even static content gets 403 when lan::hoteAutorise refuses the
  // request.
  if (!lan::hoteAutorise(requete)) return {403, std::string(lan::kTypeTexte), "Forbidden"};
  if (requete.chemin.starts_with(kCheminInvocation)) {
    if (requete.methode != "POST") return {405, std::string(lan::kTypeTexte), "Method Not Allowed"};
    if (!lan::egalTempsConstant(requete.jeton, secret_))
      return enJson(403, json{{"ok", false}, {"erreur", "Secret du pont invalide."}});
    // Everything after the prefix is the name, so /__hote/invoquer/ouvrir_url_externe runs
    // ouvrir_url_externe.
    const std::string commande = requete.chemin.substr(kCheminInvocation.size());
    const auto debut = std::chrono::steady_clock::now();
    // The body (a whole snapshot, for some commands) is handed over: freed once the arguments are read.
    ReponseCommande r =
        registre_.executerEnPrenant(commande, requete.corps.empty() ? std::string("{}") : std::move(requete.corps));
    // The command's own time (arguments read, command run), apart from the transfer: benchmarks
    // read it from the standard Server-Timing header.
    char duree[64];
    std::snprintf(duree, sizeof duree, "commande;dur=%.3f",
                  std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - debut).count());
    // A failed command still answers 200, and only the body's ok field tells success from failure.
    // A command with no value sends valeur null.
    lan::ReponseHttp reponse = r.ok ? enJson(200, json{{"ok", true}, {"valeur", r.valeur ? json(*r.valeur) : json(nullptr)}})
                                    : enJson(200, json{{"ok", false}, {"erreur", r.erreur}});
    reponse.entetes.emplace_back("Server-Timing", duree);
    return reponse;
  }
  if (requete.methode == "GET" || requete.methode == "HEAD") return lan::servirStatique(requete, contenu_);
  return {405, std::string(lan::kTypeTexte), "Method Not Allowed"};
}

}  // namespace talmek::sansfenetre
