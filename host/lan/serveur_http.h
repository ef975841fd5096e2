#pragma once
// Listener, accept loop and connection service shared by the team server and the headless
// host's bridge. Connections are served by a bounded set of threads, and one client address
// gets at most a share of them: its further connections wait their turn, so that slow or idle
// clients (held at most by their time-outs) cannot keep other devices from being served.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../plateforme/reseau.h"
#include "http.h"

namespace talmek::lan {

inline constexpr std::uint16_t kPortParDefaut = 47820;

struct OptionsConnexions {
  /** Connections served at once (threads). */
  int connexionsMax = 64;
  /** Connections of one client address served at once; its further ones wait their turn. */
  int connexionsParAdresse = 8;
  /** Accepted connections waiting for a thread, in all; beyond, the system's queue holds them. */
  int attentesMax = 256;
  /** Accepted connections of one address waiting; beyond, its new ones are closed at once. */
  int attentesParAdresse = 64;
  /** Read and write time-out of each socket operation. */
  int delaiMs = 5000;
  /** Largest body read (the team server's 4 MiB; more for the headless host's bridge). */
  std::uint64_t limiteCorps = kLimiteCorps;
  /** Time allowed to receive one request (head and body), before what its bytes add. */
  int lectureMaxMs = 30000;
  /**
   * Bytes per second a request must keep up on average: each byte received adds the time it
   * takes at this rate to the time allowed (0: nothing is added). Silences are bounded by delaiMs.
   */
  std::uint64_t debitMinimal = 64u << 10;
  /** Accept loop: wait between polls when nothing is pending, and after an error. */
  int attenteAcceptationMs = 30;
  int attenteErreurMs = 60;
};

using Sonde = std::function<std::optional<std::uint32_t>(plateforme::AdresseIPv4 cible)>;

/** First usable address among the probe targets; "127.0.0.1" when none. */
std::string detecterAdresseLocale(const Sonde& sonde);

struct Ecoute {
  plateforme::Socket socket;  // non-blocking, bound to 0.0.0.0
  std::uint16_t port = 0;
  std::string ip;
  std::string erreur;  // set when the start failed
};

/** Ten ports from the preferred one (47820 when 0), then a system port; then the address. */
Ecoute demarrerEcoute(std::uint16_t portPrefere, const Sonde& sonde);

using Traitement = std::function<ReponseHttp(RequeteHttp& requete)>;

class ServeurHttp {
 public:
  ServeurHttp(OptionsConnexions options, Traitement traitement);
  ~ServeurHttp();
  ServeurHttp(const ServeurHttp&) = delete;
  ServeurHttp& operator=(const ServeurHttp&) = delete;

  /**
   * Runs the accept loop on its own thread until `actif` turns false, then closes the
   * listener. Throws std::system_error when the thread cannot be created.
   */
  void lancer(plateforme::Socket ecoute, std::shared_ptr<std::atomic<bool>> actif);
  /** Waits for the previous accept loop to end (it does within one poll of the flag clearing). */
  void attendreBoucle();

  /** Connections being served. */
  int connexionsEnCours() const;

 private:
  struct Connexion {
    plateforme::Socket socket;
    plateforme::AdresseIPv4 distante;
  };
  void boucleAcceptation(plateforme::Socket ecoute, const std::atomic<bool>& actif);
  void travailleur();
  std::optional<Connexion> prendreConnexion();
  void servir(Connexion& connexion);
  /** Joins the threads that ended when idle; under the lock. */
  void joindreFinis();

  const OptionsConnexions options_;
  const Traitement traitement_;
  std::thread boucle_;

  mutable std::mutex verrou_;
  std::condition_variable signal_;      // connection queued, a slot freed, or end
  std::condition_variable disponible_;  // a connection finished, or a thread ended
  std::deque<Connexion> file_;
  std::map<std::uint32_t, int> serviesParAdresse_;
  std::map<std::uint32_t, int> enAttenteParAdresse_;
  std::set<plateforme::SocketNatif> servies_;
  // Worker threads are joined, never detached: once the server is gone none of them is still
  // unwinding (releasing the lock, ending the thread) in memory that was freed, nor left running
  // while the process exits. Threads that ended when idle are joined when the next one starts.
  std::list<std::thread> fils_;
  std::vector<std::thread::id> finis_;
  int enCours_ = 0;
  int travailleurs_ = 0;
  int inactifs_ = 0;
  bool fin_ = false;
};

}  // namespace talmek::lan
