/*
 * Exercises the update commands in two layers: pure rules for addresses, curl arguments and curl
 * output come first, then manifest fetching and installer download against a local HTTPS test
 * server reached through curl. The fixture starts one server for the whole suite and points curl
 * at its certificate. Each test gets its own data folder through an injected environment lookup,
 * so downloads land under that folder's TALMEK/updates directory. Installer launches are recorded
 * in a vector rather than run, so tests can check which paths would have been started. Refusal
 * tests check the exact user-facing message, and also check that no file was left behind or that
 * no connection was opened.
 */
#include "commandes_maj.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <nlohmann/json.hpp>

#include "serveur_https.h"

namespace talmek {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using essai::ReponseEssai;
using essai::ServeurHttpsEssai;

// Returns the lowercase hex SHA-256 of the bytes, the form the download result reports under
// sha256. The 32 digest bytes give 64 characters.
std::string hex(const std::string& octets) {
  unsigned char c[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(octets.data()), octets.size(), c);
  std::string h;
  // Three chars hold two hex digits plus the terminating null that snprintf always writes.
  char deux[3];
  for (unsigned char o : c) {
    std::snprintf(deux, sizeof deux, "%02x", o);
    h += deux;
  }
  return h;
}

// Runs the action and returns the message of any ErreurCommande it throws, or a fixed marker when
// nothing is thrown, so tests can compare against the exact expected text. Other exception types
// are not caught and fail the test.
std::string erreurDe(const std::function<void()>& action) {
  try {
    action();
  } catch (const ErreurCommande& e) {
    return e.what();
  }
  return "<aucune erreur>";
}

/** An installer of `taille` bytes beginning with `signature`. */
std::string installeur(const std::string& signature, std::size_t taille = 4096) {
  std::string o = signature;
  // Pads after the signature with a deterministic byte pattern up to taille. A signature already
  // taille long or longer is returned unchanged. The default of 4096 bytes is accepted by the
  // installer checks, while the 1023-byte variant used below is refused.
  for (std::size_t i = o.size(); i < taille; ++i) o.push_back(static_cast<char>((i * 31) % 251));
  return o;
}

// One HTTPS server for the suite; curl trusts its certificate through CURL_CA_BUNDLE for this run
// only, and finds the data folder under a temporary XDG_DATA_HOME.
class CommandesMaj : public ::testing::Test {
 protected:
  // The root folder name includes the process id, so concurrent runs do not share it, and any
  // leftover from an earlier run with the same id is removed first. The server keeps its TLS
  // material under root/tls. CURL_CA_BUNDLE is overwritten (third argument 1) so curl trusts that
  // certificate.
  static void SetUpTestSuite() {
    racine_ = new fs::path(fs::path(::testing::TempDir()) / ("talmek-maj-" + std::to_string(::getpid())));
    fs::remove_all(*racine_);
    serveur_ = new ServeurHttpsEssai(*racine_ / "tls");
    ::setenv("CURL_CA_BUNDLE", serveur_->certificat().c_str(), 1);
  }
  // Undoes the suite setup: the server is deleted before its folder is removed, and racine_ is
  // deleted last because remove_all still dereferences it.
  static void TearDownTestSuite() {
    ::unsetenv("CURL_CA_BUNDLE");
    delete serveur_;
    fs::remove_all(*racine_);
    delete racine_;
  }

  void SetUp() override {
    // Each test gets a data folder named after itself, so files from one test never show up in
    // another's updates directory. The folder is not created here, which lets a test assert that
    // nothing was created.
    donnees_ = *racine_ / ("donnees-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    options_.siteHote = serveur_->hote();
    // Short delays keep the tests against the silent route quick.
    options_.delaiManifesteS = 2;
    options_.delaiTelechargementS = 5;
    options_.systeme = Systeme::Posix;
    const std::string d = donnees_.string();
    // Only XDG_DATA_HOME is answered, with this test's folder, and every other variable reads as
    // unset, so the machine's real environment cannot change where files go. The path is captured
    // by value because the lambda is used after SetUp returns.
    options_.environnement = [d](std::string_view nom) -> std::optional<std::string> {
      if (nom == "XDG_DATA_HOME") return d;
      return std::nullopt;
    };
    // Records the installer path instead of launching anything. Tests compare lances_ with the
    // paths they expect to be started.
    options_.lancerInstalleur = [this](const std::string& chemin) { lances_.push_back(chemin); };
  }

  // Where downloads are expected to land, derived from the XDG_DATA_HOME answer above.
  fs::path dossierUpdates() const { return donnees_ / "TALMEK" / "updates"; }
  std::string base() const { return "https://" + serveur_->hote(); }
  // Lists the file names in the updates folder. The error_code overload makes a missing folder
  // give an empty list instead of throwing, and the refusal tests rely on that.
  std::vector<fs::path> fichiers() const {
    std::vector<fs::path> l;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dossierUpdates(), ec)) l.push_back(e.path().filename());
    return l;
  }

  // These are held through pointers because they can only be built in SetUpTestSuite, and they are
  // shared by every test of the suite.
  static fs::path* racine_;
  static ServeurHttpsEssai* serveur_;
  fs::path donnees_;
  OptionsMaj options_;
  std::vector<std::string> lances_;
};

fs::path* CommandesMaj::racine_ = nullptr;
ServeurHttpsEssai* CommandesMaj::serveur_ = nullptr;

// ---- Rules without network ----------------------------------------------------------------------

TEST(CommandesMajRegles, ManifestAddresses) {
  struct Cas {
    std::string url;
    bool accepte;
  };
  // Accepted URLs are https on the site domain or its www subdomain, under either the wp-json path
  // or the rest_route query form, with or without further query parameters. The refused cases
  // cover plain http, a longer host suffix, a truncated path, another path, the domain appearing
  // only inside another host's path, and the empty string.
  const Cas cas[] = {
      {"https://www.talmek.com/wp-json/talmek/v2/update/manifest?app=flotix", true},
      {"https://talmek.com/wp-json/talmek/v2/update/manifest", true},
      {"https://www.talmek.com/index.php?rest_route=/talmek/v2/update/manifest&app=x", true},
      {"https://talmek.com/index.php?rest_route=/talmek/v2/update/manifest", true},
      {"http://www.talmek.com/wp-json/talmek/v2/update/manifest", false},
      {"https://www.talmek.com.evil/wp-json/talmek/v2/update/manifest", false},
      {"https://www.talmek.com/wp-json/talmek/v2/update/manifes", false},
      {"https://www.talmek.com/autre", false},
      {"https://evil.example/https://www.talmek.com/wp-json/talmek/v2/update/manifest", false},
      {"", false},
  };
  // The URL is streamed into the failure message so the failing case can be identified.
  for (const Cas& c : cas) EXPECT_EQ(adresseManifesteAutorisee(c.url, "talmek.com"), c.accepte) << c.url;
}

TEST(CommandesMajRegles, DownloadAddresses) {
  // Download URLs need https, the domain or its www subdomain, and a path after the host. A bare
  // host, a host that merely begins with the domain, and a longer suffix are all refused.
  EXPECT_TRUE(adresseTelechargementAutorisee("https://www.talmek.com/f/setup.exe", "talmek.com"));
  EXPECT_TRUE(adresseTelechargementAutorisee("https://talmek.com/f.deb", "talmek.com"));
  EXPECT_FALSE(adresseTelechargementAutorisee("https://www.talmek.com.evil/f", "talmek.com"));
  EXPECT_FALSE(adresseTelechargementAutorisee("https://www.talmek.com", "talmek.com"));
  EXPECT_FALSE(adresseTelechargementAutorisee("https://talmek.community/f", "talmek.com"));
  EXPECT_FALSE(adresseTelechargementAutorisee("http://www.talmek.com/f", "talmek.com"));
}

TEST(CommandesMajRegles, ExactCurlArguments) {
  OptionsMaj o;
  o.programmeCurl = "curl.exe";
  // Only programmeCurl is set, so the default limits appear: 12 for the manifest and 180 for the
  // download. The manifest request appends the status code after a line feed through -w, which
  // lireSortieManifeste later splits off. The download adds --fail and writes to the given path
  // with -o.
  EXPECT_EQ(argumentsManifeste(o, "https://www.talmek.com/wp-json/talmek/v2/update/manifest?app=flotix"),
            (std::vector<std::string>{"curl.exe", "--silent", "--show-error", "--location", "--max-time", "12", "--user-agent",
                                      "TALMEK-App/2.1", "-H", "Accept: application/json", "-w", "\n%{http_code}",
                                      "https://www.talmek.com/wp-json/talmek/v2/update/manifest?app=flotix"}));
  EXPECT_EQ(argumentsTelechargement(o, "C:\\U\\TALMEK\\updates\\s.exe", "https://www.talmek.com/s.exe"),
            (std::vector<std::string>{"curl.exe", "--fail", "--silent", "--show-error", "--location", "--max-time", "180",
                                      "--user-agent", "TALMEK-App/2.1", "-o", "C:\\U\\TALMEK\\updates\\s.exe",
                                      "https://www.talmek.com/s.exe"}));
}

TEST(CommandesMajRegles, CurlOutputSplitAtTheLastLineFeed) {
  struct Cas {
    std::string sortie;
    int status;
    std::string corps;
  };
  // The status is the trimmed text after the last line feed, and the body is the trimmed text
  // before it, with inner line feeds kept. For example, "  ligne 1\nligne 2 \n 404 " gives 404 and
  // "ligne 1\nligne 2". Non-digit text and 70000 both read as status 0. Text without a line feed
  // becomes the whole body with status 0.
  const Cas cas[] = {
      {"{\"ok\":true}\n200", 200, "{\"ok\":true}"},
      {"  ligne 1\nligne 2 \n 404 ", 404, "ligne 1\nligne 2"},
      {"\n000", 0, ""},
      {"corps\n70000", 0, "corps"},
      {"corps\n2x0", 0, "corps"},
      {"sans saut de ligne", 0, "sans saut de ligne"},
  };
  for (const Cas& c : cas) {
    const auto [status, corps] = lireSortieManifeste(c.sortie);
    EXPECT_EQ(status, c.status) << c.sortie;
    EXPECT_EQ(corps, c.corps) << c.sortie;
  }
}

TEST(CommandesMajRegles, ConstantTimeEquality) {
  EXPECT_TRUE(egalTempsConstant("abc", "abc"));
  EXPECT_FALSE(egalTempsConstant("abc", "abd"));
  // A proper prefix compares unequal, so lengths matter as well as content.
  EXPECT_FALSE(egalTempsConstant("abc", "abcd"));
}

TEST(CommandesMajRegles, CurlThatCannotStart) {
  OptionsMaj o;
  o.programmeCurl = "talmek-curl-absent-de-ce-systeme";
  // A curl that cannot be started does not throw. The JSON result carries status 0, an empty body,
  // and an error made of the program name followed by strerror(ENOENT).
  const json r = json::parse(verifierManifesteMajHttp(o, "https://www.talmek.com/wp-json/talmek/v2/update/manifest"));
  EXPECT_EQ(r["status"], 0);
  EXPECT_EQ(r["body"], "");
  EXPECT_EQ(r["error"], "talmek-curl-absent-de-ce-systeme: " + std::string(std::strerror(ENOENT)));
}

// ---- Manifest over HTTPS ------------------------------------------------------------------------

TEST_F(CommandesMaj, ManifestAnswered) {
  // The non-ASCII text checks that the body passes through unchanged.
  const std::string corps = R"({"ok":true,"latest_version":"2.2.0","message":"Été ✓"})";
  // The route key includes the query string, so the request must reach the server with that query
  // exactly as given.
  serveur_->route("/wp-json/talmek/v2/update/manifest?app=flotix&current=2.1.0&platform=linux", {200, corps});
  const json r = json::parse(
      verifierManifesteMajHttp(options_, base() + "/wp-json/talmek/v2/update/manifest?app=flotix&current=2.1.0&platform=linux"));
  EXPECT_EQ(r, (json{{"status", 200}, {"body", corps}, {"error", ""}}));
  // This is the raw header block of the last request the server saw. It shows that the user agent
  // and Accept header from argumentsManifeste really go on the wire.
  const std::string tete = serveur_->requetes().back();
  EXPECT_NE(tete.find("User-Agent: TALMEK-App/2.1\r\n"), std::string::npos) << tete;
  EXPECT_NE(tete.find("Accept: application/json"), std::string::npos) << tete;
}

TEST_F(CommandesMaj, ManifestNon200AndInvalidUtf8) {
  // A 500 answer is still returned as a result, not an exception. The stray byte is not valid
  // UTF-8 and comes back replaced by the three bytes expected below, which keeps the JSON text
  // valid.
  serveur_->route("/index.php?rest_route=/talmek/v2/update/manifest&panne=1", {500, "erreur \xff serveur", "text/plain"});
  const json r = json::parse(verifierManifesteMajHttp(options_, base() + "/index.php?rest_route=/talmek/v2/update/manifest&panne=1"));
  EXPECT_EQ(r["status"], 500);
  EXPECT_EQ(r["body"], "erreur \xEF\xBF\xBD serveur");
}

TEST_F(CommandesMaj, ManifestTimeOut) {
  // A muted route accepts the connection but never answers, so curl reaches its time limit. Its
  // exit code 28 appears in the error text while the status stays 0.
  serveur_->route("/wp-json/talmek/v2/update/manifest?muet=1", ReponseEssai{.muette = true});
  const json r = json::parse(verifierManifesteMajHttp(options_, base() + "/wp-json/talmek/v2/update/manifest?muet=1"));
  EXPECT_EQ(r["status"], 0);
  EXPECT_EQ(r["body"], "");
  EXPECT_NE(r["error"].get<std::string>().find("curl: (28)"), std::string::npos) << r.dump();
}

TEST_F(CommandesMaj, ForeignHostRefusedBeforeAnyConnection) {
  // The connection count is taken first, so the test can prove that the refusals below opened no
  // connection.
  const int avant = serveur_->connexions();
  // Same server, reached under another name: refused by the address check alone.
  const std::string autreNom = "https://localhost:" + std::to_string(serveur_->port());
  EXPECT_EQ(erreurDe([&] { verifierManifesteMajHttp(options_, autreNom + "/wp-json/talmek/v2/update/manifest"); }),
            "Destination manifeste non autorisée (UNI-33).");
  // The 64-character digest is well formed, so only the address check can cause the refusal.
  EXPECT_EQ(erreurDe([&] { telechargerEtLancerMaj(options_, autreNom + "/setup.deb", "setup.deb", std::string(64, 'a')); }),
            "Destination de téléchargement non autorisée (UNI-33).");
  EXPECT_EQ(erreurDe([&] { verifierManifesteMajHttp(options_, base() + "/autre-chemin"); }),
            "Destination manifeste non autorisée (UNI-33).");
  EXPECT_EQ(serveur_->connexions(), avant);
  // No updates folder either, so the address check runs before the folder is created.
  EXPECT_FALSE(fs::exists(dossierUpdates()));
}

// ---- Download -----------------------------------------------------------------------------------

TEST_F(CommandesMaj, GoodPackageKeptAndHandedToTheInstaller) {
  // The package gets an ar signature and a Debian content type. A stale file with the same name is
  // written beforehand to show that the download replaces it.
  const std::string paquet = installeur("!<arch>\ndebian-binary   ");
  serveur_->route("/f/flotix_2.2.0_amd64.deb", {200, paquet, "application/vnd.debian.binary-package"});
  fs::create_directories(dossierUpdates());
  std::ofstream(dossierUpdates() / "flotix_2.2.0_amd64.deb") << "ancien fichier";
  const std::string attendu = hex(paquet);
  std::string majuscules = attendu;
  for (char& c : majuscules) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The expected digest is passed in uppercase with surrounding spaces, yet the result's sha256 is
  // lowercase, so the digest is trimmed and case-folded before comparison. The name has no
  // extension, and the saved path gains .deb.
  const json r = json::parse(telechargerEtLancerMaj(options_, base() + "/f/flotix_2.2.0_amd64.deb", "flotix_2.2.0_amd64",
                                                    "  " + majuscules + " "));
  const fs::path chemin = dossierUpdates() / "flotix_2.2.0_amd64.deb";
  EXPECT_EQ(r["ok"], true);
  EXPECT_EQ(r["path"], chemin.string());
  EXPECT_EQ(r["sha256"], attendu);
  EXPECT_NE(r["message"].get<std::string>().find("Toutes vos données sont conservées."), std::string::npos);
  std::ifstream f(chemin, std::ios::binary);
  // The bytes are compared with == inside EXPECT_TRUE so a failure does not print 4 KB of content.
  EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(f), {}) == paquet) << "contenu différent du paquet servi";
  EXPECT_EQ(lances_, std::vector<std::string>{chemin.string()});
}

TEST_F(CommandesMaj, RefusalsLeaveNoFileBehind) {
  const std::string paquet = installeur("!<arch>\n");
  std::string html = "<!DOCTYPE html><html><body>Erreur</body></html>";
  // The HTML is padded to 4000 bytes so it passes the size check and is refused for its content
  // alone.
  html.resize(4000, ' ');
  serveur_->route("/f/bon.deb", {200, paquet, "application/octet-stream"});
  serveur_->route("/f/page.deb", {200, html, "text/html"});
  serveur_->route("/f/court.deb", {200, installeur("!<arch>\n", 1023), "application/octet-stream"});
  serveur_->route("/f/muet.deb", ReponseEssai{.muette = true});
  struct Cas {
    std::string chemin;
    std::string empreinte;
    std::string message;
  };
  // The cases are a digest that does not match a good package, an HTML page served under a .deb
  // name, a 1023-byte package, an unrouted path, and a silent route. Digest and content refusals
  // share the deleted-file wording, while both transfer failures ask the user to retry.
  const Cas cas[] = {
      {"/f/bon.deb", hex(paquet + "x"), "Contrôle SHA-256 refusé : fichier supprimé automatiquement. Vos données sont intactes."},
      {"/f/page.deb", hex(html), "Installeur invalide supprimé automatiquement. Vos données sont intactes."},
      {"/f/court.deb", hex(installeur("!<arch>\n", 1023)), "Installeur invalide supprimé automatiquement. Vos données sont intactes."},
      {"/f/absent.deb", hex(paquet), "Téléchargement interrompu. Appuyez sur Réessayer."},
      {"/f/muet.deb", hex(paquet), "Téléchargement interrompu. Appuyez sur Réessayer."},
  };
  for (const Cas& c : cas) {
    EXPECT_EQ(erreurDe([&] { telechargerEtLancerMaj(options_, base() + c.chemin, "maj.deb", c.empreinte); }), c.message) << c.chemin;
    // The folder is checked after every case, so a file left by one case cannot be masked by a
    // later one.
    EXPECT_EQ(fichiers(), std::vector<fs::path>{}) << c.chemin;
  }
  // No refused download ever reaches the launcher.
  EXPECT_TRUE(lances_.empty());
}

TEST_F(CommandesMaj, WindowsInstallerRulesOnTheSameServer) {
  // With the Windows rules, an ar package is refused even with the right digest, while a program
  // starting with MZ is accepted.
  options_.installeur = installeurWindows();
  const std::string programme = installeur("MZ");
  serveur_->route("/f/setup", {200, programme, "application/octet-stream"});
  serveur_->route("/f/deb-pour-windows", {200, installeur("!<arch>\n"), "application/octet-stream"});
  EXPECT_EQ(erreurDe([&] { telechargerEtLancerMaj(options_, base() + "/f/deb-pour-windows", "x", hex(installeur("!<arch>\n"))); }),
            "Installeur invalide supprimé automatiquement. Vos données sont intactes.");
  struct Cas {
    std::string nom;
    std::string fichier;
  };
  // A name without an extension gains .exe, and an existing .EXE is kept with its case. A name of
  // dots or one with path traversal falls back to talmek-update-setup.exe. In every case the file
  // stays directly in the updates folder.
  const Cas cas[] = {{"flotix-setup", "flotix-setup.exe"}, {"Flotix.EXE", "Flotix.EXE"}, {"...", "talmek-update-setup.exe"}, {"../../x", "talmek-update-setup.exe"}};
  for (const Cas& c : cas) {
    const json r = json::parse(telechargerEtLancerMaj(options_, base() + "/f/setup", c.nom, hex(programme)));
    EXPECT_EQ(fs::path(r["path"].get<std::string>()).filename(), c.fichier) << c.nom;
    EXPECT_EQ(fs::path(r["path"].get<std::string>()).parent_path(), dossierUpdates());
  }
  // Each of the four accepted downloads is launched once, and the refused ar package is not
  // launched.
  EXPECT_EQ(lances_.size(), 4u);
}

TEST_F(CommandesMaj, ExpectedDigestCheckedBeforeAnyNetwork) {
  const int avant = serveur_->connexions();
  // A three-character digest is refused before curl runs, as the unchanged connection count shows.
  EXPECT_EQ(erreurDe([&] { telechargerEtLancerMaj(options_, base() + "/f/bon.deb", "x", "abc"); }), "Empreinte SHA-256 attendue invalide.");
  EXPECT_EQ(serveur_->connexions(), avant);
}

TEST_F(CommandesMaj, InstallerThatCannotStartIsReportedAndKept) {
  const std::string paquet = installeur("!<arch>\n");
  serveur_->route("/f/garde.deb", {200, paquet, "application/octet-stream"});
  // The launcher throws ErreurLancement. The error wraps its text, and the downloaded file is kept
  // rather than deleted.
  options_.lancerInstalleur = [](const std::string&) { throw ErreurLancement("aucun installateur"); };
  EXPECT_EQ(erreurDe([&] { telechargerEtLancerMaj(options_, base() + "/f/garde.deb", "garde.deb", hex(paquet)); }),
            "Ouverture de l'installeur impossible : aucun installateur");
  EXPECT_EQ(fichiers(), std::vector<fs::path>{"garde.deb"});
}

TEST_F(CommandesMaj, UpdatesFolderThatCannotBeMade) {
  fs::create_directories(donnees_);
  // A plain file where the TALMEK folder should be makes folder creation fail. Only the message
  // prefix is checked, since the rest is the system's reason; rfind at position 0 acts as a
  // starts-with test.
  std::ofstream(donnees_ / "TALMEK") << "un fichier à la place du dossier";
  const std::string m = erreurDe([&] { telechargerEtLancerMaj(options_, base() + "/f/bon.deb", "x", std::string(64, 'a')); });
  EXPECT_EQ(m.rfind("Dossier updates inaccessible : ", 0), 0u) << m;
}

// Through the registry, as the page calls them: arguments checked, results as JSON text.
TEST_F(CommandesMaj, ThroughTheRegistry) {
  RegistreCommandes registre;
  // The commands are registered with this test's options, so they use the local server, the data
  // folder and the recording launcher.
  enregistrerCommandesMaj(registre, options_);
  serveur_->route("/wp-json/talmek/v2/update/manifest", {200, R"({"ok":false})"});
  const ReponseCommande r =
      registre.executer("verifier_manifeste_maj_http", json{{"url", base() + "/wp-json/talmek/v2/update/manifest"}}.dump());
  ASSERT_TRUE(r.ok) << r.erreur;
  EXPECT_EQ(json::parse(*r.valeur)["status"], 200);
  // A foreign download address sent through the registry is refused. Only the refusal is checked,
  // not which check caught it.
  const ReponseCommande refus = registre.executer("telecharger_et_lancer_maj_exe", json{{"url", "https://evil.example/x"}}.dump());
  EXPECT_FALSE(refus.ok);
}

}  // namespace
}  // namespace talmek
