/*
 * Checks the embedded asset table against the built dist/ folder, and the lookups built on that
 * table. The table must hold exactly the files of dist/ with the same bytes and declared sizes,
 * sorted by path. The gate pass file must list the SHA-256 of every other asset, and this test
 * computes those hashes separately. Other cases cover absent paths, corrupt or wrongly sized
 * streams, window icons kept apart from the web content, and the content type chosen from a path's
 * ending.
 */
#include "actifs.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#if defined(_WIN32)
#include "plateforme/crypto.h"
#else
#include <openssl/evp.h>
#endif

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace talmek {
namespace {

namespace fs = std::filesystem;

std::string lireFichier(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream o;
  o << f.rdbuf();
  return o.str();
}

std::string sha256Hex(const std::string& octets) {
#if defined(_WIN32)
  // The system's SHA-256 (BCrypt): independent of the generator's (Node's OpenSSL).
  return plateforme::enHexadecimal(plateforme::sha256(octets));
#else
  // EVP_MAX_MD_SIZE bounds every digest and taille receives the real length, 32 for SHA-256, so
  // the loop writes 64 hex digits.
  unsigned char empreinte[EVP_MAX_MD_SIZE];
  unsigned int taille = 0;
  EVP_Digest(octets.data(), octets.size(), empreinte, &taille, EVP_sha256(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string s;
  for (unsigned int i = 0; i < taille; ++i) {
    // High nibble first, so the byte 0xA3 becomes "a3".
    s.push_back(hex[empreinte[i] >> 4]);
    s.push_back(hex[empreinte[i] & 15]);
  }
  return s;
#endif
}

/** Every file of dist/ as absolute path -> bytes, read now. */
std::map<std::string, std::string> fichiersDist() {
  std::map<std::string, std::string> fichiers;
  const fs::path racine(TALMEK_DIST);
  // Keys take the table's form, with a leading slash and forward slashes on every system:
  // dist/assets/a.js gives /assets/a.js.
  for (const auto& e : fs::recursive_directory_iterator(racine))
    if (e.is_regular_file()) fichiers["/" + fs::relative(e.path(), racine).generic_string()] = lireFichier(e.path());
  return fichiers;
}

TEST(Assets, TableIsExactlyDistContent) {
  const auto dist = fichiersDist();
  // Stops with one clear message when dist/ has not been built, instead of one failure per table
  // entry.
  ASSERT_TRUE(dist.contains("/index.html")) << "dist/ vide : construire le contenu web d'abord";

  std::map<std::string, std::string> table;
  for (const Actif& a : tableActifs()) {
    SCOPED_TRACE(std::string(a.chemin));
    const auto octets = lireActif(a.chemin);
    ASSERT_TRUE(octets.has_value());
    // The bytes returned must have exactly the original size the table declares.
    EXPECT_EQ(octets->size(), a.tailleOriginale);
    EXPECT_TRUE(table.emplace(std::string(a.chemin), *octets).second) << "chemin en double";
  }

  // Same set of paths both ways, same bytes.
  for (const auto& [chemin, octets] : dist) {
    SCOPED_TRACE(chemin);
    const auto it = table.find(chemin);
    ASSERT_NE(it, table.end()) << "fichier de dist/ absent de la table";
    EXPECT_TRUE(it->second == octets) << "contenu différent";
  }
  // The second direction catches table entries that have no file in dist/.
  for (const auto& [chemin, octets] : table) EXPECT_TRUE(dist.contains(chemin)) << chemin << " absent de dist/";
}

TEST(Assets, TableSortedForLookup) {
  const auto table = tableActifs();
  // Strictly less rules out duplicate paths as well as disorder, which an ordered lookup over the
  // table needs.
  for (std::size_t i = 1; i < table.size(); ++i) EXPECT_LT(table[i - 1].chemin, table[i].chemin);
}

TEST(Assets, GatePassDescribesOtherFiles) {
  const auto texte = lireActif("/TALMEK_GATE_PASS.json");
  ASSERT_TRUE(texte.has_value());
  const auto passe = nlohmann::json::parse(*texte);
  EXPECT_EQ(passe.at("version"), "2.1.0");
  EXPECT_FALSE(passe.at("construitLe").get<std::string>().empty());

  std::map<std::string, std::string> attendues;
  for (const Actif& a : tableActifs())
    if (a.chemin != "/TALMEK_GATE_PASS.json") attendues[std::string(a.chemin)] = sha256Hex(decompresserActif(a));
  // Comparing whole maps demands the same set of paths, not only equal hashes for the paths both
  // sides share.
  EXPECT_EQ(passe.at("sha256").get<decltype(attendues)>(), attendues);
}

TEST(Assets, MissingPath) {
  EXPECT_FALSE(lireActif("/absent.js").has_value());
  EXPECT_FALSE(lireActif("index.html").has_value());
  EXPECT_FALSE(lireActif("").has_value());
  // Paths need their leading slash, and "/" is not mapped to the index document.
  EXPECT_FALSE(lireActif("/").has_value());
}

TEST(Assets, CorruptStreamReported) {
  const unsigned char octets[] = {0xff, 0xff, 0xff, 0xff};
  // Four bytes that form no valid stream, with a declared size of 10.
  const Actif corrompu{"/x.txt", octets, sizeof octets, 10};
  EXPECT_THROW(decompresserActif(corrompu), std::runtime_error);
  // A valid stream whose size differs from the declared one is refused too.
  const Actif& vrai = tableActifs().front();
  Actif mauvaiseTaille = vrai;
  mauvaiseTaille.tailleOriginale += 1;
  // A valid stream from the table with its declared size raised by one must also be refused.
  EXPECT_THROW(decompresserActif(mauvaiseTaille), std::runtime_error);
}

TEST(Assets, WindowIcons) {
  const fs::path dossier(TALMEK_ICONES_DIR);
  for (const char* nom : {"128x128.png", "128x128@2x.png"}) {
    SCOPED_TRACE(nom);
    const auto icone = lireIcone(std::string("/icons/") + nom);
    // An icon missing from the icons folder must also be missing from the lookup, so builds
    // without icons still pass.
    if (!fs::exists(dossier / nom)) {
      EXPECT_FALSE(icone.has_value());
      continue;
    }
    ASSERT_TRUE(icone.has_value());
    EXPECT_TRUE(*icone == lireFichier(dossier / nom));
  }
  // Icons stay out of the web content.
  EXPECT_FALSE(lireActif("/icons/128x128.png").has_value());
}

TEST(Assets, ContentTypeByEnding) {
  const std::pair<const char*, const char*> cas[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-AbC123.js", "text/javascript; charset=utf-8"},
      {"/assets/module.mjs", "text/javascript; charset=utf-8"},
      {"/assets/index-x.css", "text/css; charset=utf-8"},
      {"/TALMEK_GATE_PASS.json", "application/json"},
      {"/icones/accueil.svg", "image/svg+xml"},
      {"/icon-192.png", "image/png"},
      {"/favicon.ico", "image/x-icon"},
      {"/assets/police.woff2", "font/woff2"},
      {"/assets/Roboto.ttf", "font/ttf"},
      {"/robots.txt", "text/plain; charset=utf-8"},
      {"/manifest.webmanifest", "application/manifest+json"},
      {"/INDEX.HTML", "text/html; charset=utf-8"},
      {"/archive.bin", "application/octet-stream"},
      {"/sans-extension", "application/octet-stream"},
      {"/dossier.html/fichier", "application/octet-stream"},
      {"/fichier.json.br", "application/octet-stream"},
  };
  // Matching uses the last extension of the last path segment and ignores case. So /INDEX.HTML is
  // HTML, while /dossier.html/fichier and /fichier.json.br fall back to application/octet-stream.
  for (const auto& [chemin, type] : cas) EXPECT_EQ(typeContenu(chemin), type) << chemin;
}

}  // namespace
}  // namespace talmek
