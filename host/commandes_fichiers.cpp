/*
 * Implements the two file and link commands and their helpers: a Base64 decoder, a link allow-list
 * check and a writer that replaces a file and reports the system's cause.
 * enregistrerCommandesFichiers moves one OptionsFichiers into shared storage that both handlers
 * read, so the folders and opener fixed at registration serve every later call. Saving runs in a
 * fixed order: clean the names, decode the content, create the folder, write the bytes, and only
 * then optionally open the file.
 */
#include "commandes_fichiers.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "nom.h"
#include "plateforme/chemins.h"
#include "plateforme/erreurs.h"
#include "politique.h"

namespace talmek {
namespace {

namespace fs = std::filesystem;

// Maps each byte value to its 6-bit value in the standard Base64 alphabet and every other byte to
// -1, built at compile time.
constexpr std::array<int, 256> tableBase64() {
  std::array<int, 256> t{};
  for (int& v : t) v = -1;
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = i;
  return t;
}
constexpr std::array<int, 256> kTableBase64 = tableBase64();

bool espaceAscii(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::string texteErreurSysteme(int numero) { return std::strerror(numero); }

/** Writes the bytes, replacing the file; the system's cause on failure. */
std::optional<std::string> ecrire(const fs::path& chemin, const std::string& octets) {
#if defined(_WIN32)
  std::FILE* f = ::_wfopen(chemin.c_str(), L"wb");
#else
  std::FILE* f = std::fopen(chemin.c_str(), "wb");
#endif
  if (f == nullptr) return texteErreurSysteme(errno);
  // errno is cleared so that a short write with no system cause is reported as EIO rather than
  // with a stale number. Each call's errno is saved before the next call can change it, and the
  // file is closed even after a short write.
  errno = 0;
  const bool ecrit = std::fwrite(octets.data(), 1, octets.size(), f) == octets.size();
  const int erreurEcriture = errno;
  const bool ferme = std::fclose(f) == 0;
  const int erreurFermeture = errno;
  if (!ecrit) return texteErreurSysteme(erreurEcriture != 0 ? erreurEcriture : EIO);
  if (!ferme) return texteErreurSysteme(erreurFermeture != 0 ? erreurFermeture : EIO);
  return std::nullopt;
}

}  // namespace

std::string decoderBase64(std::string_view texte) {
  std::string octets;
  octets.reserve(texte.size() / 4 * 3 + 3);
  std::uint32_t accumulateur = 0;
  int bits = 0;
  for (const char c : texte) {
    if (c == '=') break;
    if (espaceAscii(c)) continue;
    const int valeur = kTableBase64[static_cast<unsigned char>(c)];
    if (valeur < 0) throw ErreurCommande("Caractère base64 invalide");
    // Bits pile up six at a time and each full byte is taken from the top of the pending bits. For
    // "QQ==", Q is 16, so after two Qs the value is 1040 with 12 bits; the byte 1040 >> 4 = 65
    // ('A') is emitted and 4 bits remain; then "=" ends the loop. Bits shifted past 32 are lost,
    // but they are never read again.
    accumulateur = (accumulateur << 6) | static_cast<std::uint32_t>(valeur);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      octets.push_back(static_cast<char>((accumulateur >> bits) & 0xFFu));
    }
  }
  return octets;  // leftover bits (fewer than 8) form no byte
}

bool lienAutorise(std::string_view url) {
  std::string site = "https://www.";
  site.append(kSiteEditeur);
  site.push_back('/');
  return url.starts_with(kLienWhatsapp) || url.starts_with(site);
}

std::string enregistrerFichierLocal(const OptionsFichiers& options, std::string_view dossierApp,
                                    std::string_view nomFichier, std::string_view contenuBase64, bool ouvrirApres) {
  // A page cannot reach another folder of the user's documents than the application's.
  std::string dossierNom = nettoyerNom(dossierApp, kRepliDossier);
  // Only the two known folder names survive; any other cleaned name becomes the application
  // folder.
  if (dossierNom != kDossierApplication && dossierNom != kRepliDossier) dossierNom = std::string(kDossierApplication);
  const std::string fichierNom = nettoyerNom(nomFichier, kRepliFichier);
  const std::string octets = decoderBase64(contenuBase64);

  const std::string temporaire = options.temporaire.empty() ? dossierTemporaireSysteme() : options.temporaire;
  const fs::path dossier =
      cheminUtf8(dossierDocuments(options.systeme, options.environnement, temporaire)) / cheminUtf8(dossierNom);
  std::error_code ec;
  fs::create_directories(dossier, ec);
  // create_directories can succeed when the path already exists, so a non-folder there is turned
  // into not_a_directory and no write is tried inside it.
  if (!ec && !fs::is_directory(dossier, ec)) ec = std::make_error_code(std::errc::not_a_directory);
  if (ec) throw ErreurCommande("Création dossier impossible : " + messageErreur(ec));

  const fs::path chemin = dossier / cheminUtf8(fichierNom);
  if (auto cause = ecrire(chemin, octets)) throw ErreurCommande("Écriture fichier impossible : " + *cause);

  const std::string complet = texteChemin(chemin);
  // Opening is skipped when it was not asked for or no opener is set; the path is returned whether
  // or not the opener ran.
  if (ouvrirApres && options.ouvrir) {
    try {
      options.ouvrir(complet);
    } catch (const std::exception&) {
      // The file is saved; opening it is best effort.
    }
  }
  return complet;
}

void ouvrirUrlExterne(const OptionsFichiers& options, const std::string& url) {
  // The link is checked before the opener is touched. A missing opener goes through the same
  // ErreurLancement path, so the caller sees one message form, while exceptions of other types
  // pass through unchanged.
  if (!lienAutorise(url)) throw ErreurCommande(std::string(kMessageLienRefuse));
  try {
    if (!options.ouvrir) throw ErreurLancement("aucun programme d'ouverture");
    options.ouvrir(url);
  } catch (const ErreurLancement& e) {
    throw ErreurCommande(std::string("Ouverture externe impossible : ") + e.what());
  }
}

void enregistrerCommandesFichiers(RegistreCommandes& registre, OptionsFichiers options) {
  auto partagees = std::make_shared<const OptionsFichiers>(std::move(options));
  registre.enregistrer("enregistrer_fichier_local",
                       {{"dossierApp", TypeArgument::Texte},
                        {"nomFichier", TypeArgument::Texte},
                        {"contenuBase64", TypeArgument::Texte},
                        {"ouvrirApres", TypeArgument::Booleen}},
                       [partagees](const nlohmann::json& a) -> ResultatCommande {
                         // The registry has already checked each declared argument's presence and
                         // type, so at and get_ref find a string here. get_ref reads the possibly
                         // large Base64 text in place instead of copying it.
                         return enregistrerFichierLocal(*partagees, a.at("dossierApp").get_ref<const std::string&>(),
                                                        a.at("nomFichier").get_ref<const std::string&>(),
                                                        a.at("contenuBase64").get_ref<const std::string&>(),
                                                        a.at("ouvrirApres").get<bool>());
                       });
  registre.enregistrer("ouvrir_url_externe", {{"url", TypeArgument::Texte}},
                       [partagees](const nlohmann::json& a) -> ResultatCommande {
                         ouvrirUrlExterne(*partagees, a.at("url").get<std::string>());
                         return std::nullopt;
                       });
}

}  // namespace talmek
