#pragma once
// IPv4 sockets as the team server and the headless host use them: a TCP listener,
// accepted connections with time-outs, and the UDP "connect" probe that reveals the
// local address facing a network. One implementation per system (reseau_posix.cpp;
// a Windows port only has to provide the same functions over Winsock).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace talmek::plateforme {

#ifdef _WIN32
using SocketNatif = std::uintptr_t;
inline constexpr SocketNatif kSocketInvalide = ~static_cast<SocketNatif>(0);
#else
using SocketNatif = int;
inline constexpr SocketNatif kSocketInvalide = -1;
#endif

/** IPv4 address and port, both in host byte order. */
struct AdresseIPv4 {
  std::uint32_t hote = 0;
  std::uint16_t port = 0;
};

/** Dotted text of an address ("192.168.1.20"). */
std::string texteIPv4(std::uint32_t hote);
/** Parses dotted text; nothing when it is not four decimal bytes. */
std::optional<std::uint32_t> analyserIPv4(std::string_view texte);

/** Owns one socket; closes it on destruction. Move-only. */
class Socket {
 public:
  Socket() = default;
  explicit Socket(SocketNatif natif) : natif_(natif) {}
  Socket(Socket&& autre) noexcept : natif_(autre.liberer()) {}
  Socket& operator=(Socket&& autre) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() { fermer(); }

  bool valide() const { return natif_ != kSocketInvalide; }
  SocketNatif natif() const { return natif_; }
  SocketNatif liberer();
  void fermer();

 private:
  SocketNatif natif_ = kSocketInvalide;
};

/** Prepares the socket layer once per process (Winsock start-up on Windows). */
bool initialiserReseau(std::string& cause);

/** The system's text for the last socket error of this thread. */
std::string derniereErreurReseau();

/** Creates a TCP socket bound to (adresse, port) and listening. Invalid socket + cause on failure. */
Socket ouvrirEcouteTcp(std::uint32_t adresse, std::uint16_t port, std::string& cause);
/** The address and port a socket is bound to. */
std::optional<AdresseIPv4> adresseLocale(const Socket& socket, std::string& cause);
bool rendreNonBloquant(const Socket& socket, std::string& cause);

/** Waits until the socket can be read (or accepted) or the delay runs out: 1 ready, 0 delay, -1 error. */
int attendreLisible(const Socket& socket, int delaiMs);

enum class EtatAcceptation { Connexion, Aucune, Erreur };
struct Acceptation {
  EtatAcceptation etat = EtatAcceptation::Aucune;
  Socket connexion;  // blocking, whatever the listener's mode
  AdresseIPv4 distante;
};
Acceptation accepter(const Socket& ecoute);

/** Read and write time-outs of a connection, in milliseconds. */
bool definirDelais(const Socket& socket, int lectureMs, int ecritureMs);
/** > 0 bytes read, 0 end of stream, < 0 error or time-out. */
long recevoir(const Socket& socket, char* tampon, std::size_t taille);
/** Like recevoir without waiting: -2 when nothing is there yet. With `apercu`, the bytes stay unread. */
long recevoirImmediat(const Socket& socket, char* tampon, std::size_t taille, bool apercu = false);
/** Sends everything; false on the first error or time-out. Never raises a signal. */
bool envoyerTout(const Socket& socket, std::string_view donnees);
/** Sends the pieces one after the other, gathered in as few system calls as possible. */
bool envoyerTout(const Socket& socket, std::span<const std::string_view> morceaux);
/** Ends our sending direction (the peer reads end of stream after the data already sent). */
void terminerEcriture(const Socket& socket);
/** Ends both directions so that a thread blocked on the socket wakes up. */
void interrompre(const Socket& socket);
void interrompre(SocketNatif natif);

/** Blocking TCP connection (tests, benchmarks, bridge clients); source address optional. */
Socket connecterTcp(AdresseIPv4 cible, std::optional<std::uint32_t> source, std::string& cause);

/**
 * Local address the system would use to reach the target: UDP socket bound to 0.0.0.0:0,
 * "connected" to the target (no packet leaves), local address read, socket closed.
 * Nothing when a step fails.
 */
std::optional<std::uint32_t> sonderAdresseLocale(AdresseIPv4 cible);

}  // namespace talmek::plateforme
