#pragma once
// The browser of the browser shell: which one, and how it is started (a Chromium-family
// browser in app mode: Microsoft Edge on Windows, Chromium or Chrome on Linux).
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "plateforme/dossiers.h"

namespace talmek {

/** No usable browser; what() is the French message for the user. */
struct ErreurNavigateur : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline constexpr const char* VARIABLE_NAVIGATEUR = "TALMEK_NAVIGATEUR";

/** The stable name the page is served under: its origin (and so its web storage) does not
 *  depend on the loopback port, which changes at every start. "*.localhost" is a secure context. */
inline constexpr std::string_view HOTE_NAVIGATEUR = "talmek.localhost";

struct ParametresNavigateur {
  std::string executable;
  std::string adresse;  // the one-time address, under http://talmek.localhost/
  std::uint16_t port = 0;  // where the name really leads (127.0.0.1)
  std::string profil;   // the browser's own profile folder
  int largeur = 1200;
  int hauteur = 800;
  Systeme systeme = systemeCourant();
};

/**
 * The browser's argument vector: app mode on the address, its own profile, the window size,
 * the name mapped to 127.0.0.1:port (no proxy), and nothing else on screen or on the network
 * (no first-run page, default-browser check, sync, background mode or background requests).
 */
std::vector<std::string> argumentsNavigateur(const ParametresNavigateur& p);

/** Value of a registry key's default value: (root "HKCU", "HKLM" or "HKLM32", key path). */
using LectureRegistre = std::function<std::optional<std::string>(std::string_view racine, std::string_view cle)>;
using ExistenceFichier = std::function<bool(const std::string& chemin)>;

/**
 * Microsoft Edge on Windows: its registered application path ("App Paths\\msedge.exe" under
 * HKCU, then HKLM in both registry views), then the usual install folders (Program Files (x86),
 * Program Files, the user's local application data); the first that exists.
 */
std::optional<std::string> trouverEdge(const LectureRegistre& registre, const LectureEnvironnement& env,
                                       const ExistenceFichier& existe);

/** The system's registry (Windows; nothing elsewhere) and file test. */
LectureRegistre registreSysteme();
ExistenceFichier existenceSysteme();

/**
 * The browser the shell uses: the option, then TALMEK_NAVIGATEUR, then on Windows Edge.
 * Nothing on Linux without them (the WebKitGTK window is the default there). Throws
 * ErreurNavigateur (French message) on Windows when no browser is found.
 */
std::optional<std::string> choisirNavigateur(const std::optional<std::string>& option, const LectureEnvironnement& env,
                                             Systeme systeme, const LectureRegistre& registre, const ExistenceFichier& existe);

inline constexpr std::string_view MESSAGE_SANS_NAVIGATEUR =
    "Aucun navigateur utilisable n'a été trouvé : installez Microsoft Edge, ou indiquez un navigateur "
    "avec l'option --navigateur CHEMIN (ou la variable TALMEK_NAVIGATEUR).";

}  // namespace talmek
