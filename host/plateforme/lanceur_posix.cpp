/*
 * POSIX launcher: programs are started with posix_spawnp and either left to run, run to completion
 * with captured output, or followed as a Processus. On Linux a Processus is started with fork and
 * execve instead, so the child can ask for SIGTERM when its starting thread dies. Started children
 * are reaped by the caller through attendre or termine, or otherwise by a detached thread, so none
 * stays a zombie. The opener is lancerProgramme on an xdg-open argument vector.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

#include <cerrno>
#include <cstdlib>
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
  // The close-from-3 action is added only when built against glibc 2.34 or later.
  void fermerLesAutres() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    posix_spawn_file_actions_addclosefrom_np(&fa, 3);
#endif
  }
};

// Builds the null-terminated char* vector that posix_spawnp needs; its pointers borrow argv's
// strings, so argv must outlive the call. posix_spawnp searches PATH for argv[0] and returns an
// error number rather than setting errno.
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

// The exit code, or 128 plus the signal number (SIGTERM gives 143), or -1 when waitpid fails.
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

// The target travels as a single argument, so spaces or shell characters in it have no meaning.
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
  // Closing the parent's write ends lets each read reach end of file once the child, and anything
  // it handed the pipes to, has exited.
  ecritureSortie.fermer();
  ecritureErreurs.fermer();

  ResultatExecution r;
  using Horloge = std::chrono::steady_clock;
  // No delay means no deadline: poll waits without limit and the final status wait blocks.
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
      // Capped at one second per poll: with 1500 ms left, the first poll waits 1000 ms and the
      // next at most 500 ms.
      delaiMs = static_cast<int>(std::min<long long>(reste, 1000));
    }
    const int n = ::poll(attentes, 2, delaiMs);
    // An interrupted poll skips the read loop and goes round again; any other poll error stops
    // reading.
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
      // Keeps only what still fits under limiteSortie and drops the rest while reading on, so the
      // child never blocks on a full pipe: with a 10-byte limit, 6 bytes held and 8 read, 4 are
      // kept.
      const std::size_t garde = std::min<std::size_t>(static_cast<std::size_t>(lu), options.limiteSortie - std::min(options.limiteSortie, s.size()));
      s.append(tampon, garde);
    }
  }
  // Both outputs closed: the program is ending (or keeps running without them, up to the delay).
  while (limite && !r.delaiDepasse) {
    int statut = 0;
    // Checks every 10 ms without blocking, so a program that closed its outputs but keeps running
    // is still killed at the deadline.
    const pid_t fini = ::waitpid(pid, &statut, WNOHANG);
    if (fini != 0) {
      if (fini == pid) r.code = WIFEXITED(statut) ? WEXITSTATUS(statut) : WIFSIGNALED(statut) ? 128 + WTERMSIG(statut) : -1;
      // A waitpid error other than EINTR returns with code still at -1; EINTR tries again.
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
  // Reached when there is no deadline, or after the kill on timeout, where the status is 137.
  r.code = attendreFin(pid);
  return r;
}

// fini and statut keep the reaped result, because a child can be waited for only once; pid stays
// -1 until demarrerProgramme sets it.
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
    // Blocks until exit; a waitpid failure is stored as -1 and still marks the program finished.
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
  // Only sends SIGKILL; the dead child is collected later by attendre, termine or the destructor's
  // thread.
  if (etat_ && !etat_->fini) ::kill(etat_->pid, SIGKILL);
}

std::vector<unsigned long> Processus::identifiants() {
  if (termine()) return {};
  return {static_cast<unsigned long>(etat_->pid)};
}

#if defined(__linux__)
namespace {

/** The file execvp would run for this name (PATH searched when it has no '/'), found before
 *  fork so that the child only calls async-signal-safe functions. */
std::string cheminExecutable(const std::string& nom) {
  // A name with a slash is used as given; an empty PATH entry means the current folder.
  if (nom.find('/') != std::string::npos) return nom;
  const char* chemins = std::getenv("PATH");
  std::string_view reste = chemins != nullptr ? chemins : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const std::size_t fin = reste.find(':');
    std::string dossier(reste.substr(0, fin));
    if (dossier.empty()) dossier = ".";
    const std::string candidat = dossier + "/" + nom;
    struct stat infos{};
    // A candidate must be a regular file with execute permission; anything else is skipped and the
    // search goes on.
    if (::stat(candidat.c_str(), &infos) == 0 && S_ISREG(infos.st_mode) && ::access(candidat.c_str(), X_OK) == 0)
      return candidat;
    if (fin == std::string_view::npos) break;
    reste = reste.substr(fin + 1);
  }
  throw ErreurLancement(std::strerror(ENOENT));
}

}  // namespace

// Linux: fork and exec, so that the child asks the kernel for SIGTERM when the thread that started
// it ends (PR_SET_PDEATHSIG): a browser window never outlives a host that crashed or was killed.
// The browser shell starts it from the thread that runs the host to its end.
Processus demarrerProgramme(const std::vector<std::string>& argv) {
  if (argv.empty() || argv.front().empty()) throw ErreurLancement("aucun programme");
  const std::string chemin = cheminExecutable(argv.front());
  std::vector<char*> vecteur;
  vecteur.reserve(argv.size() + 1);
  for (const std::string& a : argv) vecteur.push_back(const_cast<char*>(a.c_str()));
  vecteur.push_back(nullptr);
  // Opened before fork; the child only duplicates it onto 0, 1 and 2.
  Descripteur vide(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (vide.fd < 0) throw ErreurLancement(std::strerror(errno));
  int tube[2];
  // This close-on-exec pipe reports the outcome: a successful execve closes the write end so the
  // parent reads end of file, while a failed one first writes errno into it.
  if (::pipe2(tube, O_CLOEXEC) != 0) throw ErreurLancement(std::strerror(errno));
  Descripteur lecture(tube[0]), ecriture(tube[1]);
  rlimit limite{};
  // Upper bound for the descriptor loop the child runs when close_range is unavailable or fails:
  // the soft limit, capped at 65536, with an unlimited limit also giving 65536.
  const int maxDescripteurs =
      ::getrlimit(RLIMIT_NOFILE, &limite) == 0 && limite.rlim_cur != RLIM_INFINITY && limite.rlim_cur < 65536
          ? static_cast<int>(limite.rlim_cur)
          : 65536;
  // Saved before fork so the child can tell whether its parent has already gone.
  const pid_t parent = ::getpid();

  const pid_t pid = ::fork();
  if (pid < 0) throw ErreurLancement(std::strerror(errno));
  if (pid == 0) {
    // Child: async-signal-safe calls only.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(127);  // the host ended before the line above
    // The signal mask survives execve, so it is cleared here and no signal blocked in the starting
    // thread stays blocked in the program.
    sigset_t aucun;
    ::sigemptyset(&aucun);
    ::sigprocmask(SIG_SETMASK, &aucun, nullptr);
    ::dup2(vide.fd, 0);
    ::dup2(vide.fd, 1);
    ::dup2(vide.fd, 2);
    // Descriptors 3 and up (sockets of the team server, files) are not inherited.
#if defined(SYS_close_range) && defined(CLOSE_RANGE_CLOEXEC)
    if (::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) != 0)
#endif
      for (int fd = 3; fd < maxDescripteurs; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::execve(chemin.c_str(), vecteur.data(), environ);
    // errno is saved before write can change it; the parent reads these exact bytes as the cause.
    const int erreur = errno;
    [[maybe_unused]] const ssize_t n = ::write(ecriture.fd, &erreur, sizeof erreur);
    ::_exit(127);
  }
  ecriture.fermer();
  int erreur = 0;
  ssize_t n;
  // Retries on EINTR; n is 0 when execve succeeded and closed the write end.
  while ((n = ::read(lecture.fd, &erreur, sizeof erreur)) < 0 && errno == EINTR) {
  }
  // Only a complete errno value counts as failure; the child has already exited with 127 and is
  // reaped before the throw.
  if (n == static_cast<ssize_t>(sizeof erreur)) {  // exec failed
    attendreFin(pid);
    throw ErreurLancement(std::strerror(erreur));
  }
  auto etat = std::make_unique<Processus::Etat>();
  etat->pid = pid;
  return Processus(std::move(etat));
}
#else
// Other POSIX systems: posix_spawnp with all three standard descriptors on /dev/null, and no
// parent-death signal.
Processus demarrerProgramme(const std::vector<std::string>& argv) {
  Actions actions;
  posix_spawn_file_actions_addopen(&actions.fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions.fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions.fa, 2, "/dev/null", O_WRONLY, 0);
  auto etat = std::make_unique<Processus::Etat>();
  etat->pid = demarrer(argv, actions);
  return Processus(std::move(etat));
}
#endif

Ouvreur ouvreurSysteme() {
  // Each call starts a detached xdg-open that a background thread reaps; errors cover only
  // starting it, not whether the target opened.
  return [](const std::string& cible) { lancerProgramme(argumentsOuverture(cible)); };
}

}  // namespace talmek
