/*
 * Checks the file and link commands: base64 decoding, saving a file under the user's documents
 * folder, and the allow-list and opener for external links. It then runs the same commands through
 * the registry with JSON arguments. The FileSave fixture gives each test a private temporary root,
 * a fake environment map and an opener that records its targets. That lets the folder rules be
 * traced without touching the real profile. The registry tests and part of the accented-profile
 * case set the process's own profile variable through definirVariable instead.
 */
#include "commandes_fichiers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "hote.h"
#include "plateforme/chemins.h"

#if defined(_WIN32)
#include <windows.h>

#include "plateforme/unicode_windows.h"
#else
#include <unistd.h>
#endif

namespace talmek {
namespace {

namespace fs = std::filesystem;

// The variables of this system's rule: the profile folder and the local data folder.
#if defined(_WIN32)
constexpr const char* kProfil = "USERPROFILE";
constexpr const char* kDonneesLocales = "LOCALAPPDATA";
// The process number keeps temporary folder names apart when several test processes run at once.
int numeroProcessus() { return static_cast<int>(::GetCurrentProcessId()); }
// The wide API carries UTF-8 values with accents into the environment intact rather than through
// the active code page.
void definirVariable(const char* nom, const std::string& valeur) {
  ::SetEnvironmentVariableW(plateforme::large(nom).c_str(), plateforme::large(valeur).c_str());
}
#else
constexpr const char* kProfil = "HOME";
constexpr const char* kDonneesLocales = "XDG_DATA_HOME";
int numeroProcessus() { return static_cast<int>(::getpid()); }
void definirVariable(const char* nom, const std::string& valeur) { ::setenv(nom, valeur.c_str(), 1); }
#endif

// Paths are compared as the UTF-8 text the commands return.
std::string t(const fs::path& p) { return texteChemin(p); }

std::string lire(const fs::path& chemin) {
  std::ifstream f(chemin, std::ios::binary);
  std::ostringstream o;
  o << f.rdbuf();
  return o.str();
}

// Only ErreurCommande is caught, so any other exception escapes and fails the test. When nothing
// is thrown, the sentinel text comes back.
std::string erreurDe(const std::function<void()>& action) {
  try {
    action();
  } catch (const ErreurCommande& e) {
    return e.what();
  }
  return "<aucune erreur>";
}

// ---- Base64 -------------------------------------------------------------------------------------

TEST(Base64, Decoding) {
  struct Cas {
    const char* nom;
    std::string entree;
    std::string attendu;
  };
  const Cas cas[] = {
      {"vide", "", ""},
      {"un octet avec remplissage", "QQ==", "A"},
      {"deux octets", "QUI=", "AB"},
      {"trois octets", "QUJD", "ABC"},
      {"sans remplissage", "QUI", "AB"},
      {"octets hors ASCII", "/+8A", std::string("\xFF\xEF\x00", 3)},
      {"blancs ASCII retirés", " Q\tU\nJ\fD\r ", "ABC"},
      {"texte après le premier = ignoré", "QQ==@@@-_ n'importe quoi", "A"},
      {"= au milieu arrête tout", "QUJD=QUJD", "ABC"},
  };
  // The cases show the decoder's rules. Padding is optional, and ASCII space, tab, newline, form
  // feed and carriage return are dropped. The first = ends decoding, and whatever follows is
  // ignored whether valid or not.
  for (const Cas& c : cas) EXPECT_EQ(decoderBase64(c.entree), c.attendu) << c.nom;
}

TEST(Base64, LinesOf76Characters) {
  std::string octets;
  // 300 bytes of i * 7, cut to a char, cover many byte values, including ones above 0x7F.
  for (int i = 0; i < 300; ++i) octets.push_back(static_cast<char>(i * 7));
  // Reference encoding, cut into lines of 76 characters as MIME does.
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string continu;
  for (std::size_t i = 0; i < octets.size(); i += 3) {
    std::uint32_t n = static_cast<std::uint8_t>(octets[i]) << 16;
    if (i + 1 < octets.size()) n |= static_cast<std::uint8_t>(octets[i + 1]) << 8;
    if (i + 2 < octets.size()) n |= static_cast<std::uint8_t>(octets[i + 2]);
    continu += alphabet[(n >> 18) & 63];
    continu += alphabet[(n >> 12) & 63];
    // Missing bytes at the end give = padding. 300 is a multiple of 3, so no padding appears here.
    continu += i + 1 < octets.size() ? alphabet[(n >> 6) & 63] : '=';
    continu += i + 2 < octets.size() ? alphabet[n & 63] : '=';
  }
  std::string decoupe;
  for (std::size_t i = 0; i < continu.size(); i += 76) decoupe += continu.substr(i, 76) + "\r\n";
  // 300 bytes encode to 400 characters, more than 304. The text therefore has six lines, five of
  // 76 and one of 20, each ending in CRLF.
  ASSERT_GT(continu.size(), 76u * 4);
  EXPECT_EQ(decoderBase64(decoupe), octets);
}

TEST(Base64, RefusedCharacters) {
  // The letters - and _, a vertical tab, a non-ASCII letter and . are each refused, even though
  // they come before any =.
  for (const char* entree : {"QU-D", "QU_D", "QUJD\v", "QUJ\xC3\xA9", "QU.D"}) {
    EXPECT_EQ(erreurDe([&] { decoderBase64(entree); }), "Caractère base64 invalide") << entree;
  }
  // The length is given so the NUL stays inside the string instead of ending it.
  EXPECT_EQ(erreurDe([] { decoderBase64(std::string("QU\0D", 4)); }), "Caractère base64 invalide");
}

// ---- Saving into the documents folder -----------------------------------------------------------

class FileSave : public ::testing::Test {
 protected:
  void SetUp() override {
    // remove_all first clears any leftover folder with the same name, so each test starts from an
    // empty root.
    racine = fs::path(::testing::TempDir()) / ("talmek-fichiers-" + std::to_string(numeroProcessus()));
    fs::remove_all(racine);
    fs::create_directories(racine / "maison");
    options.systeme = systemeCourant();
    // The environment is this map, so each test decides which base folders exist.
    options.environnement = [this](std::string_view nom) -> std::optional<std::string> {
      const auto it = env.find(std::string(nom));
      if (it == env.end()) return std::nullopt;
      return it->second;
    };
    // The last fallback, used when neither the profile variable nor the local data variable is
    // set.
    options.temporaire = t(racine / "tmp");
    options.ouvrir = [this](const std::string& cible) {
      ouverts.push_back(cible);
      // The target is recorded before the failure is thrown, so failed openings are still counted.
      if (ouvertureEchoue) throw ErreurLancement("No such file or directory");
    };
    env[kProfil] = t(racine / "maison");
  }
  void TearDown() override { fs::remove_all(racine); }

  fs::path racine;
  std::map<std::string, std::string> env;
  OptionsFichiers options;
  std::vector<std::string> ouverts;
  bool ouvertureEchoue = false;
};

TEST_F(FileSave, IntoDocumentsOfHomeFolder) {
  const std::string chemin = enregistrerFichierLocal(options, "TALMEK Flotix", "Liste été.csv", "QUJD", false);
  // Each non-ASCII character becomes one underscore: été gives _t_ even though each é takes two
  // bytes.
  const fs::path attendu = racine / "maison" / "Documents" / "TALMEK Flotix" / "Liste _t_.csv";
  EXPECT_EQ(chemin, t(attendu));
  EXPECT_EQ(lire(attendu), "ABC");
  EXPECT_TRUE(ouverts.empty());
}

TEST_F(FileSave, FallbackNames) {
  // An empty folder name falls back to the short folder, and a file name of only spaces and dots
  // falls back to the default file name.
  const std::string chemin = enregistrerFichierLocal(options, "", " .. ", "QQ==", false);
  EXPECT_EQ(chemin, t(racine / "maison" / "Documents" / "TALMEK" / "document-talmek.pdf"));
  EXPECT_EQ(lire(chemin), "A");
  // A name that tries to climb out of the folder stays inside it.
  const std::string autre = enregistrerFichierLocal(options, "../..", "../../x.pdf", "QQ==", false);
  EXPECT_EQ(autre, t(racine / "maison" / "Documents" / "TALMEK Flotix" / "document-talmek.pdf"));
  // Files stay in the application's folder, whatever other folder the page names.
  for (const char* dossier : {"Bureau", "Mes factures", " TALMEK Flotix. ", "talmek flotix"})
    EXPECT_EQ(enregistrerFichierLocal(options, dossier, "a.txt", "QQ==", false),
              t(racine / "maison" / "Documents" / "TALMEK Flotix" / "a.txt"))
        << dossier;
  EXPECT_EQ(enregistrerFichierLocal(options, "CON", "a.txt", "QQ==", false),
            t(racine / "maison" / "Documents" / "TALMEK" / "a.txt"))
      << "a device name falls back as an empty one";
  std::vector<std::string> dossiers;
  for (const auto& e : fs::directory_iterator(racine / "maison" / "Documents")) dossiers.push_back(e.path().filename().string());
  std::sort(dossiers.begin(), dossiers.end());
  // After all these calls Documents holds only the two folders the rules allow, whatever folder
  // names the calls passed.
  EXPECT_EQ(dossiers, (std::vector<std::string>{"TALMEK", "TALMEK Flotix"}));
}

TEST_F(FileSave, BaseFoldersWithoutHome) {
  env.erase(kProfil);
  env[kDonneesLocales] = t(racine / "donnees");
  // Without a profile, files go straight into the local data folder, with no Documents level
  // between.
  EXPECT_EQ(enregistrerFichierLocal(options, "TALMEK Flotix", "a.txt", "QQ==", false),
            t(racine / "donnees" / "TALMEK Flotix" / "a.txt"));
  env.clear();
  // With no variable set at all, the fixture's temporary folder is used.
  EXPECT_EQ(enregistrerFichierLocal(options, "TALMEK Flotix", "a.txt", "QQ==", false),
            t(racine / "tmp" / "TALMEK Flotix" / "a.txt"));
}

// A profile folder with accents and spaces (as "C:\Users\Aïcha Ndiaye" on Windows): the path
// stays UTF-8 end to end, from the environment to the file and back in the answer.
TEST_F(FileSave, AccentedProfileFolder) {
  const fs::path profil = racine / cheminUtf8("Aïcha Ndiaye é");
  fs::create_directories(profil);
  env[kProfil] = t(profil);
  const std::string chemin = enregistrerFichierLocal(options, "TALMEK Flotix", "reçu.pdf", "QUJD", false);
  // ç becomes _ in the file name, while the accented profile folder stays untouched in the
  // returned path.
  EXPECT_EQ(chemin, t(profil / "Documents" / "TALMEK Flotix" / "re_u.pdf"));
  EXPECT_NE(chemin.find("Aïcha Ndiaye é"), std::string::npos);
  EXPECT_EQ(lire(cheminUtf8(chemin)), "ABC");
  // The same through the process environment and the command registry.
  const std::string ancien = environnementProcessus()(kProfil).value_or("");
  definirVariable(kProfil, t(profil));
  EXPECT_EQ(environnementProcessus()(kProfil), t(profil));
  RegistreCommandes registre;
  OptionsFichiers reelles;
  reelles.ouvrir = [](const std::string&) {};
  enregistrerCommandesFichiers(registre, reelles);
  const ReponseCommande r = registre.executer(
      "enregistrer_fichier_local", R"({"dossierApp":"TALMEK Flotix","nomFichier":"b.csv","contenuBase64":"QQ==","ouvrirApres":false})");
  // Restored before the assertions, so a failed assertion cannot leave the profile variable
  // pointing into the test folder.
  definirVariable(kProfil, ancien);
  ASSERT_TRUE(r.ok) << r.erreur;
  EXPECT_EQ(r.valeur, t(profil / "Documents" / "TALMEK Flotix" / "b.csv"));
  EXPECT_EQ(lire(profil / "Documents" / "TALMEK Flotix" / "b.csv"), "A");
}

TEST_F(FileSave, ReplacesWithoutAsking) {
  const std::string premier = enregistrerFichierLocal(options, "TALMEK Flotix", "bilan.pdf", "QUJDREVG", false);
  EXPECT_EQ(lire(premier), "ABCDEF");
  const std::string second = enregistrerFichierLocal(options, "TALMEK Flotix", "bilan.pdf", "eg==", false);
  // The same name gives the same path, and the new content replaces the old one.
  EXPECT_EQ(second, premier);
  EXPECT_EQ(lire(second), "z");
}

TEST_F(FileSave, InvalidBase64CreatesNothing) {
  EXPECT_EQ(erreurDe([&] { enregistrerFichierLocal(options, "TALMEK Flotix", "a.pdf", "QU-D", false); }),
            "Caractère base64 invalide");
  // Decoding happens before any folder is made, so invalid input leaves no Documents folder
  // behind.
  EXPECT_FALSE(fs::exists(racine / "maison" / "Documents"));
}

TEST_F(FileSave, FolderCreationFails) {
  // A file stands where the Documents folder should be.
  std::ofstream(racine / "maison" / "Documents") << "x";
  const std::string erreur = erreurDe([&] { enregistrerFichierLocal(options, "TALMEK Flotix", "a.pdf", "QQ==", false); });
  const std::string prefixe = "Création dossier impossible : ";
  ASSERT_EQ(erreur.rfind(prefixe, 0), 0u) << erreur;
  // The prefix must be followed by a reason taken from the system.
  EXPECT_GT(erreur.size(), prefixe.size());
}

TEST_F(FileSave, WriteFails) {
  // A folder stands where the file should be written.
  fs::create_directories(racine / "maison" / "Documents" / "TALMEK Flotix" / "a.pdf");
  const std::string erreur = erreurDe([&] { enregistrerFichierLocal(options, "TALMEK Flotix", "a.pdf", "QQ==", true); });
#if defined(_WIN32)
  EXPECT_EQ(erreur, "Écriture fichier impossible : " + std::string(std::strerror(EACCES)));
#else
  // Opening a directory for writing fails with EISDIR on POSIX and EACCES on Windows, and the
  // message carries that system text.
  EXPECT_EQ(erreur, "Écriture fichier impossible : " + std::string(std::strerror(EISDIR)));
#endif
  // ouvrirApres was true, but nothing is opened after a failed write.
  EXPECT_TRUE(ouverts.empty());
  // The folder created on the way stays.
  EXPECT_TRUE(fs::is_directory(racine / "maison" / "Documents" / "TALMEK Flotix"));
}

TEST_F(FileSave, OpenAfterBestEffort) {
  const std::string chemin = enregistrerFichierLocal(options, "TALMEK Flotix", "a.pdf", "QQ==", true);
  // The opener gets exactly the path the command returns.
  EXPECT_EQ(ouverts, std::vector<std::string>{chemin});
  ouvertureEchoue = true;
  EXPECT_EQ(enregistrerFichierLocal(options, "TALMEK Flotix", "b.pdf", "QQ==", true),
            t(racine / "maison" / "Documents" / "TALMEK Flotix" / "b.pdf"));
  // The second opening's failure is swallowed: the save still returns its path, and the opener was
  // called twice.
  EXPECT_EQ(ouverts.size(), 2u);
}

// ---- External links -----------------------------------------------------------------------------

TEST(ExternalLink, AllowList) {
  struct Cas {
    const char* url;
    bool autorise;
  };
  const Cas cas[] = {
      {"https://wa.me/22500000000?text=Bonjour%20%C3%A9quipe", true},
      {"https://wa.me/", true},
      {"https://www.talmek.com/", true},
      {"https://www.talmek.com/aide?x=1", true},
      {"HTTPS://wa.me/225?text=a", false},
      {"Https://wa.me/225", false},
      {"https://WA.ME/225", false},
      {"http://wa.me/225?text=a", false},
      {"https://wa.me?text=a", false},
      {"https://wa.me", false},
      {"https://wa.me.evil/225", false},
      {"https://wa.me.evil.example/", false},
      {"https://wa.me@evil.example/", false},
      {" https://wa.me/225", false},
      {"https://www.talmek.com", false},
      {"https://www.talmek.com.evil/", false},
      {"https://www.talmek.community/", false},
      {"https://talmek.com/", false},
      {"http://www.talmek.com/", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"", false},
  };
  for (const Cas& c : cas) EXPECT_EQ(lienAutorise(c.url), c.autorise) << c.url;
}

TEST(ExternalLink, OpeningAndRefusal) {
  std::vector<std::string> ouverts;
  bool echec = false;
  OptionsFichiers options;
  options.ouvrir = [&](const std::string& cible) {
    if (echec) throw ErreurLancement("No such file or directory");
    ouverts.push_back(cible);
  };
  // Characters a command interpreter would act on reach the opener untouched, as one target.
  const std::string piege = "https://wa.me/225?text=a&calc|b;c$(touch x)`id`^%PATH%";
  // The whole text, including &, |, ;, $(), backquotes, ^ and %, reaches the opener as one
  // argument.
  ouvrirUrlExterne(options, piege);
  EXPECT_EQ(ouverts, std::vector<std::string>{piege});

  EXPECT_EQ(erreurDe([&] { ouvrirUrlExterne(options, "https://wa.me.evil/225"); }), kMessageLienRefuse);
  // A refused link never reaches the opener.
  EXPECT_EQ(ouverts.size(), 1u);
  echec = true;
  EXPECT_EQ(erreurDe([&] { ouvrirUrlExterne(options, "https://wa.me/225"); }),
            "Ouverture externe impossible : No such file or directory");
}

// ---- Through the command registry ---------------------------------------------------------------

TEST(FileCommands, RegistryAndArguments) {
  const fs::path maison = fs::path(::testing::TempDir()) / ("talmek-registre-" + std::to_string(numeroProcessus()));
  fs::remove_all(maison);
  fs::create_directories(maison);
  // The real profile variable is set, since these options keep their default process environment.
  definirVariable(kProfil, t(maison));

  std::vector<std::string> ouverts;
  OptionsFichiers options;  // the process environment, as in the application
  options.ouvrir = [&](const std::string& cible) { ouverts.push_back(cible); };
  RegistreCommandes registre;
  enregistrerCommandesFichiers(registre, options);

  // The JSON \n puts a newline inside the base64 text, which the decoder skips, so both groups
  // decode into one file.
  const ReponseCommande ok = registre.executer(
      "enregistrer_fichier_local",
      R"({"dossierApp":"TALMEK Flotix","nomFichier":"export.csv","contenuBase64":"QUJD\nREVG","ouvrirApres":false})");
  ASSERT_TRUE(ok.ok) << ok.erreur;
  EXPECT_EQ(ok.valeur, t(maison / "Documents" / "TALMEK Flotix" / "export.csv"));
  EXPECT_EQ(lire(*ok.valeur), "ABCDEF");

  struct Cas {
    const char* commande;
    const char* arguments;
    const char* erreur;
  };
  // Each bad argument (missing, wrong type, bad base64 or refused link) is reported by its exact
  // message.
  const Cas cas[] = {
      {"enregistrer_fichier_local", R"({"dossierApp":"T","nomFichier":"a","contenuBase64":"QQ=="})",
       "Argument manquant : ouvrirApres"},
      {"enregistrer_fichier_local", R"({"dossierApp":"T","nomFichier":"a","contenuBase64":"QQ==","ouvrirApres":"oui"})",
       "Argument invalide : ouvrirApres (booléen attendu)"},
      {"enregistrer_fichier_local", R"({"dossierApp":1,"nomFichier":"a","contenuBase64":"QQ==","ouvrirApres":true})",
       "Argument invalide : dossierApp (texte attendu)"},
      {"enregistrer_fichier_local", R"({"dossierApp":"T","nomFichier":"a","contenuBase64":"QU_D","ouvrirApres":true})",
       "Caractère base64 invalide"},
      {"ouvrir_url_externe", "{}", "Argument manquant : url"},
      {"ouvrir_url_externe", R"({"url":["https://wa.me/1"]})", "Argument invalide : url (texte attendu)"},
      {"ouvrir_url_externe", R"({"url":"http://wa.me/1"})", kMessageLienRefuse.data()},
  };
  for (const Cas& c : cas) {
    const ReponseCommande r = registre.executer(c.commande, c.arguments);
    EXPECT_FALSE(r.ok) << c.arguments;
    EXPECT_EQ(r.erreur, c.erreur) << c.arguments;
  }
  // None of the failing calls opened anything, not even the ones with ouvrirApres true.
  EXPECT_TRUE(ouverts.empty());

  const ReponseCommande lien = registre.executer("ouvrir_url_externe", R"({"url":"https://wa.me/225?text=x"})");
  ASSERT_TRUE(lien.ok) << lien.erreur;
  // A successful link opening returns no value, only ok.
  EXPECT_FALSE(lien.valeur.has_value());
  EXPECT_EQ(ouverts, std::vector<std::string>{"https://wa.me/225?text=x"});
  fs::remove_all(maison);
}

TEST(FileCommands, RegisteredByHost) {
  RegistreCommandes registre;
  // Even without a LAN hook, host registration includes both file commands.
  enregistrerCommandesHote(registre, creerEtatsPartages({}), {});
  EXPECT_TRUE(registre.existe("enregistrer_fichier_local"));
  EXPECT_TRUE(registre.existe("ouvrir_url_externe"));
}

}  // namespace
}  // namespace talmek
