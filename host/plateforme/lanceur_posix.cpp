#include "lanceur.h"

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace talmek {

std::vector<std::string> argumentsOuverture(std::string_view cible) { return {"xdg-open", std::string(cible)}; }

void lancerProgramme(const std::vector<std::string>& argv) {
  if (argv.empty()) throw ErreurLancement("aucun programme");
  std::vector<char*> vecteur;
  vecteur.reserve(argv.size() + 1);
  for (const std::string& a : argv) vecteur.push_back(const_cast<char*>(a.c_str()));
  vecteur.push_back(nullptr);

  pid_t pid = 0;
  const int erreur = ::posix_spawnp(&pid, vecteur[0], nullptr, nullptr, vecteur.data(), environ);
  if (erreur != 0) throw ErreurLancement(std::strerror(erreur));
  // Not waited on by the caller; a thread collects the exit status so that no zombie stays.
  std::thread([pid] {
    int statut = 0;
    while (::waitpid(pid, &statut, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

Ouvreur ouvreurSysteme() {
  return [](const std::string& cible) { lancerProgramme(argumentsOuverture(cible)); };
}

}  // namespace talmek
