// Browser shell: the application in the app mode of a Chromium-family browser (Microsoft Edge on
// Windows, Chromium or Chrome on Linux), served by the host on loopback. The host serves the
// embedded content and the host commands through the headless host's bridge (sansfenetre/pont.h)
// behind the session rules of session_navigateur.h; the page's bridge posts to it. The window
// is the browser's; closing it ends the browser, and the host with it.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "actifs.h"
#include "lan/etat.h"
#include "plateforme/bureau.h"
#include "plateforme/chemins.h"
#include "plateforme/coquille.h"
#include "plateforme/erreurs.h"
#include "plateforme/lanceur.h"
#include "plateforme/navigateur.h"
#include "plateforme/reseau.h"
#include "plateforme/session_navigateur.h"
#include "sansfenetre/pont.h"

namespace talmek {
namespace {

namespace fs = std::filesystem;
namespace pf = talmek::plateforme;

constexpr const char* kFichierVerrou = "instance.verrou";
constexpr const char* kFichierInstance = "instance.json";
constexpr const char* kDossierProfil = "navigateur";

/** Asks the running instance to bring its window forward; false when it cannot be reached. */
bool activerInstance(const fs::path& fichier) {
  std::ifstream f(fichier, std::ios::binary);
  std::ostringstream texte;
  texte << f.rdbuf();
  const auto info = nlohmann::json::parse(texte.str(), nullptr, false);
  if (!info.is_object() || !info.contains("port") || !info.contains("secret") || !info.contains("pid")) return false;
  autoriserPremierPlan(info.value("pid", 0ul));
  std::string cause;
  pf::Socket s = pf::connecterTcp({0x7F000001u, info.value<std::uint16_t>("port", 0)}, std::nullopt, cause);
  if (!s.valide()) return false;
  pf::definirDelais(s, 5000, 5000);
  const std::string requete = "POST " + std::string(kCheminPremierPlan) + " HTTP/1.1\r\nHost: " + std::string(HOTE_NAVIGATEUR) +
                              "\r\nAuthorization: Bearer " + info.value("secret", std::string()) +
                              "\r\nContent-Length: 0\r\n\r\n";
  if (!pf::envoyerTout(s, requete)) return false;
  char tampon[64];
  const long n = pf::recevoir(s, tampon, sizeof tampon);
  return n > 12 && std::string_view(tampon, static_cast<std::size_t>(n)).starts_with("HTTP/1.1 204");
}

class CoquilleNavigateur final : public Coquille {
 public:
  CoquilleNavigateur(const DescriptionApplication& description, const DossiersApplication& dossiers, std::string navigateur)
      : description_(description), donnees_(cheminUtf8(dossiers.donnees)), navigateur_(std::move(navigateur)) {
    std::error_code e;
    fs::create_directories(donnees_ / kDossierProfil, e);
    if (e) throw ErreurCoquille("création du dossier " + texteChemin(donnees_ / kDossierProfil) + " impossible : " + messageErreur(e));
  }

  RegistreCommandes& commandes() override { return registre_; }
  void partagerEtats(EtatsPartages etats) override { etats_ = std::move(etats); }
  void ajouterScriptDemarrage(std::string source) override { scripts_.push_back(std::move(source)); }

  void creerFenetre(const DescriptionFenetre& fenetre) override {
    if (fenetre_) throw ErreurCoquille("le navigateur n'affiche qu'une fenêtre");
    fenetre_ = fenetre;
  }

  void executer() override {
    if (!fenetre_) throw ErreurCoquille("aucune fenêtre à afficher");

    // One instance per user: a second start brings the running window forward and ends.
    auto verrou = VerrouInstance::prendre(donnees_ / kFichierVerrou);
    if (!verrou) {
      for (int i = 0; i < 50 && !activerInstance(donnees_ / kFichierInstance); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
      return;
    }

    std::vector<std::string> scripts{SCRIPT_PONT_NAVIGATEUR};
    scripts.insert(scripts.end(), scripts_.begin(), scripts_.end());
    std::mutex verrouNavigateur;
    std::optional<Processus> navigateur;
    ReglesSession regles{description_.politiqueSecurite, fenetre_->titre, std::move(scripts), [&] {
                           std::vector<unsigned long> pids;
                           {
                             std::lock_guard garde(verrouNavigateur);
                             if (navigateur) pids = navigateur->identifiants();
                           }
                           mettreAuPremierPlan(pids);
                         }};
    SessionNavigateur session(std::move(regles));

    lan::SourceContenu contenu;
    contenu.actifs = [](std::string_view chemin) { return lireActif(chemin); };
    contenu.marquerEntree = false;
    sansfenetre::PontHote pont(registre_, contenu);
    pont.filtrer([&](lan::RequeteHttp& r, const sansfenetre::PontHote::Suite& suite) {
      return session.filtrer(r, suite, pont.secret());
    });
    std::uint16_t port = 0;
    try {
      port = pont.demarrer(0);
    } catch (const std::exception& e) {
      throw ErreurCoquille(e.what());
    }
    ecrireInstance(port, session.secretActivation());

    preparerProfil();
    ParametresNavigateur p;
    p.executable = navigateur_;
    p.adresse = "http://" + std::string(HOTE_NAVIGATEUR) + session.cheminEntree();
    p.port = port;
    p.profil = texteChemin(donnees_ / kDossierProfil);
    p.largeur = fenetre_->largeur;
    p.hauteur = fenetre_->hauteur;
    try {
      std::lock_guard garde(verrouNavigateur);
      navigateur.emplace(demarrerProgramme(argumentsNavigateur(p)));
    } catch (const ErreurLancement& e) {
      pont.arreter();
      throw ErreurCoquille("impossible de démarrer le navigateur " + navigateur_ + " : " + e.what());
    }
    // The window is the browser's: the application ends when it does.
    navigateur->attendre();
    pont.arreter();
    std::error_code e;
    fs::remove(donnees_ / kFichierInstance, e);
  }

 private:
  /** A new profile starts with the page's language and no translation offer (the page is in
   *  French whatever the browser's own language). The browser owns the file afterwards. */
  void preparerProfil() {
    const fs::path preferences = donnees_ / kDossierProfil / "Default" / "Preferences";
    std::error_code e;
    if (fs::exists(preferences, e)) return;
    fs::create_directories(preferences.parent_path(), e);
    std::ofstream sortie(preferences, std::ios::binary | std::ios::trunc);
    sortie << nlohmann::json{{"translate", {{"enabled", false}}},
                             {"intl", {{"accept_languages", "fr-FR,fr"}, {"selected_languages", "fr-FR,fr"}}}}
                  .dump();
  }

  /** Where a second start finds this instance (owner-only, in the application's data folder). */
  void ecrireInstance(std::uint16_t port, const std::string& secret) {
    const fs::path fichier = donnees_ / kFichierInstance;
    const fs::path provisoire = donnees_ / (std::string(kFichierInstance) + ".tmp");
    {
      std::ofstream sortie(provisoire, std::ios::binary | std::ios::trunc);
      sortie << nlohmann::json{{"port", port}, {"secret", secret}, {"pid", identifiantProcessus()}}.dump();
    }
    std::error_code e;
    fs::permissions(provisoire, fs::perms::owner_read | fs::perms::owner_write, e);
    fs::rename(provisoire, fichier, e);
  }

  DescriptionApplication description_;
  fs::path donnees_;
  std::string navigateur_;
  RegistreCommandes registre_;
  EtatsPartages etats_;
  std::vector<std::string> scripts_;
  std::optional<DescriptionFenetre> fenetre_;
};

}  // namespace

std::unique_ptr<Coquille> creerCoquilleNavigateur(const DescriptionApplication& description,
                                                  const DossiersApplication& dossiers, std::string navigateur) {
  return std::make_unique<CoquilleNavigateur>(description, dossiers, std::move(navigateur));
}

}  // namespace talmek
