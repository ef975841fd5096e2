#pragma once
// The host's update commands, both run with the system's curl (no command interpreter, fixed
// argument lists):
//   verifier_manifeste_maj_http (url) -> {"status", "body", "error"}
//   telecharger_et_lancer_maj_exe (url, nomFichier, sha256Attendu) -> {"ok", "path", "sha256", "message"}
// The addresses are checked before any network access; a download that fails, is refused or
// does not match its digest is deleted before the answer.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "commandes.h"
#include "plateforme/dossiers.h"
#include "plateforme/lanceur.h"

namespace talmek {

/** Runs a program with exactly these arguments and waits for it, up to a delay (by default
 *  executerProgramme: posix_spawnp on POSIX, CreateProcessW without a console on Windows). */
using ExecuteurProgramme = std::function<ResultatExecution(const std::vector<std::string>& argv, std::chrono::milliseconds delai)>;

ExecuteurProgramme executeurSysteme();

inline constexpr std::string_view kAgentMaj = "TALMEK-App/2.1";
inline constexpr std::string_view kCheminManifeste = "/wp-json/talmek/v2/update/manifest";
inline constexpr std::string_view kCheminManifesteIndex = "/index.php?rest_route=/talmek/v2/update/manifest";

/** The installer this system takes: a Windows program ("MZ") started as it is, or a Debian
 *  package ("!<arch>\n") handed to the system's package installer through the opener. */
struct SorteInstalleur {
  std::string extension;  // ".exe" or ".deb"
  std::string signature;  // the file's first bytes
  std::string repli;      // file name when the given one cleans to nothing
  std::string libelle;    // "Windows" or "Linux", in messages
  std::string messageSucces;
};

SorteInstalleur installeurWindows();
SorteInstalleur installeurDebian();
/** The kind of this build's system. */
SorteInstalleur installeurSysteme();

struct OptionsMaj {
  /** The maker's site host (tests name their loopback server). */
  std::string siteHote;
  /** curl as found on the search path: "curl.exe" on Windows, "curl" elsewhere. */
  std::string programmeCurl;
  /** The time limits curl is given, in seconds. */
  int delaiManifesteS = 12;
  int delaiTelechargementS = 180;
  ExecuteurProgramme executer = executeurSysteme();
  SorteInstalleur installeur = installeurSysteme();
  /** Starts a verified installer without waiting: the program itself on Windows, the opener
   *  (the system's package installer) for a Debian package. Throws ErreurLancement. */
  Ouvreur lancerInstalleur;
  Systeme systeme = systemeCourant();
  LectureEnvironnement environnement = environnementProcessus();
  std::string temporaire;  // empty: the system's temporary folder

  OptionsMaj();
};

/** Whether the address begins with one of the four manifest prefixes of the site host. */
bool adresseManifesteAutorisee(std::string_view url, std::string_view siteHote);

/** Whether the download address begins with "https://www.<site>/" or "https://<site>/". */
bool adresseTelechargementAutorisee(std::string_view url, std::string_view siteHote);

/** The manifest request's curl arguments (argv[0] included). */
std::vector<std::string> argumentsManifeste(const OptionsMaj& options, const std::string& url);

/** The download's curl arguments (argv[0] included). */
std::vector<std::string> argumentsTelechargement(const OptionsMaj& options, const std::string& chemin, const std::string& url);

/** Reads curl's standard output "body\nstatus" into {status, body}: split at the last line feed. */
std::pair<int, std::string> lireSortieManifeste(std::string_view sortie);

/** The command: JSON text {"status", "body", "error"}; throws ErreurCommande when refused. */
std::string verifierManifesteMajHttp(const OptionsMaj& options, const std::string& url);

/** The command: JSON text {"ok", "path", "sha256", "message"}; throws ErreurCommande. */
std::string telechargerEtLancerMaj(const OptionsMaj& options, const std::string& url, std::string_view nomFichier,
                                   std::string_view sha256Attendu);

/** Equality that examines every character whatever the first difference; lengths must match. */
bool egalTempsConstant(std::string_view a, std::string_view b);

void enregistrerCommandesMaj(RegistreCommandes& registre, OptionsMaj options = {});

}  // namespace talmek
