// The state file: what it holds, what a new process restores from it.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <fstream>
#include <sstream>

#include "lan/fichier_etat.h"
#include "lan/instantane.h"
#include "lan/jeton.h"
#include "lan/sessions.h"
#include "outils.h"

namespace talmek::lan::essais {
namespace {

// Reads the whole file as bytes. A missing file gives an empty string.
std::string lireFichier(const std::filesystem::path& chemin) {
  std::ifstream f(chemin, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

class Persistence : public ServeurEssai {
 protected:
  // The "TALMEK" folder comes from SetUp, and the middle component is the package identifier from
  // the snapshot.
  std::filesystem::path fichier() const {
    return dossier_.chemin() / "TALMEK" / "com.talmek.flotix" / "wifi_state.json";
  }
};

// umask(0) and all-permission folder and temporary file mean any owner-only mode seen afterwards
// was set by the server itself.
TEST_F(Persistence, PlacePermissionsAndNoClearTokens) {
  // Owner-only however permissive the process's mask, and whatever stood at the temporary name.
#if !defined(_WIN32)
  const mode_t masque = ::umask(0);
#endif
  std::filesystem::create_directories(fichier().parent_path());
  std::filesystem::permissions(fichier().parent_path(), std::filesystem::perms::all);
  { std::ofstream(fichier().string() + ".tmp") << "ancien"; }
  std::filesystem::permissions(fichier().string() + ".tmp", std::filesystem::perms::all);
  demarrer();
  // Logging in makes the server save its state. After that the file must exist, the stale .tmp
  // must be gone and the permissions must be tightened.
  const std::string jeton = connecter("alice");
#if !defined(_WIN32)
  ::umask(masque);
#endif
  ASSERT_TRUE(std::filesystem::exists(fichier()));
  EXPECT_FALSE(std::filesystem::exists(fichier().string() + ".tmp"));
  EXPECT_EQ(partage_->cheminFichierEtat(), fichier());
#if !defined(_WIN32)  // on Windows the per-user ACL of the local application data folder applies
  struct stat s {};
  ASSERT_EQ(::stat(fichier().c_str(), &s), 0);
  EXPECT_EQ(s.st_mode & 0777, 0600);
  ASSERT_EQ(::stat(fichier().parent_path().c_str(), &s), 0);
  EXPECT_EQ(s.st_mode & 0777, 0700);
#endif
  const std::string contenu = lireFichier(fichier());
  EXPECT_EQ(contenu.find(jeton), std::string::npos) << "the token itself is never written";
  json j = json::parse(contenu);
  ASSERT_EQ(j["sessions"].size(), 1u);
  // Only the SHA-256 hex of the token is kept, so the token never appears in the file.
  EXPECT_EQ(j["sessions"][0]["token"], sha256Hex(jeton));
  EXPECT_EQ(j["revision"], 1);
  EXPECT_EQ(j["applied_op_uuids"], json::array());
}

TEST_F(Persistence, RoundTripAcrossProcessRestart) {
  demarrer();
  const std::string alice = connecter("alice");
  const std::string gina = connecter("gina");
  const std::string bob = connecter("bob");
  // The first-access login for neo also carries a new salt and new hashes. These are pulled later
  // as comptes_maj.
  json premier{{"identifiant", "neo"},      {"pin_hash_hex", hex64('1')},         {"mot_de_passe_hash_hex", hex64('2')},
               {"nouveau_sel_hex", "abcd"}, {"nouveau_pin_hash_hex", hex64('7')}, {"nouveau_mdp_hash_hex", hex64('8')}};
  ASSERT_EQ(post("/api/wifi/login", premier).code, 200);
  // Joining with invitation 111111 is what later shows up as the invitation status "reservee".
  ASSERT_EQ(post("/api/wifi/rejoindre", {{"code", "111111"}}).code, 200);
  mutation(gina, {{"op_uuid", "op-n"}, {"type", "upsert"}, {"table", "flotte_conducteurs"}, {"record", {{"id", "n1"}}}}, 200);
  mutation(gina, {{"op_uuid", "op-d"}, {"type", "delete"}, {"table", "flotte_vehicules"}, {"id", "v1"}}, 200);
  ASSERT_EQ(post("/api/wifi/logout", json::object(), bob).code, 200);
  // Taken before the restart. The restarted server's revision must equal it, even though the
  // snapshot it is restarted with is older.
  const std::uint64_t revision = json::parse(partage_->statutTexte())["revision"];

  // The application closes before the main device pulled; it starts again with its (older) data.
  redemarrerProcessus();
  json statut = demarrer(instantaneDeBase());
  EXPECT_EQ(statut["revision"], revision) << "the larger of the file's and the new snapshot's";
  EXPECT_EQ(statut["sessions"].size(), 3u) << "alice, gina, neo; bob's revoked session is dropped";
  EXPECT_EQ(get("/api/wifi/snapshot", alice).code, 200);
  EXPECT_EQ(get("/api/wifi/snapshot", bob).code, 401);

  json instant = get("/api/wifi/snapshot", gina).enJson();
  bool n1 = false, v1 = false;
  for (const auto& r : instant["tables"]["flotte_conducteurs"]) n1 = n1 || r["id"] == "n1";
  for (const auto& r : instant["tables"]["flotte_vehicules"]) v1 = v1 || r["id"] == "v1";
  EXPECT_TRUE(n1) << "the accepted upsert is still shown";
  EXPECT_FALSE(v1) << "the accepted delete is still applied";
  // The accepted delete of v1 is kept as exactly one tombstone.
  ASSERT_EQ(instant["tombstones"].size(), 1u);
  // Replaying op-n is reported as idempotent because the list of applied operation ids was
  // restored.
  EXPECT_EQ(mutation(gina, {{"op_uuid", "op-n"}, {"type", "upsert"}, {"table", "flotte_conducteurs"}, {"record", {{"id", "n1"}}}}, 200)["idempotent"], true);
  // neo logs in with the new hashes from the first access, so the account change survived the
  // restart.
  EXPECT_EQ(post("/api/wifi/login", {{"identifiant", "neo"}, {"pin_hash_hex", hex64('7')}, {"mot_de_passe_hash_hex", hex64('8')}}).code, 200);

  // Pending changes come back in the order they were accepted: op-n, then op-d.
  json tire = tirer();
  ASSERT_EQ(tire["mutations"].size(), 2u);
  EXPECT_EQ(tire["mutations"][0]["op_uuid"], "op-n");
  EXPECT_EQ(tire["mutations"][1]["op_uuid"], "op-d");
  ASSERT_EQ(tire["comptes_maj"].size(), 1u);
  EXPECT_EQ(tire["comptes_maj"][0]["sel_hex"], "abcd");
  ASSERT_EQ(tire["invitations_maj"].size(), 1u);
  EXPECT_EQ(tire["invitations_maj"][0]["statut"], "reservee");

  // Once pulled, a further restart has nothing pending.
  redemarrerProcessus();
  demarrer(instantaneDeBase());
  json vide = tirer();
  EXPECT_EQ(vide["mutations"], json::array());
  // After that full pull, no account or invitation updates remain, so these keys are absent
  // (null).
  EXPECT_TRUE(vide["comptes_maj"].is_null());
  EXPECT_TRUE(vide["invitations_maj"].is_null());
}

// A change pulled but not acknowledged (the main device could not store it) is still on the
// server after the process restarts, and is given again; once acknowledged, it is gone for good.
TEST_F(Persistence, UnacknowledgedChangesSurviveRestart) {
  demarrer();
  const std::string gina = connecter("gina");
  for (const auto& [op, id] : {std::pair{"op-1", "n1"}, std::pair{"op-2", "n2"}})
    mutation(gina, {{"op_uuid", op}, {"type", "upsert"}, {"table", "flotte_conducteurs"}, {"record", {{"id", id}, {"nom", "Kasa"}}}},
             200);
  json avant = tirerSansAcquitter();
  ASSERT_EQ(avant["mutations"].size(), 2u);
  // Only op-2 is acknowledged. op-1 was handed out but is still pending.
  acquitter({"op-2"});

  redemarrerProcessus();
  demarrer(instantaneDeBase());
  json apres = tirerSansAcquitter();
  ASSERT_EQ(apres["mutations"].size(), 1u);
  // The change given again is identical to the one handed out before the restart.
  EXPECT_EQ(apres["mutations"][0], avant["mutations"][0]);
  EXPECT_EQ(acquitter({"op-1"})["acquittees"], 1) << "handed over again by this process's pull";

  redemarrerProcessus();
  demarrer(instantaneDeBase());
  EXPECT_EQ(tirerSansAcquitter()["mutations"], json::array());
  // The file on disk holds no mutations either, not just the memory of the new process.
  EXPECT_EQ(json::parse(lireFichier(fichier()))["mutations"], json::array());
}

// A link planted at the temporary name is removed, never written through. (Wine, where the
// Windows suites run, cannot create symbolic links: the case is checked on POSIX systems.)
#ifndef _WIN32
TEST_F(Persistence, LinkAtTemporaryNameNotFollowed) {
  const auto cible = dossier_.chemin() / "autre-fichier.txt";
  { std::ofstream(cible) << "intact"; }
  std::filesystem::create_directories(fichier().parent_path());
  // The temporary name is a symbolic link to a file outside the state folder. Saving must leave
  // that file's text untouched.
  std::filesystem::create_symlink(cible, fichier().string() + ".tmp");
  demarrer();
  connecter("alice");
  EXPECT_EQ(lireFichier(cible), "intact");
  EXPECT_FALSE(std::filesystem::is_symlink(fichier()));
  EXPECT_EQ(json::parse(lireFichier(fichier()))["sessions"].size(), 1u);
}
#endif

// Repeated saves of one record wait as one change: the file holds it once.
TEST_F(Persistence, RepeatedUpsertsKeepFileSmall) {
  demarrer();
  const std::string gina = connecter("gina");
  // Twenty saves of about 60,000 characters each would reach about 1.2 MB if all were kept. The
  // 100,000-byte limit proves only the last one is stored.
  const std::string grand(60'000, 'x');
  for (int i = 0; i < 20; ++i)
    mutation(gina, {{"op_uuid", "op-" + std::to_string(i)}, {"type", "upsert"}, {"table", "flotte_vehicules"},
                    {"record", {{"id", "v1"}, {"notes", grand + std::to_string(i)}}}}, 200);
  EXPECT_LT(std::filesystem::file_size(fichier()), 100'000u);
  json contenu = json::parse(lireFichier(fichier()));
  ASSERT_EQ(contenu["mutations"].size(), 1u);
  EXPECT_EQ(contenu["mutations"][0]["record"]["notes"], grand + "19");
  EXPECT_EQ(contenu["mutations"][0]["op_uuid"], "op-19");
  json tire = tirer();
  ASSERT_EQ(tire["mutations"].size(), 1u);
  // v1 starts at version 5 in the snapshot, and 20 saves bring it to 25.
  EXPECT_EQ(tire["mutations"][0]["record"]["version_enregistrement"], 25) << "every save counted in the version";
}

TEST_F(Persistence, RevokingRestoredSession) {
  demarrer();
  const std::string jeton = connecter("alice");
  redemarrerProcessus();
  json statut = demarrer();
  ASSERT_EQ(statut["sessions"].size(), 1u);
  partage_->revoquer(statut["sessions"][0]["token"].get<std::string>());
  EXPECT_EQ(get("/api/wifi/snapshot", jeton).enJson()["erreur"], "Session révoquée par le Propriétaire.");
  redemarrerProcessus();
  EXPECT_EQ(demarrer()["sessions"].size(), 0u) << "revoked: dropped at the next start";
}

TEST_F(Persistence, ExpiredSessionsDropped) {
  demarrer();
  connecter("alice");
  // 86,400,000 ms is 24 hours. The session has expired by the time the server is restarted.
  horloge_.avancer(86'400'000);
  redemarrerProcessus();
  EXPECT_EQ(demarrer()["sessions"].size(), 0u);
  // Checks the in-memory state directly, not just the status the server reports.
  EXPECT_TRUE(partage_->avecEtat([](EtatPartageWifi& e) { return e.sessions.empty(); }));
}

TEST_F(Persistence, StopRestartInProcessKeepsActivityInMemory) {
  demarrer();
  const std::string jeton = connecter("alice");
  // The request at 4 minutes updates activity in memory only. A stop and start that reread the
  // file would date the activity back to the login, 8 minutes before the second request.
  horloge_.avancer(240'000);
  ASSERT_EQ(get("/api/wifi/snapshot", jeton).code, 200);  // activity kept in memory only
  partage_->arreter();
  demarrer();
  horloge_.avancer(240'000);
  EXPECT_EQ(get("/api/wifi/snapshot", jeton).code, 200) << "the file is not read again over newer memory";
}

TEST_F(Persistence, UnreadableOrMissingFileHasNoEffect) {
  std::filesystem::create_directories(fichier().parent_path());
  { std::ofstream(fichier()) << "{pas du json"; }
  json statut = demarrer();
  EXPECT_EQ(statut["revision"], 1);
  EXPECT_EQ(get("/api/wifi/info").code, 200);
  partage_.reset();
  // With no application folder, no state file path is kept, and logging in still works from memory
  // alone.
  options_.dossierApplication.reset();
  creer();
  demarrer();
  EXPECT_EQ(partage_->cheminFichierEtat(), std::nullopt);
  EXPECT_FALSE(connecter("alice").empty()) << "works from memory";
}

TEST(StateFile, ContentAndRestore) {
  EtatPartageWifi a;
  appliquerInstantane(a, instantaneDeBase());
  Session s;
  s.empreinte = sha256Hex("jeton");
  s.compte_id = "c-alice";
  s.derniere_activite_ms = 5;
  s.expire_le_ms = 2'000'000'000'000;
  a.sessions.push_back(s);
  a.applied_op_uuids.ajouter("x");
  a.applied_op_uuids.ajouter("y");
  a.modificationsComptes["c-neo"] = {"s", "p", "m"};
  a.modificationsInvitations["111111"] = "consommee";
  json contenu = contenuFichierEtat(a);
  EtatPartageWifi b;
  // b's revision is set high before its snapshot is applied. The final check therefore shows the
  // restore keeps whichever revision is larger.
  b.revision = 100;
  appliquerInstantane(b, instantaneDeBase());
  // The time passed is before the session's expiry of 2,000,000,000,000 ms, so the session is
  // kept.
  restaurerFichierEtat(b, json::parse(versTexte(contenu)), 1'700'000'000'000);
  ASSERT_EQ(b.sessions.size(), 1u);
  EXPECT_EQ(versJson(b.sessions[0]), versJson(s));
  EXPECT_EQ(std::vector<std::string>(b.applied_op_uuids.ordre().begin(), b.applied_op_uuids.ordre().end()),
            (std::vector<std::string>{"x", "y"}));
  EXPECT_TRUE(b.applied_op_uuids.contient("y"));
  EXPECT_EQ(b.revision, 101u) << "the larger of the two";
  // comptes[4] is c-neo. The second of the three values stored for it is its PIN hash.
  EXPECT_EQ(b.comptes[4]["pin_hash_hex"], "p");
  // invitations[0] is code 111111, whose recorded change was "consommee".
  EXPECT_EQ(b.invitations[0]["statut"], "consommee");
}

}  // namespace
}  // namespace talmek::lan::essais
