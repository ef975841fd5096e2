// Winsock 2 (Windows 10 and later). Same behaviour as reseau_posix.cpp: IPv4 only, listener
// in non-blocking mode, accepted connections blocking with time-outs, no handle inherited by
// programs the host starts.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "reseau.h"
#include "unicode_windows.h"

namespace talmek::plateforme {

namespace {

sockaddr_in versSockaddr(std::uint32_t hote, std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(hote);
  a.sin_port = htons(port);
  return a;
}

SOCKET natif(const Socket& s) { return static_cast<SOCKET>(s.natif()); }

/** A socket that programs started by the host do not inherit. */
SOCKET nouveauSocket(int type, int protocole) {
  return ::WSASocketW(AF_INET, type, protocole, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
}

bool modeBloquant(SOCKET s, bool bloquant) {
  u_long nonBloquant = bloquant ? 0 : 1;
  return ::ioctlsocket(s, FIONBIO, &nonBloquant) == 0;
}

/** 1 readable, 0 not within the delay, -1 error. */
int lisible(SOCKET s, int delaiMs) {
  fd_set ensemble;
  FD_ZERO(&ensemble);
  FD_SET(s, &ensemble);
  timeval t{delaiMs / 1000, (delaiMs % 1000) * 1000};
  const int r = ::select(0, &ensemble, nullptr, nullptr, delaiMs < 0 ? nullptr : &t);
  if (r == SOCKET_ERROR) return -1;
  return r > 0 ? 1 : 0;
}

bool dejaPret = false;
std::string erreurDemarrage;
std::once_flag demarrage;

}  // namespace

Socket& Socket::operator=(Socket&& autre) noexcept {
  if (this != &autre) {
    fermer();
    natif_ = autre.liberer();
  }
  return *this;
}

SocketNatif Socket::liberer() {
  SocketNatif n = natif_;
  natif_ = kSocketInvalide;
  return n;
}

void Socket::fermer() {
  if (natif_ != kSocketInvalide) {
    ::closesocket(static_cast<SOCKET>(natif_));
    natif_ = kSocketInvalide;
  }
}

bool initialiserReseau(std::string& cause) {
  std::call_once(demarrage, [] {
    WSADATA donnees;
    const int r = ::WSAStartup(MAKEWORD(2, 2), &donnees);
    dejaPret = r == 0;
    if (!dejaPret) erreurDemarrage = messageSysteme(static_cast<unsigned long>(r));
  });
  if (!dejaPret) cause = erreurDemarrage;
  return dejaPret;
}

std::string derniereErreurReseau() { return messageSysteme(static_cast<unsigned long>(::WSAGetLastError())); }

Socket ouvrirEcouteTcp(std::uint32_t adresse, std::uint16_t port, std::string& cause) {
  if (!initialiserReseau(cause)) return {};
  Socket s(nouveauSocket(SOCK_STREAM, IPPROTO_TCP));
  if (!s.valide()) {
    cause = derniereErreurReseau();
    return {};
  }
  // No other socket may bind this port while we hold it (on Windows SO_REUSEADDR would let
  // another program take it over: it is never set). Connections in TIME_WAIT do not block a
  // new listener here.
  BOOL oui = TRUE;
  ::setsockopt(natif(s), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&oui), sizeof oui);
  sockaddr_in a = versSockaddr(adresse, port);
  if (::bind(natif(s), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(natif(s), 128) != 0) {
    cause = derniereErreurReseau();
    return {};
  }
  return s;
}

std::optional<AdresseIPv4> adresseLocale(const Socket& socket, std::string& cause) {
  sockaddr_storage stockage{};
  int longueur = sizeof stockage;
  if (::getsockname(natif(socket), reinterpret_cast<sockaddr*>(&stockage), &longueur) != 0) {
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
  if (!modeBloquant(natif(socket), false)) {
    cause = derniereErreurReseau();
    return false;
  }
  return true;
}

int attendreLisible(const Socket& socket, int delaiMs) { return lisible(natif(socket), delaiMs); }

Acceptation accepter(const Socket& ecoute) {
  Acceptation resultat;
  sockaddr_storage stockage{};
  int longueur = sizeof stockage;
  SOCKET c = ::accept(natif(ecoute), reinterpret_cast<sockaddr*>(&stockage), &longueur);
  if (c == INVALID_SOCKET) {
    const int e = ::WSAGetLastError();
    resultat.etat = (e == WSAEWOULDBLOCK || e == WSAEINTR || e == WSAECONNRESET || e == WSAECONNABORTED)
                        ? EtatAcceptation::Aucune
                        : EtatAcceptation::Erreur;
    return resultat;
  }
  resultat.connexion = Socket(static_cast<SocketNatif>(c));
  // An accepted socket takes the listener's non-blocking mode: served connections block, with
  // their time-outs.
  modeBloquant(c, true);
  ::SetHandleInformation(reinterpret_cast<HANDLE>(c), HANDLE_FLAG_INHERIT, 0);
  BOOL oui = TRUE;  // the head and the body go out as two writes: no Nagle delay between them
  ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&oui), sizeof oui);
  if (stockage.ss_family == AF_INET) {
    const auto* a = reinterpret_cast<const sockaddr_in*>(&stockage);
    resultat.distante = {ntohl(a->sin_addr.s_addr), ntohs(a->sin_port)};
  }
  resultat.etat = EtatAcceptation::Connexion;
  return resultat;
}

bool definirDelais(const Socket& socket, int lectureMs, int ecritureMs) {
  // Winsock takes the time-outs as a DWORD of milliseconds.
  DWORD l = static_cast<DWORD>(lectureMs), e = static_cast<DWORD>(ecritureMs);
  return ::setsockopt(natif(socket), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&l), sizeof l) == 0 &&
         ::setsockopt(natif(socket), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&e), sizeof e) == 0;
}

long recevoir(const Socket& socket, char* tampon, std::size_t taille) {
  const int n = ::recv(natif(socket), tampon, static_cast<int>(std::min<std::size_t>(taille, 1u << 30)), 0);
  return n == SOCKET_ERROR ? -1 : static_cast<long>(n);
}

long recevoirImmediat(const Socket& socket, char* tampon, std::size_t taille, bool apercu) {
  // No MSG_DONTWAIT on Windows: read only what select() says is there (an end of stream or a
  // reset also make the socket readable, and recv then reports them at once).
  const int pret = lisible(natif(socket), 0);
  if (pret < 0) return -1;
  if (pret == 0) return -2;
  const int n = ::recv(natif(socket), tampon, static_cast<int>(std::min<std::size_t>(taille, 1u << 30)), apercu ? MSG_PEEK : 0);
  return n == SOCKET_ERROR ? -1 : static_cast<long>(n);
}

bool envoyerTout(const Socket& socket, std::string_view donnees) {
  while (!donnees.empty()) {
    const int n = ::send(natif(socket), donnees.data(), static_cast<int>(std::min<std::size_t>(donnees.size(), 1u << 30)), 0);
    if (n == SOCKET_ERROR || n <= 0) return false;
    donnees.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool envoyerTout(const Socket& socket, std::span<const std::string_view> morceaux) {
  constexpr std::size_t kParAppel = 512;  // a plain snapshot is sent as its rows' own texts
  std::size_t i = 0, dejaEnvoye = 0;  // piece in progress and bytes of it already sent
  while (i < morceaux.size()) {
    WSABUF vecteurs[kParAppel];
    DWORD n = 0;
    for (std::size_t k = i; k < morceaux.size() && n < kParAppel; ++k) {
      std::string_view m = k == i ? morceaux[k].substr(dejaEnvoye) : morceaux[k];
      if (m.empty()) continue;
      vecteurs[n].buf = const_cast<char*>(m.data());
      vecteurs[n].len = static_cast<ULONG>(std::min<std::size_t>(m.size(), 1u << 30));
      ++n;
      if (vecteurs[n - 1].len < m.size()) break;  // a huge piece: the rest goes with the next call
    }
    if (n == 0) return true;
    DWORD envoye = 0;
    if (::WSASend(natif(socket), vecteurs, n, &envoye, 0, nullptr, nullptr) == SOCKET_ERROR || envoye == 0) return false;
    std::size_t reste = envoye;
    while (i < morceaux.size() && reste >= morceaux[i].size() - dejaEnvoye) {
      reste -= morceaux[i].size() - dejaEnvoye;
      dejaEnvoye = 0;
      ++i;
    }
    dejaEnvoye += reste;
  }
  return true;
}

void terminerEcriture(const Socket& socket) { ::shutdown(natif(socket), SD_SEND); }

void interrompre(const Socket& socket) { interrompre(socket.natif()); }
void interrompre(SocketNatif n) {
  if (n == kSocketInvalide) return;
  const auto s = static_cast<SOCKET>(n);
  ::shutdown(s, SD_BOTH);
  // A shutdown does not wake a thread blocked in recv() on Windows; cancelling the socket's
  // pending operations does (the call then fails and the thread moves on).
  ::CancelIoEx(reinterpret_cast<HANDLE>(s), nullptr);
}

Socket connecterTcp(AdresseIPv4 cible, std::optional<std::uint32_t> source, std::string& cause) {
  if (!initialiserReseau(cause)) return {};
  Socket s(nouveauSocket(SOCK_STREAM, IPPROTO_TCP));
  if (!s.valide()) {
    cause = derniereErreurReseau();
    return {};
  }
  if (source) {
    sockaddr_in a = versSockaddr(*source, 0);
    if (::bind(natif(s), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      cause = derniereErreurReseau();
      return {};
    }
  }
  sockaddr_in a = versSockaddr(cible.hote, cible.port);
  if (::connect(natif(s), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    cause = derniereErreurReseau();
    return {};
  }
  return s;
}

std::optional<std::uint32_t> sonderAdresseLocale(AdresseIPv4 cible) {
  std::string cause;
  if (!initialiserReseau(cause)) return std::nullopt;
  Socket s(nouveauSocket(SOCK_DGRAM, IPPROTO_UDP));
  if (!s.valide()) return std::nullopt;
  sockaddr_in locale = versSockaddr(0, 0);
  if (::bind(natif(s), reinterpret_cast<sockaddr*>(&locale), sizeof locale) != 0) return std::nullopt;
  sockaddr_in a = versSockaddr(cible.hote, cible.port);
  if (::connect(natif(s), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return std::nullopt;
  auto adresse = adresseLocale(s, cause);
  if (!adresse) return std::nullopt;
  return adresse->hote;
}

}  // namespace talmek::plateforme
