#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "lanceur.h"

extern char** environ;

namespace talmek {

namespace {

/** Owns a descriptor. */
struct Descripteur {
  int fd = -1;
  Descripteur() = default;
  explicit Descripteur(int f) : fd(f) {}
  Descripteur(const Descripteur&) = delete;
  Descripteur& operator=(const Descripteur&) = delete;
  ~Descripteur() { fermer(); }
  void fermer() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

/** File actions shared by both ways of starting: descriptors 3 and up are not inherited. */
struct Actions {
  posix_spawn_file_actions_t fa;
  Actions() { posix_spawn_file_actions_init(&fa); }
  ~Actions() { posix_spawn_file_actions_destroy(&fa); }
  void fermerLesAutres() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    posix_spawn_file_actions_addclosefrom_np(&fa, 3);
#endif
  }
};

pid_t demarrer(const std::vector<std::string>& argv, Actions& actions) {
  if (argv.empty() || argv.front().empty()) throw ErreurLancement("aucun programme");
  std::vector<char*> vecteur;
  vecteur.reserve(argv.size() + 1);
  for (const std::string& a : argv) vecteur.push_back(const_cast<char*>(a.c_str()));
  vecteur.push_back(nullptr);
  actions.fermerLesAutres();
  pid_t pid = 0;
  const int erreur = ::posix_spawnp(&pid, vecteur[0], &actions.fa, nullptr, vecteur.data(), environ);
  if (erreur != 0) throw ErreurLancement(std::strerror(erreur));
  return pid;
}

int attendreFin(pid_t pid) {
  int statut = 0;
  while (::waitpid(pid, &statut, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(statut)) return WEXITSTATUS(statut);
  if (WIFSIGNALED(statut)) return 128 + WTERMSIG(statut);
  return -1;
}

}  // namespace

std::vector<std::string> argumentsOuverture(std::string_view cible) { return {"xdg-open", std::string(cible)}; }

void lancerProgramme(const std::vector<std::string>& argv) {
  Actions actions;
  const pid_t pid = demarrer(argv, actions);
  // Not waited on by the caller; a thread collects the exit status so that no zombie stays.
  std::thread([pid] { attendreFin(pid); }).detach();
}

ResultatExecution executerProgramme(const std::vector<std::string>& argv, const OptionsExecution& options) {
  int tubeSortie[2], tubeErreurs[2];
  if (::pipe2(tubeSortie, O_CLOEXEC) != 0) throw ErreurLancement(std::strerror(errno));
  Descripteur lectureSortie(tubeSortie[0]), ecritureSortie(tubeSortie[1]);
  if (::pipe2(tubeErreurs, O_CLOEXEC) != 0) throw ErreurLancement(std::strerror(errno));
  Descripteur lectureErreurs(tubeErreurs[0]), ecritureErreurs(tubeErreurs[1]);

  Actions actions;
  posix_spawn_file_actions_addopen(&actions.fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions.fa, ecritureSortie.fd, 1);
  posix_spawn_file_actions_adddup2(&actions.fa, ecritureErreurs.fd, 2);
  const pid_t pid = demarrer(argv, actions);
  ecritureSortie.fermer();
  ecritureErreurs.fermer();

  ResultatExecution r;
  using Horloge = std::chrono::steady_clock;
  const auto limite = options.delai ? std::optional(Horloge::now() + *options.delai) : std::nullopt;
  pollfd attentes[2] = {{lectureSortie.fd, POLLIN, 0}, {lectureErreurs.fd, POLLIN, 0}};
  std::string* sorties[2] = {&r.sortie, &r.erreurs};
  int ouverts = 2;
  char tampon[8192];
  while (ouverts > 0) {
    int delaiMs = -1;
    if (limite) {
      const auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(*limite - Horloge::now()).count();
      if (reste <= 0) {
        r.delaiDepasse = true;
        ::kill(pid, SIGKILL);
        break;
      }
      delaiMs = static_cast<int>(std::min<long long>(reste, 1000));
    }
    const int n = ::poll(attentes, 2, delaiMs);
    if (n < 0 && errno != EINTR) break;
    for (int i = 0; i < 2 && n > 0; ++i) {
      if (attentes[i].fd < 0 || attentes[i].revents == 0) continue;
      const ssize_t lu = ::read(attentes[i].fd, tampon, sizeof tampon);
      if (lu < 0 && errno == EINTR) continue;
      if (lu <= 0) {
        attentes[i].fd = -1;  // end of this output
        --ouverts;
        continue;
      }
      std::string& s = *sorties[i];
      const std::size_t garde = std::min<std::size_t>(static_cast<std::size_t>(lu), options.limiteSortie - std::min(options.limiteSortie, s.size()));
      s.append(tampon, garde);
    }
  }
  // Both outputs closed: the program is ending (or keeps running without them, up to the delay).
  while (limite && !r.delaiDepasse) {
    int statut = 0;
    const pid_t fini = ::waitpid(pid, &statut, WNOHANG);
    if (fini != 0) {
      if (fini == pid) r.code = WIFEXITED(statut) ? WEXITSTATUS(statut) : WIFSIGNALED(statut) ? 128 + WTERMSIG(statut) : -1;
      if (fini == pid || errno != EINTR) return r;
      continue;
    }
    if (Horloge::now() >= *limite) {
      r.delaiDepasse = true;
      ::kill(pid, SIGKILL);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  r.code = attendreFin(pid);
  return r;
}

struct Processus::Etat {
  pid_t pid = -1;
  bool fini = false;
  int statut = -1;
};

Processus::Processus() = default;
Processus::Processus(std::unique_ptr<Etat> etat) : etat_(std::move(etat)) {}
Processus::Processus(Processus&&) noexcept = default;
Processus& Processus::operator=(Processus&&) noexcept = default;

Processus::~Processus() {
  if (etat_ && !etat_->fini) {
    // Still running: collected in the background once it ends, so that no zombie stays.
    std::thread([pid = etat_->pid] { attendreFin(pid); }).detach();
  }
}

int Processus::attendre() {
  if (!etat_) return -1;
  if (!etat_->fini) {
    etat_->statut = attendreFin(etat_->pid);
    etat_->fini = true;
  }
  return etat_->statut;
}

bool Processus::termine() {
  if (!etat_) return true;
  if (etat_->fini) return true;
  int statut = 0;
  const pid_t r = ::waitpid(etat_->pid, &statut, WNOHANG);
  if (r == etat_->pid) {
    etat_->fini = true;
    etat_->statut = WIFEXITED(statut) ? WEXITSTATUS(statut) : WIFSIGNALED(statut) ? 128 + WTERMSIG(statut) : -1;
  } else if (r < 0 && errno == ECHILD) {
    etat_->fini = true;
  }
  return etat_->fini;
}

void Processus::tuer() {
  if (etat_ && !etat_->fini) ::kill(etat_->pid, SIGKILL);
}

std::vector<unsigned long> Processus::identifiants() {
  if (termine()) return {};
  return {static_cast<unsigned long>(etat_->pid)};
}

Processus demarrerProgramme(const std::vector<std::string>& argv) {
  Actions actions;
  posix_spawn_file_actions_addopen(&actions.fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions.fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions.fa, 2, "/dev/null", O_WRONLY, 0);
  auto etat = std::make_unique<Processus::Etat>();
  etat->pid = demarrer(argv, actions);
  return Processus(std::move(etat));
}

Ouvreur ouvreurSysteme() {
  return [](const std::string& cible) { lancerProgramme(argumentsOuverture(cible)); };
}

}  // namespace talmek
