#include "serveur_https.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "plateforme/lanceur.h"

namespace talmek::essai {

namespace {

// Any status not listed gets the generic phrase "Status".
const char* raison(int status) {
  switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

}  // namespace

ServeurHttpsEssai::ServeurHttpsEssai(const std::filesystem::path& dossier)
    : certificat_(dossier / "certificat.pem"), cle_(dossier / "cle.pem") {
  std::filesystem::create_directories(dossier);
  OptionsExecution options;
  options.delai = std::chrono::seconds(60);
  const ResultatExecution r = executerProgramme(
      {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1", "-subj",
       "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost", "-keyout", cle_.string(), "-out",
       certificat_.string()},
      options);
  // A nonzero exit throws with openssl's error output.
  if (r.code != 0) throw std::runtime_error("openssl req : " + r.erreurs);

  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  // The certificate and key are loaded as PEM, and either failure throws.
  if (!ctx || SSL_CTX_use_certificate_file(ctx, certificat_.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, cle_.c_str(), SSL_FILETYPE_PEM) != 1) {
    throw std::runtime_error("contexte TLS impossible");
  }
  contexte_ = ctx;

  ecoute_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port, which getsockname then reads back.
  adresse.sin_port = 0;
  if (::bind(ecoute_, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0 || ::listen(ecoute_, 16) != 0) {
    throw std::runtime_error("écoute impossible");
  }
  socklen_t taille = sizeof adresse;
  ::getsockname(ecoute_, reinterpret_cast<sockaddr*>(&adresse), &taille);
  port_ = ntohs(adresse.sin_port);
  // Started last, once ecoute_ and contexte_ are set, since boucle and servir use both.
  accepteur_ = std::thread([this] { boucle(); });
}

ServeurHttpsEssai::~ServeurHttpsEssai() {
  // Joining the accept thread first stops clients_ from growing. Silent clients then end too,
  // because they wait on arret_.
  arret_ = true;
  if (accepteur_.joinable()) accepteur_.join();
  for (std::thread& t : clients_) t.join();
  if (ecoute_ >= 0) ::close(ecoute_);
  SSL_CTX_free(static_cast<SSL_CTX*>(contexte_));
}

std::string ServeurHttpsEssai::hote() const { return "127.0.0.1:" + std::to_string(port_); }

void ServeurHttpsEssai::route(const std::string& cible, ReponseEssai reponse) {
  std::lock_guard<std::mutex> garde(verrou_);
  routes_[cible] = std::move(reponse);
}

std::vector<std::string> ServeurHttpsEssai::requetes() const {
  std::lock_guard<std::mutex> garde(verrou_);
  return requetes_;
}

void ServeurHttpsEssai::boucle() {
  while (!arret_) {
    pollfd attente{ecoute_, POLLIN, 0};
    // The 50 ms timeout bounds how long a stop request goes unseen.
    if (::poll(&attente, 1, 50) <= 0) continue;
    const int client = ::accept4(ecoute_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // Counted at TCP accept, before any TLS handshake.
    ++connexions_;
    // clients_ is touched only by this thread until the destructor joins it.
    clients_.emplace_back([this, client] { servir(client); });
  }
}

void ServeurHttpsEssai::servir(int client) {
  SSL* ssl = SSL_new(static_cast<SSL_CTX*>(contexte_));
  SSL_set_fd(ssl, client);
  std::string tete;
  if (SSL_accept(ssl) == 1) {
    char tampon[4096];
    // Reads until the blank line ending the headers or 64 KiB. Any body is not read.
    while (tete.find("\r\n\r\n") == std::string::npos && tete.size() < 65536) {
      const int n = SSL_read(ssl, tampon, sizeof tampon);
      if (n <= 0) break;
      tete.append(tampon, static_cast<std::size_t>(n));
    }
  }
  const std::size_t espace1 = tete.find(' ');
  const std::size_t espace2 = tete.find(' ', espace1 + 1);
  // The target is the text between the first two spaces, so "GET /a?b=1 HTTP/1.1" gives "/a?b=1".
  // It is empty when the handshake failed or the line has too few spaces.
  const std::string cible = espace1 != std::string::npos && espace2 != std::string::npos ? tete.substr(espace1 + 1, espace2 - espace1 - 1) : "";
  ReponseEssai reponse{404, "<html><body>Introuvable</body></html>", "text/html"};
  {
    std::lock_guard<std::mutex> garde(verrou_);
    // The head is stored without its blank line. An empty string is stored when nothing was read.
    requetes_.push_back(tete.substr(0, tete.find("\r\n\r\n")));
    auto it = routes_.find(cible);
    if (it == routes_.end()) {
      for (const auto& [motif, r] : routes_) {
        if (!motif.empty() && motif.back() == '*' && cible.starts_with(motif.substr(0, motif.size() - 1))) {
          it = routes_.find(motif);
          break;
        }
      }
    }
    if (it != routes_.end()) reponse = it->second;
  }
  if (reponse.muette) {
    while (!arret_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } else if (!tete.empty()) {
    // A redirection always answers 302, whatever status was set.
    const int status = reponse.redirection.empty() ? reponse.status : 302;
    std::string texte = "HTTP/1.1 " + std::to_string(status) + " " + raison(status) + "\r\nContent-Type: " + reponse.type +
                        "\r\nContent-Length: " + std::to_string(reponse.corps.size()) + "\r\nConnection: close\r\n";
    if (!reponse.redirection.empty()) texte += "Location: " + reponse.redirection + "\r\n";
    texte += "\r\n" + reponse.corps;
    std::size_t envoye = 0;
    while (envoye < texte.size()) {
      // Writes at most 1 MiB per call, looping until everything is sent or a write fails.
      const int n = SSL_write(ssl, texte.data() + envoye, static_cast<int>(std::min<std::size_t>(texte.size() - envoye, 1 << 20)));
      if (n <= 0) break;
      envoye += static_cast<std::size_t>(n);
    }
    SSL_shutdown(ssl);
  }
  SSL_free(ssl);
  ::close(client);
}

}  // namespace talmek::essai
