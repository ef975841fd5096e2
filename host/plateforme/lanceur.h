#pragma once
// Starting programs and handing documents or links to the system's default program, never
// through a command interpreter: every argument travels as one argument and no character in it
// has any meaning.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace talmek {

/** A program could not be started; what() is the system's description of the cause. */
struct ErreurLancement : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/** Opens a document (absolute path) or a link with the default program, without waiting.
 *  Throws ErreurLancement when nothing could be started. */
using Ouvreur = std::function<void(const std::string& cible)>;

/**
 * The system's opener:
 * - POSIX: "xdg-open" looked up on PATH and started with the argument vector
 *   {"xdg-open", cible} (posix_spawnp, no shell), not waited on, reaped in the background;
 * - Windows: ShellExecuteExW(verb "open", cible) with no error dialog, the system's own "open
 *   this document" call, with no console and no "cmd". A local file that Windows would run
 *   rather than open (a program, a script, a shortcut: see estTypeExecutableWindows) is refused.
 */
Ouvreur ouvreurSysteme();

/** Starts argv[0] with exactly these arguments, no shell, no console window, without waiting.
 *  POSIX: looked up on PATH (posix_spawnp), reaped by a background thread. Windows: see
 *  trouverProgrammeWindows. Throws ErreurLancement. */
void lancerProgramme(const std::vector<std::string>& argv);

/**
 * A program started and followed until it ends (the browser of the browser shell). Its standard
 * handles are the null device; no console window. On Windows it runs in a job object: it and
 * every process it starts count as the program (a browser that relaunches itself is still
 * followed), and they are ended with the host. On Linux it receives SIGTERM when the thread that
 * started it ends (PR_SET_PDEATHSIG), so it never outlives a host that crashed or was killed:
 * start it from a thread that lives as long as the host. Destroying the object neither waits nor
 * kills.
 */
class Processus {
 public:
  Processus();
  Processus(Processus&& autre) noexcept;
  Processus& operator=(Processus&& autre) noexcept;
  ~Processus();

  /** Waits until the program (and, on Windows, every process of its job) has ended; its exit status. */
  int attendre();
  /** True once it has ended; does not wait. */
  bool termine();
  /** Ends it at once. */
  void tuer();
  /** The running processes of the program (process identifiers). */
  std::vector<unsigned long> identifiants();

  struct Etat;

 private:
  explicit Processus(std::unique_ptr<Etat> etat);
  std::unique_ptr<Etat> etat_;
  friend Processus demarrerProgramme(const std::vector<std::string>& argv);
};

/** Starts argv[0] (looked up as lancerProgramme does). Throws ErreurLancement. */
Processus demarrerProgramme(const std::vector<std::string>& argv);

struct OptionsExecution {
  /** Beyond this delay the program is killed and the result says so (`delaiDepasse`). */
  std::optional<std::chrono::milliseconds> delai;
  /** Bytes kept of each output; the rest is read and dropped so the program never blocks. */
  std::size_t limiteSortie = 16u << 20;
};

struct ResultatExecution {
  int code = -1;  // exit status (POSIX: 128 + signal number when killed by a signal)
  std::string sortie;   // standard output
  std::string erreurs;  // standard error
  bool delaiDepasse = false;
};

/**
 * Runs argv[0] (looked up as lancerProgramme does) with exactly these arguments, no shell, no
 * console window, standard input empty, and waits for it, capturing its standard output and
 * standard error (read concurrently, so a program that fills one pipe never blocks). Throws
 * ErreurLancement when the program cannot be started. The handles and descriptors of the host
 * (sockets of the team server, files) are not passed on to it.
 */
ResultatExecution executerProgramme(const std::vector<std::string>& argv, const OptionsExecution& options = {});

/**
 * The Windows command line for an argument vector, quoted so that the C runtime's parser and
 * CommandLineToArgvW give back exactly the same vector: an argument that is empty or holds a
 * space, tab, line feed, vertical tab or '"' is put in double quotes; inside, a '"' becomes \"
 * and the backslashes just before a '"' or before the closing quote are doubled; backslashes
 * elsewhere stay as they are. The program name (argv[0]) follows the simpler rule the parsers
 * apply to it: quoted when it holds a space or tab, and refused (ErreurLancement) when it holds
 * a '"'. Text is UTF-8 here; the Windows side converts it to UTF-16.
 */
std::string ligneCommandeWindows(const std::vector<std::string>& argv);

/** True for a file name that Windows runs instead of opening (.exe, .bat, .cmd, .com, .scr,
 *  .msi, .lnk, script files, ...), compared without case on the last extension. */
bool estTypeExecutableWindows(std::string_view nomFichier);

#if !defined(_WIN32)
/** The argument vector the POSIX opener starts for a target. */
std::vector<std::string> argumentsOuverture(std::string_view cible);
#else
/**
 * Where a program name is looked up on Windows: a name with a folder in it is used as given;
 * otherwise the system folder (System32, where curl.exe is) and then the absolute folders of
 * PATH, never the current folder nor the host's own folder. ".exe" is added to a name without an
 * extension. Throws ErreurLancement (file not found) when no such file exists.
 */
std::wstring trouverProgrammeWindows(std::string_view nom);
#endif

}  // namespace talmek
