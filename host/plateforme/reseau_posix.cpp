// POSIX sockets (Linux, macOS).
#include "reseau.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <unistd.h>

#ifndef SOCK_CLOEXEC
// Where the flag is missing, sockets made with it are not set to close on exec.
#define SOCK_CLOEXEC 0
#endif

namespace talmek::plateforme {

namespace {

// Takes host and port in host byte order and stores both in network order; hote 0 is the
// any-address.
sockaddr_in versSockaddr(std::uint32_t hote, std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(hote);
  a.sin_port = htons(port);
  return a;
}

// close() is not retried on EINTR: the descriptor is released either way.
int fermerNatif(int s) { return ::close(s); }

#ifdef MSG_NOSIGNAL
// Where MSG_NOSIGNAL exists, every send asks the kernel not to raise SIGPIPE on a broken
// connection. Elsewhere this is 0 and sansSigpipe sets the per-socket option instead.
constexpr int kSansSignal = MSG_NOSIGNAL;
#else
constexpr int kSansSignal = 0;
#endif

void sansSigpipe([[maybe_unused]] int s) {
#ifdef SO_NOSIGPIPE
  int un = 1;
  ::setsockopt(s, SOL_SOCKET, SO_NOSIGPIPE, &un, sizeof un);
#endif
}

}  // namespace

// The self-check matters: without it fermer() would close the very descriptor about to be taken
// over.
Socket& Socket::operator=(Socket&& autre) noexcept {
  if (this != &autre) {
    fermer();
    natif_ = autre.liberer();
  }
  return *this;
}

// Ownership passes to the caller, who must close the returned descriptor; this object is left
// empty.
SocketNatif Socket::liberer() {
  SocketNatif n = natif_;
  natif_ = kSocketInvalide;
  return n;
}

void Socket::fermer() {
  if (natif_ != kSocketInvalide) {
    fermerNatif(natif_);
    natif_ = kSocketInvalide;
  }
}

// POSIX sockets need no start-up, so this always succeeds and leaves the cause untouched.
bool initialiserReseau(std::string&) { return true; }

std::string derniereErreurReseau() {
  char tampon[256];
  // errno is read first, before any other call can change it, so this must run right after the
  // failing call.
  int code = errno;
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
  // The GNU variant may return a pointer to a static text instead of filling the buffer, so its
  // return value is what gets used.
  const char* texte = ::strerror_r(code, tampon, sizeof tampon);
  return std::string(texte) + " (os error " + std::to_string(code) + ")";
#else
  // The XSI variant returns an error number; on failure the text is left empty and only the code
  // remains.
  if (::strerror_r(code, tampon, sizeof tampon) != 0) tampon[0] = '\0';
  return std::string(tampon) + " (os error " + std::to_string(code) + ")";
#endif
}

// Binds and listens with a backlog of 128. On any failure an empty socket is returned and the
// cause holds the system's message.
Socket ouvrirEcouteTcp(std::uint32_t adresse, std::uint16_t port, std::string& cause) {
  Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!s.valide()) {
    cause = derniereErreurReseau();
    return {};
  }
  // Lets a restart bind the port again while old connections sit in TIME_WAIT;
  // a port held by another listener still refuses the bind.
  int un = 1;
  ::setsockopt(s.natif(), SOL_SOCKET, SO_REUSEADDR, &un, sizeof un);
  sockaddr_in a = versSockaddr(adresse, port);
  if (::bind(s.natif(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(s.natif(), 128) != 0) {
    cause = derniereErreurReseau();
    return {};
  }
  return s;
}

// After a bind to port 0 this reports the port the system chose. Any family other than IPv4 is
// refused with its own message.
std::optional<AdresseIPv4> adresseLocale(const Socket& socket, std::string& cause) {
  sockaddr_storage stockage{};
  socklen_t longueur = sizeof stockage;
  if (::getsockname(socket.natif(), reinterpret_cast<sockaddr*>(&stockage), &longueur) != 0) {
    cause = derniereErreurReseau();
    return std::nullopt;
  }
  if (stockage.ss_family != AF_INET) {
    cause = "adresse non IPv4";
    return std::nullopt;
  }
  const auto* a = reinterpret_cast<const sockaddr_in*>(&stockage);
  return AdresseIPv4{ntohl(a->sin_addr.s_addr), ntohs(a->sin_port)};
}

bool rendreNonBloquant(const Socket& socket, std::string& cause) {
  int drapeaux = ::fcntl(socket.natif(), F_GETFL, 0);
  // Reads the flags first so that adding O_NONBLOCK keeps every other flag.
  if (drapeaux < 0 || ::fcntl(socket.natif(), F_SETFL, drapeaux | O_NONBLOCK) != 0) {
    cause = derniereErreurReseau();
    return false;
  }
  return true;
}

// Returns 1 when readable, 0 on time-out and -1 on error. An interrupted wait counts as a
// time-out, so a caller loop simply waits again. A negative delay waits without limit.
int attendreLisible(const Socket& socket, int delaiMs) {
  pollfd p{socket.natif(), POLLIN, 0};
  int r = ::poll(&p, 1, delaiMs);
  if (r < 0) return errno == EINTR ? 0 : -1;
  return r > 0 ? 1 : 0;
}

Acceptation accepter(const Socket& ecoute) {
  Acceptation resultat;
  sockaddr_storage stockage{};
  socklen_t longueur = sizeof stockage;
#ifdef __linux__
  int c = ::accept4(ecoute.natif(), reinterpret_cast<sockaddr*>(&stockage), &longueur, SOCK_CLOEXEC);
#else
  int c = ::accept(ecoute.natif(), reinterpret_cast<sockaddr*>(&stockage), &longueur);
#endif
  if (c < 0) {
    // Nothing pending on a non-blocking listener, an interrupted call, or a client that left
    // before being accepted all give Aucune, which the caller can retry. Anything else is reported
    // as Erreur.
    resultat.etat = (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ||
                     errno == ECONNABORTED)
                        ? EtatAcceptation::Aucune
                        : EtatAcceptation::Erreur;
    return resultat;
  }
  resultat.connexion = Socket(c);
  // Accepted sockets must block (with time-outs) whatever the listener's mode.
  int drapeaux = ::fcntl(c, F_GETFL, 0);
  if (drapeaux >= 0 && (drapeaux & O_NONBLOCK)) ::fcntl(c, F_SETFL, drapeaux & ~O_NONBLOCK);
  sansSigpipe(c);
  int un = 1;  // the head and the body go out as two writes: no Nagle delay between them
  ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &un, sizeof un);
  // The peer address is filled in only for IPv4; otherwise distante keeps its default.
  if (stockage.ss_family == AF_INET) {
    const auto* a = reinterpret_cast<const sockaddr_in*>(&stockage);
    resultat.distante = {ntohl(a->sin_addr.s_addr), ntohs(a->sin_port)};
  }
  resultat.etat = EtatAcceptation::Connexion;
  return resultat;
}

bool definirDelais(const Socket& socket, int lectureMs, int ecritureMs) {
  // Splits the milliseconds into seconds and microseconds, so 2500 becomes {2, 500000}. A value of
  // 0 means the calls wait without limit.
  timeval l{lectureMs / 1000, (lectureMs % 1000) * 1000};
  timeval e{ecritureMs / 1000, (ecritureMs % 1000) * 1000};
  return ::setsockopt(socket.natif(), SOL_SOCKET, SO_RCVTIMEO, &l, sizeof l) == 0 &&
         ::setsockopt(socket.natif(), SOL_SOCKET, SO_SNDTIMEO, &e, sizeof e) == 0;
}

// Retries interrupted calls. Returns the byte count, 0 at the end of the stream, and -1 on error
// or when the receive time-out expires.
long recevoir(const Socket& socket, char* tampon, std::size_t taille) {
  for (;;) {
    ssize_t n = ::recv(socket.natif(), tampon, taille, 0);
    if (n < 0 && errno == EINTR) continue;
    return static_cast<long>(n);
  }
}

// Never waits. Returns -2 when no data is there now. With apercu the bytes are peeked and stay
// queued for the next read.
long recevoirImmediat(const Socket& socket, char* tampon, std::size_t taille, bool apercu) {
  for (;;) {
    ssize_t n = ::recv(socket.natif(), tampon, taille, MSG_DONTWAIT | (apercu ? MSG_PEEK : 0));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return -2;
    return static_cast<long>(n);
  }
}

// Loops over partial sends until everything is out. A send that returns 0 counts as failure so the
// loop cannot spin.
bool envoyerTout(const Socket& socket, std::string_view donnees) {
  while (!donnees.empty()) {
    ssize_t n = ::send(socket.natif(), donnees.data(), donnees.size(), kSansSignal);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    donnees.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Gathers up to 512 non-empty pieces into each sendmsg and skips pieces that are empty. After a
// partial write it finds where it stopped.
bool envoyerTout(const Socket& socket, std::span<const std::string_view> morceaux) {
  constexpr std::size_t kParAppel = 512;  // a plain snapshot is sent as its rows' own texts
  std::size_t i = 0, dejaEnvoye = 0;  // piece in progress and bytes of it already sent
  while (i < morceaux.size()) {
    iovec vecteurs[kParAppel];
    std::size_t n = 0;
    for (std::size_t k = i; k < morceaux.size() && n < kParAppel; ++k) {
      std::string_view m = k == i ? morceaux[k].substr(dejaEnvoye) : morceaux[k];
      if (m.empty()) continue;
      vecteurs[n].iov_base = const_cast<char*>(m.data());
      vecteurs[n].iov_len = m.size();
      ++n;
    }
    // Every remaining piece is empty, so all real bytes are already sent.
    if (n == 0) return true;
    msghdr message{};
    message.msg_iov = vecteurs;
    message.msg_iovlen = n;
    ssize_t envoye = ::sendmsg(socket.natif(), &message, kSansSignal);
    if (envoye < 0 && errno == EINTR) continue;
    if (envoye <= 0) return false;
    auto reste = static_cast<std::size_t>(envoye);
    // Walks past the pieces the kernel took in full. With sizes 3 and 5 and 4 bytes sent, piece 0
    // is done and i becomes 1. The remaining 1 byte then sets dejaEnvoye to 1, so the next call
    // starts at byte 1 of piece 1.
    while (i < morceaux.size() && reste >= morceaux[i].size() - dejaEnvoye) {
      reste -= morceaux[i].size() - dejaEnvoye;
      dejaEnvoye = 0;
      ++i;
    }
    dejaEnvoye += reste;
  }
  return true;
}

// Half-closes the connection: the peer reads the end of the stream, while this side can still
// receive.
void terminerEcriture(const Socket& socket) { ::shutdown(socket.natif(), SHUT_WR); }

void interrompre(const Socket& socket) { interrompre(socket.natif()); }
// Shuts both directions so a thread blocked on this socket returns. The descriptor stays open and
// its owner must still close it. An invalid descriptor is ignored.
void interrompre(SocketNatif natif) {
  if (natif != kSocketInvalide) ::shutdown(natif, SHUT_RDWR);
}

Socket connecterTcp(AdresseIPv4 cible, std::optional<std::uint32_t> source, std::string& cause) {
  Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!s.valide()) {
    cause = derniereErreurReseau();
    return {};
  }
  sansSigpipe(s.natif());
  // Binding with port 0 fixes the source address and lets the system pick the port.
  if (source) {
    sockaddr_in a = versSockaddr(*source, 0);
    if (::bind(s.natif(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      cause = derniereErreurReseau();
      return {};
    }
  }
  sockaddr_in a = versSockaddr(cible.hote, cible.port);
  int r;
  do {
    r = ::connect(s.natif(), reinterpret_cast<sockaddr*>(&a), sizeof a);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    cause = derniereErreurReseau();
    return {};
  }
  return s;
}

// Connecting a UDP socket sends no packet; it only makes the system choose the route. getsockname
// then shows which local address would be used to reach the target. Every failure gives nullopt,
// and the error text is dropped.
std::optional<std::uint32_t> sonderAdresseLocale(AdresseIPv4 cible) {
  Socket s(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!s.valide()) return std::nullopt;
  sockaddr_in locale = versSockaddr(0, 0);
  if (::bind(s.natif(), reinterpret_cast<sockaddr*>(&locale), sizeof locale) != 0) return std::nullopt;
  sockaddr_in a = versSockaddr(cible.hote, cible.port);
  if (::connect(s.natif(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return std::nullopt;
  std::string cause;
  auto adresse = adresseLocale(s, cause);
  if (!adresse) return std::nullopt;
  return adresse->hote;
}

}  // namespace talmek::plateforme
