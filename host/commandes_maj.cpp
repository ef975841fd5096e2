/*
 * Implements the two update commands on an injected program runner, so curl runs with fixed
 * argument lists and no shell. A manifest check validates the address, runs curl with a status
 * trailer, and turns every outcome that is not a refusal into a JSON answer with status, body and
 * error. A download validates the address and the digest, clears the target, runs curl, then
 * checks size, leading bytes and SHA-256. On every failure it deletes the file before throwing,
 * and only after all checks pass does it start the installer.
 */
#include "commandes_maj.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include <nlohmann/json.hpp>

#include "nom.h"
#include "plateforme/chemins.h"
#include "plateforme/crypto.h"
#include "politique.h"

namespace talmek {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

constexpr std::string_view kMessageDestinationManifeste = "Destination manifeste non autorisée (UNI-33).";
constexpr std::string_view kMessageDestinationTelechargement = "Destination de téléchargement non autorisée (UNI-33).";
constexpr std::string_view kMessageEmpreinteAttendue = "Empreinte SHA-256 attendue invalide.";
constexpr std::string_view kMessageInterrompu = "Téléchargement interrompu. Appuyez sur Réessayer.";
constexpr std::string_view kMessageInvalide = "Installeur invalide supprimé automatiquement. Vos données sont intactes.";
constexpr std::string_view kMessageEmpreinteRefusee =
    "Contrôle SHA-256 refusé : fichier supprimé automatiquement. Vos données sont intactes.";
/** A file this small cannot be an installer. */
constexpr std::uintmax_t kTailleMinimale = 1024;
/** Beyond curl's own limit, the process is killed after this margin. */
constexpr std::chrono::seconds kMargeArret{10};

// Trims the six ASCII white-space characters, vertical tab included, from both ends without
// copying.
std::string_view sansEspaces(std::string_view t) {
  const auto espace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!t.empty() && espace(t.front())) t.remove_prefix(1);
  while (!t.empty() && espace(t.back())) t.remove_suffix(1);
  return t;
}

std::string minusculesAscii(std::string_view t) {
  std::string r(t);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

bool finitPar(std::string_view t, std::string_view fin) {
  // Compares the suffix ASCII case-insensitively, so "Setup.EXE" already ends with ".exe" and
  // receives no second extension.
  return t.size() >= fin.size() && minusculesAscii(t.substr(t.size() - fin.size())) == minusculesAscii(fin);
}

/** JSON text with any invalid UTF-8 replaced by U+FFFD. */
std::string versTexte(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// Errors are ignored, so removing a path that does not exist is harmless; callers use it both to
// clear the target and to discard a bad download.
void supprimer(const fs::path& chemin) {
  std::error_code ec;
  fs::remove(chemin, ec);
}

/** <LOCALAPPDATA>/TALMEK/updates; on POSIX the data folder stands for LOCALAPPDATA
 *  ($XDG_DATA_HOME, else $HOME/.local/share); the temporary folder when none is known. */
fs::path dossierMisesAJour(const OptionsMaj& options) {
  // An environment value counts only when it is set, non-empty and absolute; a relative value is
  // ignored as if unset.
  const auto absolu = [&](std::string_view nom) -> std::optional<fs::path> {
    auto v = options.environnement(nom);
    if (!v || v->empty() || !cheminUtf8(*v).is_absolute()) return std::nullopt;
    return cheminUtf8(*v);
  };
  std::optional<fs::path> base;
  if (options.systeme == Systeme::Windows) {
    base = absolu("LOCALAPPDATA");
  } else {
    base = absolu("XDG_DATA_HOME");
    if (!base) {
      // POSIX order is XDG_DATA_HOME, else HOME plus .local/share; for example HOME=/home/u gives
      // /home/u/.local/share/<kNomDossierDonnees>/updates.
      if (auto maison = absolu("HOME")) base = *maison / ".local" / "share";
    }
  }
  if (!base) {
    if (!options.temporaire.empty()) {
      base = cheminUtf8(options.temporaire);
    } else {
      std::error_code ec;
      base = fs::temp_directory_path(ec);
      if (ec) base = fs::path("/tmp");
    }
  }
  return *base / std::string(kNomDossierDonnees) / "updates";
}

struct ErreurLecture : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/** The first bytes of a file (fewer when it is shorter); throws ErreurLecture on failure. */
std::string debutFichier(const fs::path& chemin, std::size_t n) {
  std::ifstream f(chemin, std::ios::binary);
  if (!f) throw ErreurLecture(std::strerror(errno != 0 ? errno : EIO));
  std::string octets(n, '\0');
  f.read(octets.data(), static_cast<std::streamsize>(n));
  // Only bad() is an error here. A file shorter than n sets eof and fail, and gcount then trims
  // the result to the bytes actually read.
  if (f.bad()) throw ErreurLecture(std::strerror(errno != 0 ? errno : EIO));
  octets.resize(static_cast<std::size_t>(f.gcount()));
  return octets;
}

/** SHA-256 of a file read in blocks, as 64 lower-case hexadecimal digits. */
std::string sha256Fichier(const fs::path& chemin) {
  std::ifstream f(chemin, std::ios::binary);
  if (!f) throw ErreurLecture(std::strerror(errno != 0 ? errno : EIO));
  plateforme::Sha256 h;
  std::string bloc(1u << 16, '\0');
  // The last read usually fails at end of file after a partial block, whose gcount bytes are still
  // hashed before the loop stops; an empty file hashes zero bytes.
  while (f) {
    f.read(bloc.data(), static_cast<std::streamsize>(bloc.size()));
    if (f.bad()) throw ErreurLecture(std::strerror(errno != 0 ? errno : EIO));
    h.ajouter(std::string_view(bloc.data(), static_cast<std::size_t>(f.gcount())));
  }
  const plateforme::Condensat256 c = h.terminer();
  return plateforme::enHexadecimal(c);
}

}  // namespace

ExecuteurProgramme executeurSysteme() {
  return [](const std::vector<std::string>& argv, std::chrono::milliseconds delai) {
    OptionsExecution o;
    o.delai = delai;
    return executerProgramme(argv, o);
  };
}

SorteInstalleur installeurWindows() {
  return {".exe", "MZ", "talmek-update-setup.exe", "Windows",
          "Installeur Windows vérifié (SHA-256 conforme) et lancé. Toutes vos données sont conservées."};
}

SorteInstalleur installeurDebian() {
  return {".deb", std::string("!<arch>\n"), "talmek-update.deb", "Linux",
          "Paquet de mise à jour vérifié (SHA-256 conforme) et remis à l'installateur de paquets du système. "
          "Toutes vos données sont conservées."};
}

SorteInstalleur installeurSysteme() {
#if defined(_WIN32)
  return installeurWindows();
#else
  return installeurDebian();
#endif
}

// On Windows the verified installer is itself started as a program; elsewhere the package is
// handed to the system opener.
OptionsMaj::OptionsMaj() : siteHote(kSiteEditeur) {
#if defined(_WIN32)
  programmeCurl = "curl.exe";
  lancerInstalleur = [](const std::string& chemin) { lancerProgramme({chemin}); };
#else
  programmeCurl = "curl";
  lancerInstalleur = ouvreurSysteme();
#endif
}

bool adresseManifesteAutorisee(std::string_view url, std::string_view siteHote) {
  for (const std::string_view debut : {std::string_view("https://www."), std::string_view("https://")}) {
    for (const std::string_view chemin : {kCheminManifeste, kCheminManifesteIndex}) {
      std::string prefixe(debut);
      prefixe.append(siteHote).append(chemin);
      if (url.starts_with(prefixe)) return true;
    }
  }
  return false;
}

bool adresseTelechargementAutorisee(std::string_view url, std::string_view siteHote) {
  for (const std::string_view debut : {std::string_view("https://www."), std::string_view("https://")}) {
    std::string prefixe(debut);
    prefixe.append(siteHote).push_back('/');
    if (url.starts_with(prefixe)) return true;
  }
  return false;
}

std::vector<std::string> argumentsManifeste(const OptionsMaj& options, const std::string& url) {
  // Without --fail, curl exits 0 on HTTP errors too, so their body is kept. -w appends a line feed
  // and the status code, which lireSortieManifeste splits off.
  return {options.programmeCurl, "--silent", "--show-error", "--location", "--max-time", std::to_string(options.delaiManifesteS),
          "--user-agent", std::string(kAgentMaj), "-H", "Accept: application/json", "-w", "\n%{http_code}", url};
}

std::vector<std::string> argumentsTelechargement(const OptionsMaj& options, const std::string& chemin, const std::string& url) {
  // Here --fail turns an HTTP error into a non-zero exit code, and -o writes the body straight to
  // the target path instead of standard output.
  return {options.programmeCurl, "--fail", "--silent", "--show-error", "--location", "--max-time",
          std::to_string(options.delaiTelechargementS), "--user-agent", std::string(kAgentMaj), "-o", chemin, url};
}

std::pair<int, std::string> lireSortieManifeste(std::string_view sortie) {
  const std::size_t ligne = sortie.rfind('\n');
  // Output with no line feed has no status trailer, so it gives status 0 and the whole trimmed
  // text as body.
  if (ligne == std::string_view::npos) return {0, std::string(sansEspaces(sortie))};
  const std::string_view code = sansEspaces(sortie.substr(ligne + 1));
  unsigned int status = 0;
  const auto [fin, erreur] = std::from_chars(code.data(), code.data() + code.size(), status);
  // The trailer must be all digits and at most 65535. For example, "{\"v\":1}\n200" gives {200,
  // "{\"v\":1}"}, while "\nabc" or "\n70000" give status 0 with the body kept.
  const bool valide = erreur == std::errc() && fin == code.data() + code.size() && !code.empty() && status <= 65535;
  return {valide ? static_cast<int>(status) : 0, std::string(sansEspaces(sortie.substr(0, ligne)))};
}

bool egalTempsConstant(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  // Differences are gathered with OR of XOR over every position, so the loop's length does not
  // depend on where the first mismatch lies; only unequal lengths return early.
  for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

std::string verifierManifesteMajHttp(const OptionsMaj& options, const std::string& url) {
  if (!adresseManifesteAutorisee(url, options.siteHote)) throw ErreurCommande(std::string(kMessageDestinationManifeste));
  ResultatExecution r;
  try {
    // curl gets its own --max-time, and the runner waits 10 seconds longer before stopping it.
    r = options.executer(argumentsManifeste(options, url), std::chrono::seconds(options.delaiManifesteS) + kMargeArret);
  } catch (const std::exception& e) {
    // A runner that could not start curl still yields status 0 with the cause as error, rather
    // than a refusal.
    return versTexte(json{{"status", 0}, {"body", ""}, {"error", options.programmeCurl + ": " + e.what()}});
  }
  if (r.code != 0 || r.delaiDepasse) {
    std::string erreur(sansEspaces(r.erreurs));
    if (erreur.empty()) erreur = r.delaiDepasse ? "délai dépassé" : "code de sortie " + std::to_string(r.code);
    return versTexte(json{{"status", 0}, {"body", ""}, {"error", erreur}});
  }
  const auto [status, corps] = lireSortieManifeste(r.sortie);
  return versTexte(json{{"status", status}, {"body", corps}, {"error", ""}});
}

std::string telechargerEtLancerMaj(const OptionsMaj& options, const std::string& url, std::string_view nomFichier,
                                   std::string_view sha256Attendu) {
  if (!adresseTelechargementAutorisee(url, options.siteHote)) throw ErreurCommande(std::string(kMessageDestinationTelechargement));
  // The expected digest is trimmed and lower-cased to match the lower-case hexadecimal digest
  // computed below; only its length is checked here.
  const std::string attendu = minusculesAscii(sansEspaces(sha256Attendu));
  if (attendu.size() != 64) throw ErreurCommande(std::string(kMessageEmpreinteAttendue));

  const SorteInstalleur& sorte = options.installeur;
  const fs::path dossier = dossierMisesAJour(options);
  std::error_code ec;
  fs::create_directories(dossier, ec);
  if (!ec && !fs::is_directory(dossier, ec)) ec = std::make_error_code(std::errc::not_a_directory);
  if (ec) throw ErreurCommande("Dossier updates inaccessible : " + ec.message());

  // The cleaned name falls back to the installer kind's name and gets that kind's extension if it
  // lacks it; for example, a cleaned "maj" becomes "maj.exe" with the Windows kind.
  std::string nom = nettoyerNom(nomFichier, sorte.repli);
  if (!finitPar(nom, sorte.extension)) nom += sorte.extension;
  const fs::path chemin = dossier / nom;
  // Any earlier file at this path is removed first, so a leftover cannot be checked in place of a
  // download that wrote nothing.
  supprimer(chemin);

  ResultatExecution r;
  try {
    r = options.executer(argumentsTelechargement(options, texteChemin(chemin), url),
                         std::chrono::seconds(options.delaiTelechargementS) + kMargeArret);
  } catch (const std::exception& e) {
    supprimer(chemin);
    throw ErreurCommande(std::string("Téléchargement impossible : ") + e.what());
  }
  if (r.code != 0 || r.delaiDepasse) {
    supprimer(chemin);
    throw ErreurCommande(std::string(kMessageInterrompu));
  }

  std::string empreinte;
  try {
    const std::uintmax_t taille = fs::file_size(chemin);
    // A file under 1024 bytes, or one whose first bytes differ from the kind's signature, is
    // deleted and refused.
    if (taille < kTailleMinimale || debutFichier(chemin, sorte.signature.size()) != sorte.signature) {
      supprimer(chemin);
      throw ErreurCommande(std::string(kMessageInvalide));
    }
    empreinte = sha256Fichier(chemin);
  } catch (const ErreurCommande&) {
    throw;
  } catch (const std::exception& e) {
    supprimer(chemin);
    const auto* systeme = dynamic_cast<const fs::filesystem_error*>(&e);
    throw ErreurCommande(std::string("Lecture du fichier impossible : ") + (systeme ? systeme->code().message() : e.what()));
  }
  if (!egalTempsConstant(empreinte, attendu)) {
    supprimer(chemin);
    throw ErreurCommande(std::string(kMessageEmpreinteRefusee));
  }

  // A launch failure is reported but leaves the verified file in place; a missing launcher is
  // raised as ErreurLancement so it takes the same path.
  try {
    if (!options.lancerInstalleur) throw ErreurLancement("aucun programme d'installation");
    options.lancerInstalleur(texteChemin(chemin));
  } catch (const std::exception& e) {
    throw ErreurCommande(std::string("Ouverture de l'installeur impossible : ") + e.what());
  }
  return versTexte(json{{"ok", true}, {"path", texteChemin(chemin)}, {"sha256", empreinte}, {"message", sorte.messageSucces}});
}

namespace {

/** Runs a command's work; anything but its own refusals becomes "Tâche interrompue : " + cause. */
template <typename Travail>
ResultatCommande tache(Travail&& travail) {
  try {
    return travail();
  } catch (const ErreurCommande&) {
    throw;
  } catch (const std::exception& e) {
    throw ErreurCommande(std::string("Tâche interrompue : ") + e.what());
  }
}

}  // namespace

void enregistrerCommandesMaj(RegistreCommandes& registre, OptionsMaj options) {
  // Both handlers hold this pointer, so the options moved in here outlive the call. get_ref passes
  // the name and digest without copies, while the URL is copied.
  auto partagees = std::make_shared<const OptionsMaj>(std::move(options));
  // The shell runs each command on a worker thread, so curl's wait blocks no window work.
  registre.enregistrer("verifier_manifeste_maj_http", {{"url", TypeArgument::Texte}},
                       [partagees](const json& a) -> ResultatCommande {
                         return tache([&] { return verifierManifesteMajHttp(*partagees, a.at("url").get<std::string>()); });
                       });
  registre.enregistrer("telecharger_et_lancer_maj_exe",
                       {{"url", TypeArgument::Texte}, {"nomFichier", TypeArgument::Texte}, {"sha256Attendu", TypeArgument::Texte}},
                       [partagees](const json& a) -> ResultatCommande {
                         return tache([&] {
                           return telechargerEtLancerMaj(*partagees, a.at("url").get<std::string>(),
                                                         a.at("nomFichier").get_ref<const std::string&>(),
                                                         a.at("sha256Attendu").get_ref<const std::string&>());
                         });
                       });
}

}  // namespace talmek
