#pragma once
// A small HTTPS server on loopback for the update commands' tests: a certificate made for the
// run with the openssl program, fixed answers per request path, and a count of the connections
// that reached it.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace talmek::essai {

struct ReponseEssai {
  int status = 200;
  std::string corps;
  std::string type = "application/json";
  /** Never answers (the connection stays open until the server stops). */
  bool muette = false;
  /** Answers 302 to this address instead. */
  std::string redirection;
};

class ServeurHttpsEssai {
 public:
  /** Makes the certificate and key in `dossier` and listens on 127.0.0.1 (a free port). */
  explicit ServeurHttpsEssai(const std::filesystem::path& dossier);
  ~ServeurHttpsEssai();
  ServeurHttpsEssai(const ServeurHttpsEssai&) = delete;
  ServeurHttpsEssai& operator=(const ServeurHttpsEssai&) = delete;

  /** The answer for a request target (path and query, exactly, or a path prefix ending in "*"). */
  void route(const std::string& cible, ReponseEssai reponse);
  std::uint16_t port() const { return port_; }
  /** "127.0.0.1:<port>", the site host the tests give the commands. */
  std::string hote() const;
  std::filesystem::path certificat() const { return certificat_; }
  int connexions() const { return connexions_.load(); }
  /** The request heads received, in order. */
  std::vector<std::string> requetes() const;

 private:
  void servir(int client);
  void boucle();

  std::filesystem::path certificat_;
  std::filesystem::path cle_;
  void* contexte_ = nullptr;  // SSL_CTX
  int ecoute_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> arret_{false};
  std::atomic<int> connexions_{0};
  mutable std::mutex verrou_;
  std::map<std::string, ReponseEssai> routes_;
  std::vector<std::string> requetes_;
  std::vector<std::thread> clients_;
  std::thread accepteur_;
};

}  // namespace talmek::essai
