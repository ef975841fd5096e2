#include "plateforme/lanceur.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "commandes_fichiers.h"

namespace talmek {
namespace {

namespace fs = std::filesystem;

TEST(Launcher, ArgumentVector) {
  const std::string lien = "https://wa.me/1?text=a&b|c;d";
  EXPECT_EQ(argumentsOuverture(lien), (std::vector<std::string>{"xdg-open", lien}));
}

TEST(Launcher, MissingProgram) {
  try {
    lancerProgramme({"talmek-programme-absent-de-ce-systeme"});
    FAIL() << "aucune erreur";
  } catch (const ErreurLancement& e) {
    EXPECT_STREQ(e.what(), std::strerror(ENOENT));
  }
  OptionsFichiers options;
  options.ouvrir = [](const std::string&) { lancerProgramme({"talmek-programme-absent-de-ce-systeme"}); };
  try {
    ouvrirUrlExterne(options, "https://wa.me/1");
    FAIL() << "aucune erreur";
  } catch (const ErreurCommande& e) {
    EXPECT_EQ(std::string(e.what()), "Ouverture externe impossible : " + std::string(std::strerror(ENOENT)));
  }
}

// The real opener with a stand-in "xdg-open" first on PATH that records what it received: a link
// full of interpreter syntax arrives as one argument, and none of the commands inside it runs.
TEST(Launcher, TrappedLinkIsOneArgumentOnly) {
  const fs::path dossier = fs::path(::testing::TempDir()) / ("talmek-lanceur-" + std::to_string(::getpid()));
  fs::remove_all(dossier);
  fs::create_directories(dossier);
  const std::string d = dossier.string();
  {
    std::ofstream script(dossier / "xdg-open");
    script << "#!/bin/sh\n"
           << "printf '%s\\n%s' \"$#\" \"$1\" > '" << d << "/recu.tmp' && mv '" << d << "/recu.tmp' '" << d << "/recu'\n";
  }
  fs::permissions(dossier / "xdg-open", fs::perms::owner_all);
  const char* ancien = std::getenv("PATH");
  const std::string cheminAncien = ancien != nullptr ? ancien : "/usr/bin:/bin";
  ::setenv("PATH", (d + ":" + cheminAncien).c_str(), 1);

  const std::string lien = "https://wa.me/225?text=a&touch " + d + "/m1|touch " + d + "/m2;touch " + d +
                           "/m3 $(touch " + d + "/m4) `touch " + d + "/m5` %COMSPEC% ^& \"'";
  OptionsFichiers options;  // the system's opener
  ouvrirUrlExterne(options, lien);

  // Wait (bounded) for the stand-in to report; this is not a timing check.
  const fs::path recu = dossier / "recu";
  for (int i = 0; i < 200 && !fs::exists(recu); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ::setenv("PATH", cheminAncien.c_str(), 1);
  ASSERT_TRUE(fs::exists(recu));
  std::ifstream f(recu);
  std::ostringstream lu;
  lu << f.rdbuf();
  EXPECT_EQ(lu.str(), "1\n" + lien);
  for (const char* marque : {"m1", "m2", "m3", "m4", "m5"}) EXPECT_FALSE(fs::exists(dossier / marque)) << marque;
  fs::remove_all(dossier);
}

}  // namespace
}  // namespace talmek
