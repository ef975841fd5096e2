#pragma once
// Running a program to its end with its outputs captured, never through a command interpreter:
// every argument travels as one argument. Used by the update commands to run curl.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "plateforme/lanceur.h"

namespace talmek {

struct SortieProgramme {
  int code = -1;          // exit status (POSIX: 128 + signal number when killed by a signal)
  std::string sortie;     // standard output
  std::string erreurs;    // standard error
  bool delaiDepasse = false;
};

/** Runs a program with exactly these arguments and waits for it, up to a delay. */
using ExecuteurProgramme = std::function<SortieProgramme(const std::vector<std::string>& argv, std::chrono::milliseconds delai)>;

/**
 * The system's way:
 * - POSIX: argv[0] looked up on PATH and started with posix_spawnp, standard input from
 *   /dev/null, standard output and error read concurrently through pipes, descriptors 3 and up
 *   not inherited (the team server's sockets stay in the host); killed (SIGKILL) when the delay
 *   runs out, which the result says;
 * - Windows (port): CreateProcessW with the quoted command line of the argument vector, no
 *   console window (CREATE_NO_WINDOW), pipes for the outputs, no handle inheritance but them.
 * Throws ErreurLancement when the program cannot be started.
 */
SortieProgramme executerProgramme(const std::vector<std::string>& argv, std::chrono::milliseconds delai);

ExecuteurProgramme executeurSysteme();

}  // namespace talmek
