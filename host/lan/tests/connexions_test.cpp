// Bounded connections: slow or idle clients wait out their time-outs, others are served.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "lan/serveur_http.h"
#include "outils.h"

namespace talmek::lan::essais {
namespace {

namespace pf = talmek::plateforme;

/** Starts `serveur` on a loopback port of the system's choice; returns the port and the run flag. */
std::pair<std::uint16_t, std::shared_ptr<std::atomic<bool>>> lancerEnLocal(ServeurHttp& serveur) {
  std::string cause;
  pf::Socket ecoute = pf::ouvrirEcouteTcp(0x7F000001u, 0, cause);
  if (!ecoute.valide()) throw std::runtime_error("écoute impossible : " + cause);
  const auto locale = pf::adresseLocale(ecoute, cause);
  if (!locale || !pf::rendreNonBloquant(ecoute, cause)) throw std::runtime_error("écoute inutilisable : " + cause);
  auto actif = std::make_shared<std::atomic<bool>>(true);
  serveur.lancer(std::move(ecoute), actif);
  return {locale->port, actif};
}

class Connections : public ServeurEssai {
 protected:
  void SetUp() override {
    ServeurEssai::SetUp();
    options_.connexions.connexionsMax = 4;
    options_.connexions.connexionsParAdresse = 2;
    options_.connexions.attentesParAdresse = 1;
    options_.connexions.delaiMs = 400;
    options_.connexions.lectureMaxMs = 2000;
  }
};

TEST_F(Connections, SilentClientsDoNotBlockOthers) {
  demarrer();
  pf::Socket muet1 = ouvrirConnexion(port_, "127.0.0.2");
  pf::Socket muet2 = ouvrirConnexion(port_, "127.0.0.2");
  // Give the accept loop time to take them (polled every 30 ms).
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  pf::Socket enAttente = ouvrirConnexion(port_, "127.0.0.2");  // beyond its address's share: waits
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  pf::Socket enTrop = ouvrirConnexion(port_, "127.0.0.2");
  EXPECT_EQ(etatLecture(enTrop, 3000), -1) << "beyond the waiting list of its address: closed unanswered";
  EXPECT_EQ(etatLecture(muet1, 0), 0) << "the first two are still waiting for their request";
  ReponseBrute autre = envoyerBrut(port_, requeteTexte("GET", "/api/wifi/info", port_), "127.0.0.3");
  EXPECT_EQ(autre.code, 200) << "another device is served meanwhile";
  // The waiting connection is served once one of its address's idle ones has timed out.
  ASSERT_TRUE(pf::envoyerTout(enAttente, requeteTexte("GET", "/api/wifi/info", port_)));
  EXPECT_EQ(lireReponse(enAttente).code, 200);
  EXPECT_EQ(etatLecture(muet1, 5000), -1) << "the read time-out closes an idle connection";
  EXPECT_EQ(etatLecture(muet2, 5000), -1);
}

TEST_F(Connections, SlowClientCutByTotalReadTime) {
  demarrer();
  pf::Socket lent = ouvrirConnexion(port_, "127.0.0.2");
  const std::string tete = requeteTexte("GET", "/api/wifi/info", port_);
  bool ferme = false;
  // One byte every 300 ms: each read is within the 400 ms time-out, the whole never ends.
  for (std::size_t i = 0; i < tete.size() - 3 && !ferme; ++i) {
    if (!pf::envoyerTout(lent, tete.substr(i, 1))) break;
    ferme = etatLecture(lent, 300) == -1;
  }
  EXPECT_TRUE(ferme);
}

TEST(HttpServer, ConcurrentConnectionsBounded) {
  OptionsConnexions options;
  options.connexionsMax = 3;
  options.connexionsParAdresse = 3;
  std::mutex m;
  std::condition_variable cv;
  int enCours = 0, maximum = 0;
  bool liberer = false;
  ServeurHttp serveur(options, [&](RequeteHttp&) {
    std::unique_lock verrou(m);
    maximum = std::max(maximum, ++enCours);
    cv.notify_all();
    cv.wait(verrou, [&] { return liberer; });
    --enCours;
    return ReponseHttp{200, "text/plain", "ok"};
  });
  const auto [port, actif] = lancerEnLocal(serveur);

  std::vector<std::future<ReponseBrute>> clients;
  for (int i = 0; i < 6; ++i)
    clients.push_back(std::async(std::launch::async, [port, i] {
      return envoyerBrut(port, requeteTexte("GET", "/", port), "127.0.0." + std::to_string(10 + i));
    }));
  {
    std::unique_lock verrou(m);
    ASSERT_TRUE(cv.wait_for(verrou, std::chrono::seconds(10), [&] { return enCours == 3; }));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // others would have come in by now
  {
    std::lock_guard verrou(m);
    EXPECT_EQ(enCours, 3);
    EXPECT_EQ(serveur.connexionsEnCours(), 3) << "further connections wait their turn";
    liberer = true;
  }
  cv.notify_all();
  for (auto& c : clients) EXPECT_EQ(c.get().corps, "ok");
  EXPECT_EQ(maximum, 3);
  actif->store(false);
}

}  // namespace
}  // namespace talmek::lan::essais

namespace talmek::lan::essais {
namespace {

TEST(HttpServer, PiecewiseBodySentWhole) {
  // Many pieces, more than the socket takes at once: the partial writes must resume exactly.
  std::vector<std::shared_ptr<const std::string>> morceaux;
  std::string attendu;
  for (int i = 0; i < 300; ++i) {
    auto m = std::make_shared<const std::string>(static_cast<std::size_t>(1 + i * 97 % 60000), static_cast<char>('a' + i % 26));
    attendu += *m;
    morceaux.push_back(std::move(m));
  }
  morceaux.push_back(std::make_shared<const std::string>());
  ServeurHttp serveur(OptionsConnexions{}, [&](RequeteHttp&) {
    ReponseHttp r{200, "application/octet-stream", {}};
    r.morceaux = morceaux;
    return r;
  });
  const auto [port, actif] = lancerEnLocal(serveur);
  ReponseBrute r = envoyerBrut(port, requeteTexte("GET", "/", port));
  EXPECT_EQ(r.entetes["content-length"], std::to_string(attendu.size()));
  EXPECT_TRUE(r.corps == attendu) << r.corps.size() << " / " << attendu.size();
  actif->store(false);
}

}  // namespace
}  // namespace talmek::lan::essais

namespace talmek::lan::essais {
namespace {

// The time allowed for a request grows with the bytes received: a large body that keeps coming
// at a fair rate is read to its end past lectureMaxMs (a whole snapshot through the headless
// host's bridge on a loaded machine); a trickle below the minimal rate is still cut.
TEST(HttpServer, SteadyLargeBodyReadWholeTrickleCut) {
  OptionsConnexions options;
  options.delaiMs = 400;
  options.lectureMaxMs = 1000;
  options.debitMinimal = 64u << 10;
  options.limiteCorps = 8u << 20;
  ServeurHttp serveur(options, [](RequeteHttp& r) { return ReponseHttp{200, "text/plain", std::to_string(r.corps.size())}; });
  const auto [port, actif] = lancerEnLocal(serveur);

  // Sends `morceaux` pieces of `taille` bytes, one every `intervalleMs`, until the server answers
  // or closes (a body cut short is handled with what arrived); the answer.
  auto envoyer = [port](std::size_t morceaux, std::size_t taille, int intervalleMs) -> ReponseBrute {
    pf::Socket s = ouvrirConnexion(port);
    const std::string longueur = "Content-Length: " + std::to_string(morceaux * taille) + "\r\n";
    if (!pf::envoyerTout(s, requeteTexte("POST", "/", port, "", "", std::nullopt, longueur))) return {};
    const std::string morceau(taille, 'x');
    for (std::size_t i = 0; i < morceaux; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(intervalleMs));
      if (etatLecture(s, 0) != 0 || !pf::envoyerTout(s, morceau)) break;
    }
    return lireReponse(s);
  };
  const auto debut = std::chrono::steady_clock::now();
  ReponseBrute regulier = envoyer(20, 16u << 10, 100);  // 320 KiB at about 160 KiB/s: 2 s
  EXPECT_GT(std::chrono::steady_clock::now() - debut, std::chrono::milliseconds(1500));
  EXPECT_EQ(regulier.code, 200);
  EXPECT_EQ(regulier.corps, std::to_string(20u * (16u << 10))) << "read whole past the 1 s allowed before its bytes";
  ReponseBrute filet = envoyer(40, 1024, 100);  // 10 KiB/s for 4 s: below the rate
  EXPECT_NE(filet.corps, std::to_string(40 * 1024)) << "a trickle is cut before its end";
  actif->store(false);
}

}  // namespace
}  // namespace talmek::lan::essais

#ifdef __linux__

namespace talmek::lan::essais {
namespace {

std::size_t filsDuProcessus() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// Once the server is destroyed none of its threads is left, not even one still ending: the
// process may exit, or the memory the threads used be freed, right away.
TEST(HttpServer, NoThreadOutlivesTheServer) {
  const std::size_t avant = filsDuProcessus();
  for (int tour = 0; tour < 20; ++tour) {
    auto serveur = std::make_unique<ServeurHttp>(OptionsConnexions{}, [](RequeteHttp&) { return ReponseHttp{200, "text/plain", "ok"}; });
    const auto [port, actif] = lancerEnLocal(*serveur);
    {
      // The clients' threads are joined when their futures go.
      std::vector<std::future<ReponseBrute>> clients;
      for (int i = 0; i < 4; ++i)
        clients.push_back(std::async(std::launch::async, [port] { return envoyerBrut(port, requeteTexte("GET", "/", port)); }));
      for (auto& c : clients) EXPECT_EQ(c.get().corps, "ok");
    }
    actif->store(false);
    serveur.reset();
    ASSERT_EQ(filsDuProcessus(), avant) << "round " << tour;
  }
}

}  // namespace
}  // namespace talmek::lan::essais
#endif
