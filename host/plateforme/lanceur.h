#pragma once
// Handing a document or a link to the system's default program, never through a command
// interpreter: the target travels as one argument and no character in it has any meaning.
#include <functional>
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
 * - Windows (port): ShellExecuteW(nullptr, L"open", cible, nullptr, nullptr, SW_SHOWNORMAL),
 *   the system's own "open this document" call, with no console and no "cmd".
 */
Ouvreur ouvreurSysteme();

#if !defined(_WIN32)
/** The argument vector the POSIX opener starts for a target. */
std::vector<std::string> argumentsOuverture(std::string_view cible);

/** Starts argv[0] (looked up on PATH) with exactly these arguments, no shell, without waiting;
 *  the child is reaped by a background thread. Throws ErreurLancement. */
void lancerProgramme(const std::vector<std::string>& argv);
#endif

}  // namespace talmek
