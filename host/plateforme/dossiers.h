#pragma once
// Where the application keeps its files on each system. The rules read the environment through
// a lookup function so that every system's rule can be checked from any system.
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace talmek {

enum class Systeme { Posix, Windows };

/** Value of an environment variable, nothing when unset. */
using LectureEnvironnement = std::function<std::optional<std::string>(std::string_view)>;

struct ErreurDossiers : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/** Name of the application's own folder inside the user's data and cache folders. */
inline constexpr std::string_view kNomDossierDonnees = "TALMEK";

struct DossiersApplication {
  std::string donnees;  // persistent web storage (IndexedDB, localStorage)
  std::string cache;    // disposable caches
};

/**
 * The application's persistent folders, never a temporary folder:
 * - POSIX: $XDG_DATA_HOME/TALMEK (default $HOME/.local/share/TALMEK) and
 *   $XDG_CACHE_HOME/TALMEK (default $HOME/.cache/TALMEK);
 * - Windows: %LOCALAPPDATA%\TALMEK (default %USERPROFILE%\AppData\Local\TALMEK) and its Cache folder.
 * Relative values are ignored. Throws ErreurDossiers when no user folder is known.
 */
DossiersApplication dossiersApplication(Systeme systeme, const LectureEnvironnement& env);

/**
 * Base folder of saved documents:
 * - Windows: %USERPROFILE%\Documents, else %LOCALAPPDATA%, else the temporary folder;
 * - POSIX (HOME standing for USERPROFILE, XDG_DATA_HOME for LOCALAPPDATA): $HOME/Documents,
 *   else $XDG_DATA_HOME, else the temporary folder.
 */
std::string dossierDocuments(Systeme systeme, const LectureEnvironnement& env, std::string_view temporaire);

/** The system this program runs on, and its process environment. */
Systeme systemeCourant();
LectureEnvironnement environnementProcessus();

/** The system's temporary folder as UTF-8 text, without a trailing separator (GetTempPathW on
 *  Windows: TMP, TEMP, USERPROFILE, then the Windows folder). */
std::string dossierTemporaireSysteme();

}  // namespace talmek
