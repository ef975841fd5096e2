// Listener: port search, local address, start and stop, request limits on a real socket.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "lan/serveur_http.h"
#include "outils.h"

namespace talmek::lan::essais {
namespace {

namespace pf = talmek::plateforme;

// A port P such that P..P+n-1 are all free now (held open while searching, then released).
std::uint16_t blocLibre(int n) {
  // Candidate bases step by 37 from 41000 up to 59999, and each base is tried by binding n
  // consecutive ports on any address. Example: with n = 3, if 41001 is taken the block at 41000
  // fails and 41037 is tried next.
  for (std::uint16_t base = 41000; base < 60000; base += 37) {
    // The sockets stay in this vector so every port of the block remains taken while the next one
    // is tried. Leaving the loop body closes them all, so a returned block is free again for the
    // caller.
    std::vector<pf::Socket> tenus;
    std::string cause;
    for (int i = 0; i < n; ++i) {
      pf::Socket s = pf::ouvrirEcouteTcp(0, static_cast<std::uint16_t>(base + i), cause);
      if (!s.valide()) break;
      tenus.push_back(std::move(s));
    }
    // A short block means a bind failed: its held sockets are dropped and the next base is tried.
    if (static_cast<int>(tenus.size()) == n) return base;
  }
  // ADD_FAILURE marks the test as failed without stopping it, so the caller goes on with port 0.
  ADD_FAILURE() << "aucun bloc de ports libres";
  return 0;
}

Sonde sansReseau() {
  return [](pf::AdresseIPv4) -> std::optional<std::uint32_t> { return std::nullopt; };
}

TEST(StartListening, BusyPortMovesToNext) {
  std::uint16_t p = blocLibre(3);
  std::string cause;
  // Holding p forces demarrerEcoute to skip it. blocLibre found p+1 free, which is why the test
  // expects exactly p + 1.
  pf::Socket occupe = pf::ouvrirEcouteTcp(0, p, cause);
  ASSERT_TRUE(occupe.valide());
  Ecoute e = demarrerEcoute(p, sansReseau());
  ASSERT_TRUE(e.erreur.empty()) << e.erreur;
  EXPECT_EQ(e.port, p + 1);
  EXPECT_EQ(e.ip, "127.0.0.1");
}

TEST(StartListening, TenBusyPortsThenSystemPort) {
  std::uint16_t p = blocLibre(10);
  std::vector<pf::Socket> occupes;
  std::string cause;
  // All ten ports tried from p are held, so the server must fall back on a port chosen by the
  // system, which lies outside p..p+9.
  for (int i = 0; i < 10; ++i) occupes.push_back(pf::ouvrirEcouteTcp(0, static_cast<std::uint16_t>(p + i), cause));
  Ecoute e = demarrerEcoute(p, sansReseau());
  ASSERT_TRUE(e.erreur.empty()) << e.erreur;
  EXPECT_NE(e.port, 0);
  EXPECT_TRUE(e.port < p || e.port > p + 9) << e.port;
}

TEST(StartListening, PortZeroMeans47820) {
  std::string cause;
  {
    // The probe socket is scoped so it closes before demarrerEcoute binds the same port. The test
    // is skipped rather than failed when another program holds that port, and the range check
    // allows a move upward.
    pf::Socket essai = pf::ouvrirEcouteTcp(0, kPortParDefaut, cause);
    if (!essai.valide()) GTEST_SKIP() << "47820 est pris sur cette machine";
  }
  Ecoute e = demarrerEcoute(0, sansReseau());
  ASSERT_TRUE(e.erreur.empty()) << e.erreur;
  EXPECT_GE(e.port, 47820);
  EXPECT_LE(e.port, 47829);
}

TEST(LocalAddress, TargetsInOrderAndAddressesSkipped) {
  std::vector<std::string> sondees;
  // Builds a probe that records each target as "host:port" and answers with the address mapped to
  // that host, or with nothing. reponses is captured by value so each probe owns its map, while
  // sondees is shared and accumulates across calls.
  auto enregistreuse = [&](std::map<std::string, std::string> reponses) {
    return [&sondees, reponses](pf::AdresseIPv4 cible) -> std::optional<std::uint32_t> {
      sondees.push_back(pf::texteIPv4(cible.hote) + ":" + std::to_string(cible.port));
      auto it = reponses.find(pf::texteIPv4(cible.hote));
      if (it == reponses.end()) return std::nullopt;
      return pf::analyserIPv4(it->second);
    };
  };
  // With no answers, every target is probed in the listed order before the fallback.
  EXPECT_EQ(detecterAdresseLocale(enregistreuse({})), "127.0.0.1");
  EXPECT_EQ(sondees, (std::vector<std::string>{"192.168.1.1:80", "192.168.0.1:80", "192.168.137.1:80",
                                               "192.168.43.1:80", "10.0.0.1:80", "172.16.0.1:80", "8.8.8.8:80"}));
  struct Cas {
    std::map<std::string, std::string> reponses;
    std::string attendu;
  };
  for (const Cas& c : {
           Cas{{{"192.168.1.1", "127.0.0.1"}, {"8.8.8.8", "127.0.1.1"}}, "127.0.0.1"},      // loopback only
           Cas{{{"192.168.1.1", "169.254.3.4"}, {"10.0.0.1", "0.0.0.0"}}, "127.0.0.1"},     // link-local, any
           Cas{{{"192.168.0.1", "192.168.0.12"}, {"10.0.0.1", "10.1.2.3"}}, "192.168.0.12"},  // earliest target wins
           Cas{{{"192.168.1.1", "169.254.0.9"}, {"8.8.8.8", "172.20.1.5"}}, "172.20.1.5"},
       })
    EXPECT_EQ(detecterAdresseLocale(enregistreuse(c.reponses)), c.attendu);
}

class Server : public ServeurEssai {};

TEST_F(Server, StatusWithLoopbackOnly) {
  json statut = demarrer();
  EXPECT_EQ(statut["actif"], true);
  EXPECT_EQ(statut["ip"], "127.0.0.1");
  EXPECT_EQ(statut["url_base"], "http://127.0.0.1:" + std::to_string(port_));
  EXPECT_EQ(statut["sessions"], json::array());
  EXPECT_EQ(get("/api/wifi/info").code, 200);
}

TEST_F(Server, StopAndRestartKeepSessionsQueueAndRevision) {
  demarrer();
  std::string jeton = connecter("gina");
  mutation(jeton, {{"op_uuid", "op-1"}, {"type", "upsert"}, {"table", "flotte_conducteurs"}, {"record", {{"id", "d1"}}}}, 200);
  const std::uint16_t ancienPort = port_;
  partage_->arreter();
  EXPECT_FALSE(partage_->actif());
  json arrete = json::parse(partage_->statutTexte());
  EXPECT_EQ(arrete["actif"], false);
  EXPECT_EQ(arrete["url_base"], "");
  // The listener closes within one poll of the flag: new connections are refused.
  bool ferme = false;
  for (int i = 0; i < 200 && !ferme; ++i) {
    std::string cause;
    pf::Socket s = pf::connecterTcp({0x7F000001u, ancienPort}, std::nullopt, cause);
    ferme = !s.valide();
    if (!ferme) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(ferme);

  // The revision read from the stopped status must come back unchanged after the restart, even
  // though the restart was given an unparseable snapshot.
  std::uint64_t revisionAvant = arrete["revision"];
  json statut = json::parse(partage_->demarrer(ancienPort, "pas du json"));  // invalid snapshot: ignored
  port_ = statut["port"];
  EXPECT_EQ(port_, ancienPort) << "the old listener is closed before the new bind";
  EXPECT_EQ(statut["revision"], revisionAvant);
  EXPECT_EQ(statut["sessions"].size(), 1u);
  EXPECT_EQ(get("/api/wifi/snapshot", jeton).code, 200) << "the session is still valid";
  json tire = tirer();
  ASSERT_EQ(tire["mutations"].size(), 1u);
  EXPECT_EQ(tire["mutations"][0]["op_uuid"], "op-1");
}

TEST_F(Server, StartTwiceReturnsStatusWithoutNewPort) {
  demarrer();
  // A second start while running ignores its port 0 and its snapshot and reports the listener
  // already open.
  json second = json::parse(partage_->demarrer(0, versTexte(instantaneDeBase())));
  EXPECT_EQ(second["port"], port_);
  EXPECT_EQ(second["actif"], true);
}

TEST_F(Server, Head70000BytesGetsNoAnswer) {
  demarrer();
  // No blank line ever ends this head, and 70000 bytes is past the head limit, so the connection
  // is closed without a single byte of answer.
  ReponseBrute r = envoyerBrut(port_, "GET / HTTP/1.1\r\nX-Long: " + std::string(70000, 'a'));
  EXPECT_FALSE(r.recue);
  EXPECT_TRUE(r.brut.empty());
  // A request line without a target is dropped in the same way, with no response at all rather
  // than an error status.
  ReponseBrute malforme = envoyerBrut(port_, "GARBAGE\r\n\r\n");
  EXPECT_TRUE(malforme.brut.empty());
  EXPECT_EQ(get("/api/wifi/info").code, 200) << "the server is unaffected";
}

TEST_F(Server, Announced10MBBodyReadUpTo4MiB) {
  demarrer();
  // A login body that is valid JSON only when cut at exactly 4,194,304 bytes.
  std::string debut = R"({"identifiant":"alice","pin_hash_hex":")" + hex64('1') + R"(","mot_de_passe_hash_hex":")" +
                      hex64('2') + R"(","bourrage":")";
  // The padding is 4194304 minus the prefix minus 2 bytes for the closing quote and brace, so the
  // JSON ends exactly at byte 4,194,304.
  std::string corps = debut + std::string(4194304 - debut.size() - 2, 'x') + "\"}";
  ASSERT_EQ(corps.size(), 4194304u);
  corps += std::string(1'000'000, '!');  // beyond the limit: must not be part of the body
  std::string requete = "POST /api/wifi/login HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                        "\r\nContent-Length: 10000000\r\n\r\n" + corps;
  ReponseBrute r = envoyerBrut(port_, requete);
  ASSERT_TRUE(r.recue);
  EXPECT_EQ(r.code, 200) << r.corps;
  EXPECT_TRUE(r.enJson().contains("token"));
}

}  // namespace
}  // namespace talmek::lan::essais
