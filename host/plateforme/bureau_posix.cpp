/*
 * POSIX side of the desktop services. A single running instance is kept by an exclusive,
 * non-blocking flock on a file, held through the file descriptor that VerrouInstance owns. Windows
 * are brought forward by loading libX11 at run time, walking the window tree for windows whose
 * _NET_WM_PID matches one of the given processes, then asking the window manager to activate each
 * one and raising it. Granting foreground rights does nothing here, and the registry reader always
 * answers nothing.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <dlfcn.h>

#include <type_traits>

#include "bureau.h"
#include "navigateur.h"

// Xlib is reached at run time (libX11 is there wherever a browser window is): the host does not
// link it for this one call.
namespace {

using Display = struct _XDisplay;
using Window = unsigned long;
using Atom = unsigned long;

// Pointers into libX11 filled by charger. They are valid only while this object lives, since the
// destructor closes the library.
struct Xlib {
  void* bibliotheque = nullptr;
  Display* (*ouvrir)(const char*) = nullptr;
  int (*fermer)(Display*) = nullptr;
  Atom (*atome)(Display*, const char*, int) = nullptr;
  int (*arbre)(Display*, Window, Window*, Window*, Window**, unsigned int*) = nullptr;
  int (*propriete)(Display*, Window, Atom, long, long, int, Atom, Atom*, int*, unsigned long*, unsigned long*,
                   unsigned char**) = nullptr;
  int (*liberer)(void*) = nullptr;
  int (*envoyer)(Display*, Window, int, long, void*) = nullptr;
  int (*elever)(Display*, Window) = nullptr;
  int (*synchroniser)(Display*, int) = nullptr;

  bool charger() {
    bibliotheque = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (bibliotheque == nullptr) return false;
    // Each lookup fails when the symbol is absent. The && chain stops at the first failure and
    // leaves the later pointers null, so charger returning false means none may be called.
    auto f = [&](auto& p, const char* nom) { p = reinterpret_cast<std::remove_reference_t<decltype(p)>>(::dlsym(bibliotheque, nom)); return p != nullptr; };
    return f(ouvrir, "XOpenDisplay") && f(fermer, "XCloseDisplay") && f(atome, "XInternAtom") && f(arbre, "XQueryTree") &&
           f(propriete, "XGetWindowProperty") && f(liberer, "XFree") && f(envoyer, "XSendEvent") &&
           f(elever, "XMapRaised") && f(synchroniser, "XSync");
  }
  ~Xlib() {
    if (bibliotheque != nullptr) ::dlclose(bibliotheque);
  }
};

// XClientMessageEvent, laid out as Xlib defines it.
struct MessageClient {
  int type;
  unsigned long serial;
  int send_event;
  Display* display;
  Window window;
  Atom message_type;
  int format;
  long l[5];
};
// Xlib's XEvent is a union padded to 24 longs. XSendEvent copies that full size, so the message is
// embedded in the same padding.
union Evenement {
  MessageClient client;
  long remplissage[24];
};

// Searches the given window and two levels below it. A window is appended once for each entry in
// pids equal to its PID, so duplicate PIDs give duplicate windows.
void parcourir(Xlib& x, Display* d, Window w, Atom pidAtome, const std::vector<unsigned long>& pids,
               std::vector<Window>& trouvees, int profondeur) {
  Atom type = 0;
  int format = 0;
  unsigned long n = 0, reste = 0;
  unsigned char* donnees = nullptr;
  // Asks for one CARDINAL item. Xlib hands format-32 data back as an array of long, hence the read
  // as unsigned long.
  if (x.propriete(d, w, pidAtome, 0, 1, 0, 6 /* XA_CARDINAL */, &type, &format, &n, &reste, &donnees) == 0 &&
      donnees != nullptr) {
    if (n == 1 && format == 32) {
      const unsigned long pid = *reinterpret_cast<unsigned long*>(donnees);
      for (unsigned long p : pids)
        if (p == pid) trouvees.push_back(w);
    }
    x.liberer(donnees);
  }
  // Depth 2 reaches the root's grandchildren, so a client window placed inside a window-manager
  // frame is still found.
  if (profondeur >= 2) return;
  Window racine = 0, parent = 0;
  Window* enfants = nullptr;
  unsigned int nb = 0;
  if (x.arbre(d, w, &racine, &parent, &enfants, &nb) != 0 && enfants != nullptr) {
    for (unsigned int i = 0; i < nb; ++i) parcourir(x, d, enfants[i], pidAtome, pids, trouvees, profondeur + 1);
    x.liberer(enfants);
  }
}

}  // namespace

namespace talmek {

std::optional<VerrouInstance> VerrouInstance::prendre(const std::filesystem::path& fichier) {
  // O_CLOEXEC keeps child processes from inheriting the descriptor, which would keep the lock held
  // after this process ends.
  const int fd = ::open(fichier.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return std::nullopt;
  // LOCK_NB makes a lock held elsewhere fail at once instead of waiting. The descriptor is closed
  // so the failed attempt leaks nothing.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  return VerrouInstance(fd);
}

// A moved-from lock gets -1, so its destructor closes nothing and only the new owner releases the
// file.
VerrouInstance::VerrouInstance(VerrouInstance&& autre) noexcept : natif_(autre.natif_) { autre.natif_ = -1; }

VerrouInstance::~VerrouInstance() {
  if (natif_ >= 0) ::close(static_cast<int>(natif_));
}

void mettreAuPremierPlan(const std::vector<unsigned long>& processus) {
  if (processus.empty() || std::getenv("DISPLAY") == nullptr) return;
  Xlib x;
  if (!x.charger()) return;
  Display* d = x.ouvrir(nullptr);
  if (d == nullptr) return;
  // The root window is the first screen's: XDefaultRootWindow is a macro, read it by XQueryTree's answer.
  const Atom pidAtome = x.atome(d, "_NET_WM_PID", 1);
  const Atom actif = x.atome(d, "_NET_ACTIVE_WINDOW", 0);
  std::vector<Window> fenetres;
  using Racine = Window (*)(Display*);
  auto racineParDefaut = reinterpret_cast<Racine>(::dlsym(x.bibliotheque, "XDefaultRootWindow"));
  if (pidAtome != 0 && racineParDefaut != nullptr) {
    const Window racine = racineParDefaut(d);
    parcourir(x, d, racine, pidAtome, processus, fenetres, 0);
    for (Window w : fenetres) {
      // Asks the window manager (source: a pager, as the user's own request), and raises it
      // directly for a display without one.
      Evenement e{};
      e.client.type = 33;  // ClientMessage
      e.client.window = w;
      e.client.message_type = actif;
      e.client.format = 32;
      // Source indication 2 marks the request as coming from a pager, as for a user's own action.
      e.client.l[0] = 2;
      x.envoyer(d, racine, 0, (1L << 20) | (1L << 19), &e);  // SubstructureRedirect | SubstructureNotify
      x.elever(d, w);
    }
    x.synchroniser(d, 0);
  }
  x.fermer(d);
}

void autoriserPremierPlan(unsigned long) {}

unsigned long identifiantProcessus() { return static_cast<unsigned long>(::getpid()); }

// No system registry exists here; every lookup yields nothing.
LectureRegistre registreSysteme() {
  return [](std::string_view, std::string_view) -> std::optional<std::string> { return std::nullopt; };
}

}  // namespace talmek
