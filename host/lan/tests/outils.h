#pragma once
// Test helpers: a real socket client, a controllable clock, a temporary folder and a fixture
// that runs the team server on loopback with a small snapshot.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "lan/partage_wifi.h"

namespace talmek::lan::essais {

class HorlogeFactice {
 public:
  explicit HorlogeFactice(std::int64_t depart = 1'700'000'000'000) : ms_(std::make_shared<std::atomic<std::int64_t>>(depart)) {}
  Horloge fonction() const {
    return [ms = ms_] { return ms->load(); };
  }
  std::int64_t maintenant() const { return ms_->load(); }
  void avancer(std::int64_t ms) { ms_->fetch_add(ms); }

 private:
  std::shared_ptr<std::atomic<std::int64_t>> ms_;
};

class DossierTemporaire {
 public:
  DossierTemporaire();
  ~DossierTemporaire();
  const std::filesystem::path& chemin() const { return chemin_; }

 private:
  std::filesystem::path chemin_;
};

struct ReponseBrute {
  bool recue = false;  // at least a status line came back
  int code = 0;
  std::string brut;
  std::map<std::string, std::string> entetes;  // names in lower case
  std::string corps;
  json enJson() const;
};

/** Reads until the peer closes and splits the answer. */
ReponseBrute lireReponse(const plateforme::Socket& socket);

/** Sends raw bytes to 127.0.0.1:port (optionally from another loopback source) and reads until the server closes. */
ReponseBrute envoyerBrut(std::uint16_t port, std::string_view octets, std::optional<std::string> source = std::nullopt);

/** A request text with Host, Content-Length and, when given, the bearer token and further header lines. */
std::string requeteTexte(std::string_view methode, std::string_view cible, std::uint16_t port,
                         std::string_view corps = "", std::string_view jeton = "",
                         std::optional<std::string> hote = std::nullopt, std::string_view autresEntetes = "");

/** A port that was free a moment ago. */
std::uint16_t portLibre();

/** A loopback client socket connected to the port (kept open by the caller). */
plateforme::Socket ouvrirConnexion(std::uint16_t port, std::optional<std::string> source = std::nullopt);

/** Bytes readable without waiting: -1 when the peer closed (or reset), 0 when nothing yet, else > 0. */
int etatLecture(const plateforme::Socket& socket, int attenteMs);

/** 64-hex strings standing for PBKDF2 results. */
std::string hex64(char c);

/**
 * Snapshot with: the owner "Patron" (PIN only), alice (operateur, PIN + password), bob (lecteur),
 * gina (gestionnaire), neo (first access), rev (revoked), sansmdp (operateur, PIN only);
 * invitation codes 111111 (neo), 222222 (expired), 333333 (used), 444444 (cancelled),
 * 555555 (revoked account), 121212 (the owner); tables flotte_vehicules with v1 (version 5)
 * and flotte_conducteurs, empty.
 */
json instantaneDeBase();

class ServeurEssai : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  /** Options of the next server (clock, folder, assets, probe); change before demarrer(). */
  OptionsPartageWifi options_;
  DossierTemporaire dossier_;
  HorlogeFactice horloge_;
  std::unique_ptr<PartageWifi> partage_;
  std::uint16_t port_ = 0;

  void creer();
  json demarrer(const json& instantane = instantaneDeBase());
  /** Destroys the server object (as a process ending) and creates a new one on the same folder. */
  void redemarrerProcessus();

  ReponseBrute get(std::string_view cible, std::string_view jeton = "");
  ReponseBrute post(std::string_view cible, const json& corps, std::string_view jeton = "");
  /** The same from another loopback address (another device, as the server sees it). */
  ReponseBrute postDepuis(const std::string& source, std::string_view cible, const json& corps);
  /** Logs in and returns the token (fails the test otherwise). */
  std::string connecter(std::string_view identifiant, const json& extra = json::object());
  json mutation(std::string_view jeton, const json& demande, int codeAttendu);
  /** The main device's pull cycle: pulls, then acknowledges every change it was given. */
  json tirer();
  /** A pull alone: the changes stay on the server. */
  json tirerSansAcquitter();
  /** acquitter_mutations_wifi with this list of operation ids; its answer. */
  json acquitter(const json& opUuids);
};

}  // namespace talmek::lan::essais
