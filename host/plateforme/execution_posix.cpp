/*
 * Runs a program to its end on POSIX with both outputs captured. Two close-on-exec pipes are made,
 * and posix_spawnp starts argv[0] with standard input on /dev/null and the pipes on descriptors 1
 * and 2. A poll loop then drains both pipes until each reaches end of file or the delay runs out.
 * The exit status is collected with waitpid afterwards.
 */
#include "execution.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
  // fermer resets fd to -1, so the destructor never closes the same descriptor twice.
  void fermer() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

struct Actions {
  posix_spawn_file_actions_t fa;
  Actions() { posix_spawn_file_actions_init(&fa); }
  ~Actions() { posix_spawn_file_actions_destroy(&fa); }
};

// Retries waitpid when a signal interrupts it; a killed program reports 128 plus the signal
// number, so SIGKILL gives 137, and any other failure gives -1.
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

SortieProgramme executerProgramme(const std::vector<std::string>& argv, std::chrono::milliseconds delai) {
  if (argv.empty() || argv.front().empty()) throw ErreurLancement("aucun programme");
  int tubeSortie[2];
  int tubeErreurs[2];
  // O_CLOEXEC keeps these ends out of the child; the dup2 actions below still give it its own
  // copies on 1 and 2.
  if (::pipe2(tubeSortie, O_CLOEXEC) != 0) throw ErreurLancement(std::strerror(errno));
  Descripteur lectureSortie(tubeSortie[0]), ecritureSortie(tubeSortie[1]);
  if (::pipe2(tubeErreurs, O_CLOEXEC) != 0) throw ErreurLancement(std::strerror(errno));
  Descripteur lectureErreurs(tubeErreurs[0]), ecritureErreurs(tubeErreurs[1]);

  Actions actions;
  posix_spawn_file_actions_addopen(&actions.fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions.fa, ecritureSortie.fd, 1);
  posix_spawn_file_actions_adddup2(&actions.fa, ecritureErreurs.fd, 2);
  posix_spawn_file_actions_addclosefrom_np(&actions.fa, 3);

  std::vector<char*> vecteur;
  vecteur.reserve(argv.size() + 1);
  for (const std::string& a : argv) vecteur.push_back(const_cast<char*>(a.c_str()));
  vecteur.push_back(nullptr);
  pid_t pid = 0;
  const int erreur = ::posix_spawnp(&pid, vecteur[0], &actions.fa, nullptr, vecteur.data(), environ);
  if (erreur != 0) throw ErreurLancement(std::strerror(erreur));
  // The parent's write ends must be closed, or the reads would never see end of file once the
  // child exits.
  ecritureSortie.fermer();
  ecritureErreurs.fermer();

  SortieProgramme r;
  using Horloge = std::chrono::steady_clock;
  const auto limite = Horloge::now() + delai;
  pollfd attentes[2] = {{lectureSortie.fd, POLLIN, 0}, {lectureErreurs.fd, POLLIN, 0}};
  std::string* sorties[2] = {&r.sortie, &r.erreurs};
  int ouverts = 2;
  char tampon[16384];
  while (ouverts > 0) {
    const auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(limite - Horloge::now()).count();
    if (reste <= 0) {
      r.delaiDepasse = true;
      ::kill(pid, SIGKILL);
      break;
    }
    // Each poll waits at most one second, so the deadline is rechecked even when nothing arrives.
    const int n = ::poll(attentes, 2, static_cast<int>(std::min<long long>(reste, 1000)));
    if (n < 0) {
      if (errno == EINTR) continue;
      ::kill(pid, SIGKILL);
      break;
    }
    for (int i = 0; i < 2 && n > 0; ++i) {
      if (attentes[i].fd < 0 || attentes[i].revents == 0) continue;
      const ssize_t lu = ::read(attentes[i].fd, tampon, sizeof tampon);
      if (lu < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      // A read of zero is end of file; a read error other than EINTR or EAGAIN also retires that
      // pipe.
      if (lu <= 0) {
        attentes[i].fd = -1;  // this output is closed
        --ouverts;
        continue;
      }
      sorties[i]->append(tampon, static_cast<std::size_t>(lu));
    }
  }
  // After the SIGKILL on timeout, the status collected here is 128 + 9 = 137.
  r.code = attendreFin(pid);
  return r;
}

ExecuteurProgramme executeurSysteme() { return executerProgramme; }

}  // namespace talmek
