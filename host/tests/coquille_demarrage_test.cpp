// The real executable started with the browser shell, on Windows (under Wine) as on Linux, with a
// stand-in browser (faux_navigateur.cpp) in place of Edge or Chromium: the browser's arguments,
// the session on the loopback port, host commands through the bridge, a file saved into the
// documents folder, the profile under the application's data folder, a second start that hands
// over to the running one, and exit status 0 when the browser ends. The user folders are
// temporary ones whose names hold accents.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "plateforme/chemins.h"
#include "plateforme/lanceur.h"

#if defined(_WIN32)
#include <windows.h>

#include "plateforme/unicode_windows.h"
#endif

namespace talmek {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

void definirVariable(const std::string& nom, const std::string& valeur) {
#if defined(_WIN32)
  ::SetEnvironmentVariableW(plateforme::large(nom).c_str(), plateforme::large(valeur).c_str());
#else
  ::setenv(nom.c_str(), valeur.c_str(), 1);
#endif
}

std::string lire(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream t;
  t << f.rdbuf();
  return t.str();
}

bool attendreFichier(const fs::path& p, std::chrono::seconds delai) {
  const auto limite = std::chrono::steady_clock::now() + delai;
  std::error_code e;
  while (std::chrono::steady_clock::now() < limite) {
    if (fs::exists(p, e)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

class CoquilleDemarrage : public ::testing::Test {
 protected:
  void SetUp() override {
    racine_ = fs::temp_directory_path() / cheminUtf8("talmek démarrage " + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                                     "-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(racine_);
#if defined(_WIN32)
    // Under Wine the first process that reaches the desktop starts Wine's desktop process
    // (explorer.exe /desktop) as its own child, inside its job. Started by the host, it would stay
    // in the job this test follows the host with, and that job would never empty after the host
    // ended. Reaching the desktop here first makes it this test's child instead. On Windows the
    // desktop always exists and this changes nothing.
    ::GetDesktopWindow();
    profil_ = racine_ / cheminUtf8("Élodie");
    donnees_ = profil_ / "AppData" / "Local" / "TALMEK";
    documents_ = profil_ / "Documents";
    definirVariable("USERPROFILE", texteChemin(profil_));
    definirVariable("LOCALAPPDATA", texteChemin(profil_ / "AppData" / "Local"));
#else
    profil_ = racine_ / cheminUtf8("élodie");
    donnees_ = profil_ / ".local" / "share" / "TALMEK";
    documents_ = profil_ / "Documents";
    definirVariable("HOME", texteChemin(profil_));
    definirVariable("XDG_DATA_HOME", texteChemin(profil_ / ".local" / "share"));
    definirVariable("XDG_CACHE_HOME", texteChemin(profil_ / ".cache"));
#endif
    fs::create_directories(documents_);
    rapportPage_ = racine_ / "rapport-page.txt";
    rapportNavigateur_ = racine_ / "rapport-navigateur.json";
    definirVariable("TALMEK_ESSAI_RAPPORT", texteChemin(rapportPage_));
    definirVariable("TALMEK_FAUX_NAVIGATEUR_RAPPORT", texteChemin(rapportNavigateur_));
  }
  void TearDown() override {
    std::error_code e;
    fs::remove_all(racine_, e);
  }

  fs::path racine_, profil_, donnees_, documents_, rapportPage_, rapportNavigateur_;
};

TEST_F(CoquilleDemarrage, TheBrowserShellServesThePageAndCommandsAndEndsWithTheBrowser) {
  const std::vector<std::string> commande{TALMEK_EXECUTABLE, "--navigateur", TALMEK_FAUX_NAVIGATEUR};
  Processus hote = demarrerProgramme(commande);
  if (!attendreFichier(rapportNavigateur_, std::chrono::seconds(120))) {
    hote.tuer();
    FAIL() << "the browser was not started, or wrote nothing";
  }
  const json r = json::parse(lire(rapportNavigateur_), nullptr, false);
  ASSERT_TRUE(r.is_object()) << lire(rapportNavigateur_);

  // How the browser was started.
  const std::vector<std::string> args = r.at("arguments");
  ASSERT_FALSE(args.empty());
  auto argument = [&](std::string_view debut) {
    for (const std::string& a : args)
      if (a.starts_with(debut)) return a;
    return std::string();
  };
  EXPECT_TRUE(argument("--app=http://talmek.localhost/__talmek/entree/").size() > 40) << argument("--app=");
  const std::string profil = argument("--user-data-dir=");
  ASSERT_FALSE(profil.empty());
  EXPECT_EQ(cheminUtf8(profil.substr(16)).lexically_normal(), (donnees_ / "navigateur").lexically_normal()) << profil;
  EXPECT_EQ(argument("--window-size="), "--window-size=1200,800");
  EXPECT_EQ(argument("--no-first-run"), "--no-first-run");
  EXPECT_EQ(argument("--no-proxy-server"), "--no-proxy-server");
  EXPECT_TRUE(fs::is_regular_file(donnees_ / "navigateur" / "Default" / "Preferences"));

  // Another local process: bare refusals.
  EXPECT_EQ(r.at("sansCookie"), 403);
  EXPECT_EQ(r.at("hoteEtranger"), 403);
  EXPECT_EQ(r.at("commandeSansCookie"), 403);

  // The one-time address, once.
  EXPECT_EQ(r.at("entree").at("code"), 303);
  EXPECT_EQ(r.at("entree").at("location"), "/");
  const std::string cookie = r.at("entree").at("setCookie");
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos) << cookie;
  EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos) << cookie;
  EXPECT_EQ(r.at("entreeReutilisee"), 403);

  // The page: title, bridge, policy header.
  EXPECT_EQ(r.at("page").at("code"), 200);
  EXPECT_EQ(r.at("page").at("titre"), "TALMEK Flotix");
  EXPECT_EQ(r.at("page").at("pont"), true);
  EXPECT_NE(r.at("page").at("politique").get<std::string>().find("default-src 'self'"), std::string::npos);

  // Host commands: a round trip, a file saved into the documents folder, refusals.
  EXPECT_EQ(r.at("echo").at("reponse"), (json{{"ok", true}, {"valeur", "aller-retour é ✓"}}));
  EXPECT_EQ(lire(rapportPage_), "aller-retour é ✓");
  const fs::path fichier = documents_ / "TALMEK Flotix" / cheminUtf8("essai coquille.txt");
  ASSERT_EQ(r.at("fichier").at("reponse").value("ok", false), true) << r.at("fichier").dump();
  EXPECT_EQ(cheminUtf8(r.at("fichier").at("reponse").value("valeur", "")).lexically_normal(), fichier.lexically_normal());
  EXPECT_EQ(lire(fichier), "contenu de l'essai");
  EXPECT_EQ(r.at("inconnue").at("reponse"), (json{{"ok", false}, {"erreur", "Commande inconnue : essai_absente"}}));
  EXPECT_EQ(r.at("manquant").at("reponse"), (json{{"ok", false}, {"erreur", "Argument manquant : rapport"}}));

  // A second start hands over to the running one: no second browser, status 0.
  OptionsExecution options;
  options.delai = std::chrono::seconds(90);
  const ResultatExecution second = executerProgramme(commande, options);
  EXPECT_FALSE(second.delaiDepasse);
  EXPECT_EQ(second.code, 0) << second.erreurs;
  EXPECT_FALSE(fs::exists(fs::path(rapportNavigateur_).concat(".second")));
  EXPECT_FALSE(hote.termine());

  // The window closes: the host ends with status 0 and removes its instance file.
  std::ofstream(fs::path(rapportNavigateur_).concat(".fin")) << "fin";
  EXPECT_EQ(hote.attendre(), 0);
  EXPECT_FALSE(fs::exists(donnees_ / "instance.json"));
}

}  // namespace
}  // namespace talmek
