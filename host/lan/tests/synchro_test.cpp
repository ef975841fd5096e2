// Snapshot and mutate routes, snapshot application and the pull.
#include <gtest/gtest.h>

#include <regex>

#include "../commandes.h"
#include "instantane.h"
#include "outils.h"

namespace talmek::lan::essais {
namespace {

// Checks the Wi-Fi sharing state through the test server: collaborators read /api/wifi/snapshot
// and post mutations, while the main device publishes snapshots with majInstantane or
// majInstantanePartiel, pulls the waiting changes and acknowledges what it stored. upsert and
// suppression build mutation requests, ligne finds a row by id in a read snapshot, and each Sync
// test first starts the server with demarrer, then logs collaborators in with connecter. The tests
// pin down roles, accepted tables and values, the version rule, replay by op_uuid, tombstones, how
// waiting changes lie over newer snapshots until acknowledged, and how rows are held as their sent
// text and shared while unchanged.
json upsert(std::string op, std::string table, json record) {
  return json{{"op_uuid", op}, {"type", "upsert"}, {"table", table}, {"record", record}};
}
// A delete names its row by a top-level id, not by a record.
json suppression(std::string op, std::string table, std::string id) {
  return json{{"op_uuid", op}, {"type", "delete"}, {"table", table}, {"id", id}};
}

// Returns a pointer into instantane, valid only while that json lives, or nullptr when no row of
// the table has that id.
const json* ligne(const json& instantane, const std::string& table, const std::string& id) {
  for (const auto& r : instantane["tables"][table])
    if (r.value("id", "") == id) return &r;
  return nullptr;
}

// Empty subclass giving the fixture's server, clock (horloge_), shared state (partage_) and
// request helpers to every Sync test.
class Sync : public ServeurEssai {};

TEST_F(Sync, CollaboratorSnapshot) {
  demarrer();
  // A token whose writes are refused as a reader is still enough to read the snapshot.
  std::string jeton = connecter("bob");
  ReponseBrute r = get("/api/wifi/snapshot", jeton);
  ASSERT_EQ(r.code, 200);
  json j = r.enJson();
  json base = instantaneDeBase();
  EXPECT_EQ(j["ok"], true);
  // Revision 1 is the state given at start, before any mutation or republication.
  EXPECT_EQ(j["revision"], 1);
  EXPECT_EQ(j["structure"], base["structure"]);
  EXPECT_EQ(j["tables"], base["tables"]);
  // The tombstones array is present even when no delete has happened.
  EXPECT_EQ(j["tombstones"], json::array());
  EXPECT_EQ(j["compte"]["identifiant"], "bob");
  // The collaborator's own account comes back with pin_hash_hex emptied.
  EXPECT_EQ(j["compte"]["pin_hash_hex"], "");
  // Six keys exactly: ok, revision, structure, tables, tombstones and compte.
  EXPECT_EQ(j.size(), 6u);
}

TEST_F(Sync, RolesAndIncompleteRequests) {
  json instantane = instantaneDeBase();
  // Every added account is active and has hashes, so only its role differs; a null role leaves the
  // key out.
  auto compte = [](std::string identifiant, json role) {
    json c{{"id", "c-" + identifiant}, {"identifiant", identifiant}, {"actif", true},
           {"pin_hash_hex", hex64('1')}, {"mot_de_passe_hash_hex", hex64('2')}};
    if (!role.is_null()) c["role"] = role;
    return c;
  };
  for (const auto& [identifiant, role] : std::vector<std::pair<std::string, json>>{
           {"sansrole", nullptr}, {"majuscule", "Lecteur"}, {"espace", "lecteur "}, {"visiteur", "visiteur"},
           {"opmaj", "Operateur"}, {"nombre", 3}})
    instantane["comptes"].push_back(compte(identifiant, role));
  demarrer(instantane);
  // Going by the cases below, the first token is refused as a reader, the second may upsert but
  // not delete, and the third may delete.
  const std::string bob = connecter("bob"), alice = connecter("alice"), gina = connecter("gina");
  struct Cas {
    std::string jeton;
    json demande;
    int code;
    std::string erreur;
  };
  const json rec{{"id", "n1"}};
  const std::string lecture = "Rôle Lecteur : accès strictement en lecture seule.";
  // Role checks come before the parameter checks; an unrecognised text role is quoted exactly,
  // case and trailing space kept, while a missing or non-text role gets the plain reader message.
  std::vector<Cas> cas{
      {bob, upsert("o1", "flotte_vehicules", rec), 403, lecture},
      {connecter("sansrole"), upsert("o2", "flotte_vehicules", rec), 403, lecture},
      // Only the roles that have the right write; any other name reads.
      {connecter("majuscule"), upsert("o2b", "flotte_vehicules", rec), 403, "Rôle « Lecteur » : accès en lecture seule sur le Wi-Fi."},
      {connecter("espace"), upsert("o2c", "flotte_vehicules", rec), 403, "Rôle « lecteur  » : accès en lecture seule sur le Wi-Fi."},
      {connecter("visiteur"), suppression("o2d", "flotte_vehicules", "v1"), 403, "Rôle « visiteur » : accès en lecture seule sur le Wi-Fi."},
      {connecter("opmaj"), upsert("o2e", "flotte_vehicules", rec), 403, "Rôle « Operateur » : accès en lecture seule sur le Wi-Fi."},
      {connecter("nombre"), upsert("o2f", "flotte_vehicules", rec), 403, lecture},  // a role of another type counts as absent
      {alice, suppression("o3", "flotte_vehicules", "v1"), 403,
       "Rôle Opérateur : suppression réservée au Gestionnaire ou au Propriétaire."},
      {alice, {{"op_uuid", "o4"}, {"type", "upsert"}, {"record", rec}}, 400, "Paramètres de mutation incomplets (table/op_uuid)."},
      {alice, {{"type", "upsert"}, {"table", "flotte_vehicules"}, {"record", rec}}, 400, "Paramètres de mutation incomplets (table/op_uuid)."},
      {alice, {{"op_uuid", 7}, {"type", "upsert"}, {"table", "flotte_vehicules"}, {"record", rec}}, 400, "Paramètres de mutation incomplets (table/op_uuid)."},
      {alice, {{"op_uuid", "o5"}, {"type", "upsert"}, {"table", "flotte_vehicules"}}, 400, "Enregistrement manquant."},
      {alice, upsert("o6", "flotte_vehicules", json::array()), 400, "Enregistrement manquant."},
      {alice, upsert("o7", "flotte_vehicules", {{"id", ""}}), 400, "Identifiant d'enregistrement manquant."},
      {alice, upsert("o8", "flotte_vehicules", {{"id", 12}}), 400, "Identifiant d'enregistrement manquant."},
      {gina, {{"op_uuid", "o9"}, {"type", "delete"}, {"table", "flotte_vehicules"}}, 400, "Identifiant à supprimer manquant."},
      {alice, {{"op_uuid", "o10"}, {"type", "purge"}, {"table", "flotte_vehicules"}}, 400, "Type de mutation inconnu."},
  };
  // Only the module tables of the snapshot take changes.
  for (const char* table : {"comptes", "meta", "journal", "parametres", "__proto__", "constructor", "inconnue", "tombstones"}) {
    // Each refused table is tried with an upsert and with a delete, under a token whose role
    // allows both, and each op_uuid is new so none is taken as a replay.
    cas.push_back({gina, upsert(std::string("t-") + table, table, rec), 400,
                   "Table inconnue : seules les fiches des modules peuvent être modifiées."});
    cas.push_back({gina, suppression(std::string("s-") + table, table, "x"), 400,
                   "Table inconnue : seules les fiches des modules peuvent être modifiées."});
  }
  // Every value of a record is text, number, boolean or null.
  for (const auto& [cle, valeur] : std::vector<std::pair<std::string, json>>{
           {"immatriculation", {{"toString", "x"}}}, {"marque", json::array({1, 2})}, {"est_exemple", json::object()},
           {"__proto__", {{"role", "proprietaire"}}}})
    cas.push_back({alice, upsert("v-" + cle, "flotte_vehicules", {{"id", "n2"}, {cle, valeur}}), 400,
                   "Valeur invalide pour le champ « " + cle +
                       " » : seuls un texte, un nombre, oui/non ou une valeur vide sont acceptés."});
  // mutation posts the request and checks its status itself; only the error text is compared here.
  for (const Cas& c : cas) {
    json j = mutation(c.jeton, c.demande, c.code);
    EXPECT_EQ(j["erreur"], c.erreur) << c.demande;
  }
  // tirer returns the queue; it is empty, so none of the refused requests got past its checks.
  EXPECT_EQ(tirer()["mutations"], json::array()) << "nothing refused is queued";
  json lu = get("/api/wifi/snapshot", bob).enJson();
  // A reader's snapshot still matches, and no refused table name was created in it.
  EXPECT_EQ(lu["tables"], instantane["tables"]) << "a reader still reads, and no table was added";
}

// What a collaborator sends is cut to the record's own fields; the metadata is the server's.
TEST_F(Sync, RecordKeepsOwnFieldsAndServerMetadata) {
  json instantane = instantaneDeBase();
  // Besides the record's own values, it carries server-owned fields with wrong values, a prototype
  // name and one more unknown field.
  const json envoye{{"id", "n1"},
                    {"immatriculation", "AB-1"},
                    {"kilometrage", 12000},
                    {"vendu", false},
                    {"note", nullptr},
                    {"est_exemple", true},
                    {"est_formation", true},
                    {"version_enregistrement", 99},
                    {"op_uuid", "autre"},
                    {"cree_le", "1999-01-01T00:00:00.000Z"},
                    {"modifie_le", "x"},
                    {"constructor", "x"},
                    {"cle_etrangere", "y"}};
  // The server sets est_exemple and est_formation to false, starts a new record at version 1,
  // takes op_uuid from the request and dates both stamps from the test clock.
  json attendu{{"id", "n1"},
               {"immatriculation", "AB-1"},
               {"kilometrage", 12000},
               {"vendu", false},
               {"note", nullptr},
               {"est_exemple", false},
               {"est_formation", false},
               {"version_enregistrement", 1},
               {"op_uuid", "op-n1"},
               {"cree_le", isoDepuisMs(horloge_.maintenant())},
               {"modifie_le", isoDepuisMs(horloge_.maintenant())}};
  // Without the module's fields in the snapshot, any name but the prototype ones is kept.
  demarrer(instantane);
  const std::string jeton = connecter("alice");
  // Without a champs list, the unknown cle_etrangere is kept while constructor is dropped.
  json sansSchema = attendu;
  sansSchema["cle_etrangere"] = "y";
  EXPECT_EQ(mutation(jeton, upsert("op-n1", "flotte_conducteurs", envoye), 200)["record"], sansSchema);
  // With them, only those fields stay; the queued record and the snapshot's row agree.
  instantane["champs"] = {{"flotte_conducteurs", {"immatriculation", "kilometrage", "vendu", "note"}}, {"autre", 5}};
  partage_->majInstantane(versTexte(instantane));
  json d = upsert("op-n2", "flotte_conducteurs", envoye);
  // A new id, so the record is created again and its version stays 1.
  d["record"]["id"] = "n2";
  json r = mutation(jeton, d, 200)["record"];
  attendu["id"] = "n2";
  attendu["op_uuid"] = "op-n2";
  EXPECT_EQ(r, attendu);
  // The row served in the snapshot equals the record returned by the mutation.
  EXPECT_EQ(*ligne(get("/api/wifi/snapshot", jeton).enJson(), "flotte_conducteurs", "n2"), attendu);
  json tire = tirer();
  // Both upserts are queued, the one from before the republication first.
  ASSERT_EQ(tire["mutations"].size(), 2u);
  EXPECT_EQ(tire["mutations"][1]["record"], attendu);
}

TEST_F(Sync, VersionRule) {
  json instantane = instantaneDeBase();
  json& rows = instantane["tables"]["flotte_vehicules"];
  rows = json::array();
  for (int i = 1; i <= 6; ++i)
    rows.push_back({{"id", "r" + std::to_string(i)}, {"version_enregistrement", 5}, {"cree_le", "2024-02-01T08:00:00.000Z"}});
  // A version stored as text, to test an unreadable stored version.
  rows.push_back({{"id", "texte"}, {"version_enregistrement", "5"}});
  demarrer(instantane);
  const std::string jeton = connecter("gina");
  struct Cas {
    std::string id;
    json base;  // null: not sent
    bool force;
    int code;
    std::uint64_t version;
  };
  // A base below the stored version conflicts unless forced; otherwise the new version is one past
  // the larger of stored and base (r3: stored 5, base 9, gives 10; r2 forced: stored 5 gives 6). A
  // missing or non-number base skips the check, an unreadable stored version counts as 1 so base 0
  // conflicts, and a new record starts at 1 whatever its base.
  for (const Cas& c : std::vector<Cas>{{"r1", 3, false, 409, 5},
                                        {"r2", 3, true, 200, 6},
                                        {"r3", 9, false, 200, 10},
                                        {"r4", 5, false, 200, 6},
                                        {"r5", nullptr, false, 200, 6},
                                        {"r6", "3", false, 200, 6},  // a base of another type counts as absent
                                        {"texte", 0, false, 409, 1},  // stored version unreadable: counts as 1
                                        {"nouveau", 7, false, 200, 1}}) {
    // The sent cree_le is never kept: an existing row keeps its stored date, a new one gets the
    // clock's.
    json demande = upsert("op-" + c.id, "flotte_vehicules", {{"id", c.id}, {"champ", "x"}, {"cree_le", "faux"}});
    if (!c.base.is_null()) demande["base_version"] = c.base;
    if (c.force) demande["force"] = true;
    json j = mutation(jeton, demande, c.code);
    SCOPED_TRACE(c.id);
    if (c.code == 409) {
      EXPECT_EQ(j["ok"], false);
      EXPECT_EQ(j["conflict"], true);
      EXPECT_EQ(j["erreur"], "Conflit de version : cette fiche a été modifiée ailleurs.");
      EXPECT_EQ(j["current"]["id"], c.id);
      // The conflict reply holds the stored row, without the sent champ.
      EXPECT_EQ(j["current"].value("champ", ""), "") << "the stored row, unchanged";
      EXPECT_TRUE(j.contains("revision"));
      continue;
    }
    EXPECT_EQ(j["record"]["version_enregistrement"], c.version);
    EXPECT_EQ(j["record"]["op_uuid"], "op-" + c.id);
    EXPECT_EQ(j["record"]["est_formation"], false);
    EXPECT_EQ(j["record"]["modifie_le"], isoDepuisMs(horloge_.maintenant()));
    EXPECT_EQ(j["record"]["cree_le"], c.id == "nouveau" ? isoDepuisMs(horloge_.maintenant()) : "2024-02-01T08:00:00.000Z");
  }
  json instant = get("/api/wifi/snapshot", jeton).enJson();
  // The conflict left r1 at 5; r3 took the jump to 10.
  EXPECT_EQ((*ligne(instant, "flotte_vehicules", "r1"))["version_enregistrement"], 5);
  EXPECT_EQ((*ligne(instant, "flotte_vehicules", "r3"))["version_enregistrement"], 10);
  // Six of the eight requests were applied and queued; the two conflicts were not.
  EXPECT_EQ(tirer()["mutations"].size(), 6u);
}

TEST_F(Sync, IdempotentReplay) {
  demarrer();
  const std::string jeton = connecter("alice");
  json d = upsert("op-a", "flotte_conducteurs", {{"id", "d1"}, {"nom", "Kabila"}});
  json premier = mutation(jeton, d, 200);
  json second = mutation(jeton, d, 200);
  // A replay answers only ok, idempotent and the unchanged revision, with no record, and queues
  // nothing.
  EXPECT_EQ(second, (json{{"ok", true}, {"idempotent", true}, {"revision", premier["revision"]}}));
  json tire = tirer();
  EXPECT_EQ(tire["mutations"].size(), 1u);
  // Pulling empties the queue but not the set of applied op_uuid.
  EXPECT_EQ(mutation(jeton, d, 200)["idempotent"], true) << "still known after the pull";
}

TEST_F(Sync, ThousandIdsKept) {
  demarrer();
  const std::string jeton = connecter("gina");
  // A thousand upserts of the same record d, taking it from version 1 to 1000.
  for (int i = 1; i <= 1000; ++i) mutation(jeton, upsert("op-" + std::to_string(i), "flotte_conducteurs", {{"id", "d"}}), 200);
  EXPECT_EQ(mutation(jeton, upsert("op-1", "flotte_conducteurs", {{"id", "d"}}), 200)["idempotent"], true);
  // Deletes are kept and cut like upserts.
  for (int i = 1; i <= 5; ++i) mutation(jeton, suppression("del-" + std::to_string(i), "flotte_conducteurs", "x" + std::to_string(i)), 200);
  // The five deletes bring the applied ids to 1005, so the five oldest, op-1 to op-5, are dropped;
  // del-5 is still known.
  EXPECT_EQ(mutation(jeton, suppression("del-5", "flotte_conducteurs", "x5"), 200)["idempotent"], true);
  // The set is capped at 1000 ids, the oldest leaving first.
  EXPECT_EQ(partage_->avecEtat([](EtatPartageWifi& e) { return e.applied_op_uuids.size(); }), 1000u);
  json rejoue = mutation(jeton, upsert("op-1", "flotte_conducteurs", {{"id", "d"}}), 200);
  EXPECT_FALSE(rejoue.contains("idempotent")) << "forgotten after the cut: applied again";
  // d stood at version 1000, so applying op-1 again gives 1001.
  EXPECT_EQ(rejoue["record"]["version_enregistrement"], 1001);
  // Adding op-1 again pushed out op-6, then the oldest; op-7 is still known and the size stays
  // 1000.
  EXPECT_EQ(mutation(jeton, upsert("op-7", "flotte_conducteurs", {{"id", "d"}}), 200)["idempotent"], true);
  EXPECT_EQ(partage_->avecEtat([](EtatPartageWifi& e) { return e.applied_op_uuids.size(); }), 1000u);
}

TEST_F(Sync, DeleteOfUnknownRecord) {
  demarrer();
  const std::string jeton = connecter("gina");
  json j = mutation(jeton, suppression("op-s", "flotte_vehicules", "absent"), 200);
  // Deleting an id no table holds still succeeds, moves the revision from 1 to 2 and returns no
  // record.
  EXPECT_EQ(j, (json{{"ok", true}, {"revision", 2}}));
  json instant = get("/api/wifi/snapshot", jeton).enJson();
  ASSERT_EQ(instant["tombstones"].size(), 1u);
  json m = instant["tombstones"][0];
  EXPECT_EQ(m["table"], "flotte_vehicules");
  EXPECT_EQ(m["id"], "absent");
  EXPECT_EQ(m["deleted_by"], "gina");
  // deleted_at is an ISO date and time with milliseconds and a Z suffix.
  EXPECT_TRUE(std::regex_match(m["deleted_at"].get<std::string>(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")));
  json tire = tirer();
  ASSERT_EQ(tire["mutations"].size(), 1u);
  EXPECT_EQ(tire["mutations"][0]["type"], "delete");
  // The queued delete carries the name of the collaborator who made it.
  EXPECT_EQ(tire["mutations"][0]["utilisateur"], "gina");
  // Recreating the record removes its tombstone.
  mutation(jeton, upsert("op-r", "flotte_vehicules", {{"id", "absent"}}), 200);
  // An upsert of the same id clears its tombstone.
  EXPECT_EQ(get("/api/wifi/snapshot", jeton).enJson()["tombstones"], json::array());
}

TEST_F(Sync, SnapshotBeforePullKeepsMutationsVisible) {
  demarrer();
  const std::string jeton = connecter("gina");
  mutation(jeton, upsert("op-n", "flotte_conducteurs", {{"id", "n1"}, {"nom", "Mbemba"}}), 200);
  mutation(jeton, suppression("op-d", "flotte_vehicules", "v1"), 200);
  partage_->majInstantane(versTexte(instantaneDeBase()));  // built before the main device pulled
  json instant = get("/api/wifi/snapshot", jeton).enJson();
  EXPECT_NE(ligne(instant, "flotte_conducteurs", "n1"), nullptr);
  // The waiting delete hides v1 even though the new snapshot still holds it.
  EXPECT_EQ(ligne(instant, "flotte_vehicules", "v1"), nullptr);
  ASSERT_EQ(instant["tombstones"].size(), 1u);
  EXPECT_EQ(instant["tombstones"][0]["id"], "v1");
  // 1 at start, 2 and 3 for the two mutations, 4 for the republication.
  EXPECT_EQ(instant["revision"], 4);

  json tire = tirer();
  ASSERT_EQ(tire["mutations"].size(), 2u);
  EXPECT_EQ(tire["mutations"][0]["op_uuid"], "op-n");  // oldest first
  EXPECT_EQ(tire["mutations"][0]["record"]["nom"], "Mbemba");
  EXPECT_EQ(tire["mutations"][0]["utilisateur"], "gina");
  EXPECT_EQ(tire["mutations"][1]["op_uuid"], "op-d");
  // comptes_maj and invitations_maj stay null when no account or invitation changed on the server.
  EXPECT_TRUE(tire["comptes_maj"].is_null());
  EXPECT_TRUE(tire["invitations_maj"].is_null());
  // The pull also lists the sessions, here the one opened by connecter.
  EXPECT_EQ(tire["sessions"].size(), 1u);
  // A pull reports the current revision without moving it.
  EXPECT_EQ(tire["revision"], 4);
  // tirer acknowledges what it pulled, so a second pull finds the queue empty.
  EXPECT_EQ(tirer()["mutations"], json::array());
  partage_->majInstantane(versTexte(instantaneDeBase()));  // after the pull, the snapshot rules again
  EXPECT_EQ(ligne(get("/api/wifi/snapshot", jeton).enJson(), "flotte_conducteurs", "n1"), nullptr);
}

// The main device acknowledges what it stored: until then every pull gives the change again,
// and collaborators keep seeing it over the main device's snapshots.
TEST_F(Sync, PullKeepsChangesUntilAcknowledged) {
  demarrer();
  const std::string gina = connecter("gina");
  mutation(gina, upsert("op-a", "flotte_conducteurs", {{"id", "a1"}, {"nom", "Un"}}), 200);
  mutation(gina, suppression("op-b", "flotte_vehicules", "v1"), 200);
  mutation(gina, upsert("op-c", "flotte_conducteurs", {{"id", "c1"}, {"nom", "Trois"}}), 200);

  json premier = tirerSansAcquitter();
  ASSERT_EQ(premier["mutations"].size(), 3u);
  EXPECT_EQ(tirerSansAcquitter()["mutations"], premier["mutations"]) << "a second pull gives the same";

  // Unknown ids, and an id acknowledged twice, change nothing.
  json inconnu = acquitter({"op-zz", "", "op-a-bis"});
  EXPECT_EQ(inconnu["acquittees"], 0);
  EXPECT_EQ(inconnu["en_attente"], 3);
  EXPECT_EQ(acquitter(json::array())["acquittees"], 0);

  // A snapshot published before the acknowledgement still shows the changes.
  partage_->majInstantane(versTexte(instantaneDeBase()));
  // Not yet acknowledged, a1 still lies over the republished snapshot that lacks it.
  EXPECT_NE(ligne(get("/api/wifi/snapshot", gina).enJson(), "flotte_conducteurs", "a1"), nullptr);

  // op-zz is ignored; op-a and op-b are removed and only op-c is left.
  json ack = acquitter({"op-a", "op-b", "op-zz"});
  EXPECT_EQ(ack["acquittees"], 2);
  EXPECT_EQ(ack["en_attente"], 1);
  EXPECT_EQ(acquitter({"op-a"})["acquittees"], 0) << "already gone";
  json second = tirerSansAcquitter();
  ASSERT_EQ(second["mutations"].size(), 1u);
  // What is left is the third pulled change, unchanged.
  EXPECT_EQ(second["mutations"][0], premier["mutations"][2]);
  // Acknowledged changes are no longer laid over the snapshot (the main device's copy holds them).
  partage_->majInstantane(versTexte(instantaneDeBase()));
  json instant = get("/api/wifi/snapshot", gina).enJson();
  EXPECT_EQ(ligne(instant, "flotte_conducteurs", "a1"), nullptr);
  // v1 is back: its delete was acknowledged, so the snapshot's row rules.
  EXPECT_NE(ligne(instant, "flotte_vehicules", "v1"), nullptr);
  EXPECT_NE(ligne(instant, "flotte_conducteurs", "c1"), nullptr) << "still pending";
  EXPECT_EQ(mutation(gina, upsert("op-a", "flotte_conducteurs", {{"id", "a1"}}), 200)["idempotent"], true)
      << "an acknowledged operation is still known as applied";
}

// Only what a pull handed over can be acknowledged; a change handed over is no longer merged
// with a later save of the same record, so acknowledging it never drops that later save.
TEST_F(Sync, AcknowledgementOnlyOfWhatWasHandedOver) {
  demarrer();
  const std::string gina = connecter("gina");
  mutation(gina, upsert("op-1", "flotte_conducteurs", {{"id", "d1"}, {"nom", "Avant"}}), 200);
  EXPECT_EQ(acquitter({"op-1"})["acquittees"], 0) << "not pulled yet";
  ASSERT_EQ(tirerSansAcquitter()["mutations"].size(), 1u);
  // op-1 was already handed over, so this later save of d1 is queued on its own instead of being
  // merged into op-1.
  mutation(gina, upsert("op-2", "flotte_conducteurs", {{"id", "d1"}, {"nom", "Apres"}}), 200);
  json tire = tirerSansAcquitter();
  ASSERT_EQ(tire["mutations"].size(), 2u) << "the later save waits as a change of its own";
  // Acknowledging op-1 removes only op-1; the newer name in op-2 stays queued.
  EXPECT_EQ(acquitter({"op-1"})["acquittees"], 1);
  json reste = tirerSansAcquitter()["mutations"];
  ASSERT_EQ(reste.size(), 1u);
  EXPECT_EQ(reste[0]["op_uuid"], "op-2");
  EXPECT_EQ(reste[0]["record"]["nom"], "Apres");
  // Before a pull, repeated saves still wait as one change.
  mutation(gina, upsert("op-3", "flotte_conducteurs", {{"id", "d2"}, {"nom", "x"}}), 200);
  mutation(gina, upsert("op-4", "flotte_conducteurs", {{"id", "d2"}, {"nom", "y"}}), 200);
  // d2 was never pulled, so op-4 merged into op-3's change: the two entries are op-2 and that one
  // d2 change.
  EXPECT_EQ(tirerSansAcquitter()["mutations"].size(), 2u);
}

TEST_F(Sync, AcknowledgementBounded) {
  demarrer();
  const std::string gina = connecter("gina");
  mutation(gina, upsert("op-a", "flotte_conducteurs", {{"id", "a1"}}), 200);
  tirerSansAcquitter();
  json tropLongue = json::array();
  // kAcquittementsMax + 1 ids, one over the limit, all naming the waiting change.
  for (std::size_t i = 0; i <= kAcquittementsMax; ++i) tropLongue.push_back("op-a");
  std::string tropGros = "[\"op-a\",\"" + std::string(kOctetsAcquittementMax, 'x') + "\"]";
  // A hundred thousand opening brackets, to check that deep nesting is refused rather than read.
  std::string imbrique = "[" + std::string(100'000, '[') + "]";
  // Besides the three oversized texts, a bare string, an object, a non-text item, a nested list
  // and text that is not JSON are each refused as a whole.
  for (const std::string& texte : {tropLongue.dump(), tropGros, imbrique, std::string("\"op-a\""), std::string("{\"op\":1}"),
                                   std::string("[\"op-a\",7]"), std::string("[[\"op-a\"]]"), std::string("nope")}) {
    SCOPED_TRACE(texte.substr(0, 40));
    try {
      // The raw text goes straight to the shared state, which throws ErreurCommande instead of
      // replying.
      partage_->acquitter(texte);
      ADD_FAILURE() << "accepted";
    } catch (const ErreurCommande& e) {
      // rfind at position 0 checks that the message starts with the prefix.
      EXPECT_EQ(std::string(e.what()).rfind("Acquittement invalide : ", 0), 0u) << e.what();
    }
  }
  // op-a appeared in several refused lists and is still waiting.
  EXPECT_EQ(tirerSansAcquitter()["mutations"].size(), 1u) << "nothing acknowledged by a refused list";
  json auMaximum = json::array();
  // Exactly kAcquittementsMax ids is accepted, and only op-a among them is known.
  for (std::size_t i = 1; i < kAcquittementsMax; ++i) auMaximum.push_back("autre-" + std::to_string(i));
  auMaximum.push_back("op-a");
  EXPECT_EQ(acquitter(auMaximum)["acquittees"], 1);
}

TEST_F(Sync, FirstAccessSurvivesSnapshotUntilPull) {
  demarrer();
  // A first login that sends a new salt and new hashes sets the account's new credentials on the
  // server.
  json premier{{"identifiant", "neo"},          {"pin_hash_hex", hex64('1')},    {"mot_de_passe_hash_hex", hex64('2')},
               {"nouveau_sel_hex", "abcd"},     {"nouveau_pin_hash_hex", hex64('7')}, {"nouveau_mdp_hash_hex", hex64('8')}};
  ASSERT_EQ(post("/api/wifi/login", premier).code, 200);
  partage_->majInstantane(versTexte(instantaneDeBase()));  // still the old credentials
  json neo{{"identifiant", "neo"}, {"pin_hash_hex", hex64('7')}, {"mot_de_passe_hash_hex", hex64('8')}};
  // The new hashes still log in, though the republished snapshot holds the old ones.
  EXPECT_EQ(post("/api/wifi/login", neo).code, 200) << "the new credentials hold";
  // The salt route also gives the new salt rather than the snapshot's.
  EXPECT_EQ(get("/api/wifi/salt?identifiant=neo").enJson()["sel_hex"], "abcd");
  json tire = tirer();
  ASSERT_EQ(tire["comptes_maj"].size(), 1u);
  // The account change is handed over in comptes_maj with its new salt.
  EXPECT_EQ(tire["comptes_maj"][0]["sel_hex"], "abcd");
}

TEST_F(Sync, OwnerChangesAppliedDespiteServerChanges) {
  demarrer();
  // neo personalises (server-side account change) and joins (server-side invitation change)...
  json premier{{"identifiant", "neo"},      {"pin_hash_hex", hex64('1')},         {"mot_de_passe_hash_hex", hex64('2')},
               {"nouveau_sel_hex", "abcd"}, {"nouveau_pin_hash_hex", hex64('7')}, {"nouveau_mdp_hash_hex", hex64('8')}};
  // The first login, with new credentials, returns neo's token.
  const std::string neoJeton = post("/api/wifi/login", premier).enJson()["token"];
  // Joining with code 111111 changes that invitation on the server.
  ASSERT_EQ(post("/api/wifi/rejoindre", {{"code", "111111"}}).code, 200);
  // ...then, before the pull, the owner revokes neo and issues a new invitation for alice.
  json instantane = instantaneDeBase();
  // The base snapshot's fifth account is neo's; it is set inactive here.
  instantane["comptes"][4]["actif"] = false;
  instantane["invitations"].push_back({{"code", "777777"}, {"statut", "active"}, {"expire_le_ms", 0},
                                       {"collaborateur_id", "c-alice"}, {"identifiant", "alice"}});
  partage_->majInstantane(versTexte(instantane));
  EXPECT_EQ(get("/api/wifi/snapshot", neoJeton).code, 401) << "the revocation is not held back";
  EXPECT_EQ(post("/api/wifi/rejoindre", {{"code", "777777"}}).code, 200) << "the new invitation is known";
  json tire = tirer();
  ASSERT_EQ(tire["comptes_maj"].size(), 1u);
  // The pulled account merges the owner's revocation with the collaborator's new hash.
  EXPECT_EQ(tire["comptes_maj"][0]["actif"], false);
  EXPECT_EQ(tire["comptes_maj"][0]["pin_hash_hex"], hex64('7'));
  std::map<std::string, std::string> statuts;
  for (const auto& inv : tire["invitations_maj"]) statuts[inv["code"]] = inv["statut"];
  // Both invitations end reserved: 111111 from the join before the republication, 777777 from the
  // one after.
  EXPECT_EQ(statuts, (std::map<std::string, std::string>{{"111111", "reservee"}, {"777777", "reservee"}}));
}

TEST_F(Sync, InvalidSnapshotOrOddTables) {
  demarrer();
  const std::string jeton = connecter("gina");
  try {
    // Truncated JSON.
    partage_->majInstantane("{\"tables\": [");
    ADD_FAILURE() << "an invalid snapshot must be refused";
  } catch (const ErreurCommande& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Snapshot JSON invalide : ", 0), 0u) << e.what();
  }
  // A refused snapshot leaves the state, revision included, as it was.
  EXPECT_EQ(json::parse(partage_->statutTexte())["revision"], 1) << "state unchanged";
  json instantane = instantaneDeBase();
  instantane["tables"]["bizarre"] = 5;
  instantane["comptes"] = "pas un tableau";  // ignored: accounts kept
  // A table value that is not a list and a comptes that is not a list do not refuse the snapshot;
  // the revision moves to 2.
  EXPECT_EQ(json::parse(partage_->majInstantane(versTexte(instantane))), (json{{"ok", true}, {"revision", 2}}));
  json instant = get("/api/wifi/snapshot", jeton).enJson();
  // A table value that is not a list is left out of the served snapshot.
  EXPECT_FALSE(instant["tables"].contains("bizarre"));
  EXPECT_EQ(mutation(jeton, upsert("op-b", "bizarre", {{"id", "b1"}}), 400)["erreur"],
            "Table inconnue : seules les fiches des modules peuvent être modifiées.")
      << "what is not a table is not a module table either";
  // The refused mutation did not create the table either.
  EXPECT_FALSE(get("/api/wifi/snapshot", jeton).enJson()["tables"].contains("bizarre"));
}

TEST_F(Sync, SameSnapshotRepublished) {
  demarrer();
  const std::string jeton = connecter("gina");
  const std::string a = versTexte(instantaneDeBase());
  json b = instantaneDeBase();
  b["structure"]["nomOrganisme"] = "Autre Structure";
  auto nom = [&] { return get("/api/wifi/info").enJson()["structure_nom"]; };
  // majInstantane returns the new revision as JSON text.
  auto revision = [&](const std::string& texte) { return json::parse(partage_->majInstantane(texte))["revision"]; };
  EXPECT_EQ(revision(a), 2);
  // Each publication moves the revision, identical text included.
  EXPECT_EQ(revision(a), 3) << "the same text still counts as a snapshot received";
  mutation(jeton, upsert("op-n", "flotte_conducteurs", {{"id", "n1"}}), 200);
  // While n1 waits unpulled, republishing a still shows it.
  revision(a);
  EXPECT_NE(ligne(get("/api/wifi/snapshot", jeton).enJson(), "flotte_conducteurs", "n1"), nullptr);
  tirer();
  revision(a);  // pulled but not stored by the main device: the snapshot rules
  EXPECT_EQ(ligne(get("/api/wifi/snapshot", jeton).enJson(), "flotte_conducteurs", "n1"), nullptr);
  revision(versTexte(b));
  // Publishing b changes the structure name served by the info route.
  EXPECT_EQ(nom(), "Autre Structure");
  revision(a);
  // Publishing a after b brings its name back.
  EXPECT_EQ(nom(), "Transports Essai");
  partage_->arreter();
  // Restarts on the same port with b as the starting snapshot.
  partage_->demarrer(port_, versTexte(b));
  revision(a);
  EXPECT_EQ(nom(), "Transports Essai") << "a snapshot given at start counts as the last one too";
}

TEST_F(Sync, SnapshotNotReserialisedWhenNothingChanges) {
  demarrer();
  const std::string jeton = connecter("gina");
  get("/api/wifi/snapshot", jeton);
  using Textes = std::vector<std::shared_ptr<const std::string>>;
  auto texteEnCache = [&](const char* table) {
    // The rows' texts themselves are held, so that their addresses cannot be reused by new ones.
    return partage_->avecEtat([&](EtatPartageWifi& e) {
      Textes textes;
      if (auto it = e.tables.find(table); it != e.tables.end())
        for (const auto& l : it->second) textes.push_back(l.texte);
      return textes;
    });
  };
  const auto vehicules = texteEnCache("flotte_vehicules");
  ASSERT_FALSE(vehicules.empty());
  // Republishes data equal to what is held.
  partage_->majInstantane(versTexte(instantaneDeBase()));  // the same data again
  get("/api/wifi/snapshot", jeton);
  // After identical data, every vehicle row keeps the same text object.
  EXPECT_EQ(texteEnCache("flotte_vehicules"), vehicules);
  const auto conducteurs = texteEnCache("flotte_conducteurs");
  mutation(jeton, upsert("op-c", "flotte_conducteurs", {{"id", "c1"}}), 200);
  // A change of the driver table leaves the vehicle rows' texts as they were.
  EXPECT_EQ(texteEnCache("flotte_vehicules"), vehicules) << "another table's change leaves it alone";
  // The changed table gets new text objects.
  EXPECT_NE(texteEnCache("flotte_conducteurs"), conducteurs);
  // The base has no drivers, so the one upsert leaves a single row.
  EXPECT_EQ(get("/api/wifi/snapshot", jeton).enJson()["tables"]["flotte_conducteurs"].size(), 1u);
}

TEST_F(Sync, OnlyChangedRowsReserialised) {
  json instantane = instantaneDeBase();
  json& rows = instantane["tables"]["flotte_conducteurs"];
  // Three rows, so a change, a delete and an untouched row can be told apart.
  for (const char* id : {"c1", "c2", "c3"}) rows.push_back({{"id", id}, {"nom", std::string("Nom ") + id}});
  demarrer(instantane);
  const std::string jeton = connecter("gina");
  get("/api/wifi/snapshot", jeton);
  // The row texts are compared by identity; the ones taken are held so that a freed text's
  // address cannot be handed to its replacement.
  using Texte = std::shared_ptr<const std::string>;
  auto texteLigne = [&](std::size_t i) {
    return partage_->avecEtat([&](EtatPartageWifi& e) -> Texte {
      const auto& l = e.tables["flotte_conducteurs"];
      return i < l.size() ? l[i].texte : nullptr;
    });
  };
  const Texte c1 = texteLigne(0);
  const Texte c2 = texteLigne(1);
  ASSERT_NE(c1, nullptr);
  // c2 is changed, c3 deleted and c4 added.
  mutation(jeton, upsert("op-2", "flotte_conducteurs", {{"id", "c2"}, {"nom", "Changé"}}), 200);
  mutation(jeton, suppression("op-3", "flotte_conducteurs", "c3"), 200);
  mutation(jeton, upsert("op-4", "flotte_conducteurs", {{"id", "c4"}, {"nom", "Nouveau"}}), 200);
  json lu = get("/api/wifi/snapshot", jeton).enJson()["tables"]["flotte_conducteurs"];
  std::vector<std::string> noms;
  for (const auto& r : lu) noms.push_back(r["nom"]);
  // The changed row stays in its place, the deleted one is gone and the new one comes last.
  EXPECT_EQ(noms, (std::vector<std::string>{"Nom c1", "Changé", "Nouveau"}));
  EXPECT_EQ(texteLigne(0), c1) << "an untouched row keeps its text";
  // The changed row got a new text.
  EXPECT_NE(texteLigne(1), c2);
  // A snapshot where only c1 differs: the other rows keep theirs.
  const Texte nouveau = texteLigne(2);
  // Pulled and acknowledged, so nothing waits and the next snapshot rules alone.
  tirer();
  json suivant = instantaneDeBase();
  suivant["tables"]["flotte_conducteurs"] = lu;
  // Only c1 differs from the rows read just before.
  suivant["tables"]["flotte_conducteurs"][0]["nom"] = "Nom c1 bis";
  partage_->majInstantane(versTexte(suivant));
  json relu = get("/api/wifi/snapshot", jeton).enJson()["tables"]["flotte_conducteurs"];
  EXPECT_EQ(relu[0]["nom"], "Nom c1 bis");
  EXPECT_EQ(relu, suivant["tables"]["flotte_conducteurs"]);
  // c4's row, made by the mutation, keeps its text because the new snapshot has the same row in
  // that place.
  EXPECT_EQ(texteLigne(2), nouveau);
  // The row that differs gets a new text.
  EXPECT_NE(texteLigne(0), c1);
}

// The snapshot reader keeps each row as the bytes it was sent as, without building the tables as
// a tree: it must find the same tables, rows and ids as parsing the whole text does, whatever
// the rows and the keys around them.
TEST(SnapshotReader, RowsAsTextMatchTheParsedSnapshot) {
  // Mixes surrogate pairs, the largest unsigned and smallest signed 64-bit numbers, floats in
  // several spellings, escapes and a closing bracket inside text, nesting, and a newline between
  // keys.
  const std::string etrange =
      R"({"id":"\u00e9\ud83d\ude00","n":18446744073709551615,"m":-9223372036854775808,)"
      "\n  "
      R"("f":1e308,"g":0.1,"h":-1.5e-7,"i":1.0,"s":"a\"b\\c\u0000d\n\/]}","o":{"x":[1,{"y":null}]},"z":true})";
  const std::vector<std::string> cas{
      // Unusual rows: escapes, characters beyond the basic plane, extreme numbers, nesting,
      // brackets inside text, values that are not objects, a key given twice.
      R"({"app_nom":"A","tables":{"t":[)" + etrange +
          R"(,5,"texte",null,[1,[2]],{},{"id":7},{"id":"a","v":1,"v":2},{"id":"b","id":3},-0.5e+2]},"tombstones":[]})",
      R"({"tables":{"t":[{"id":"1"}],"u":[1],"t":[{"id":"2"}]}})",          // a table given twice
      R"({"tables":{"t":[1]},"x":1,"tables":{"u":[2]}})",                   // "tables" given twice
      R"({"tables":{"t":[1]},"tables":5})",                                 // ... the last not an object
      R"({"tables":[[{"id":"a"}]]})",                                       // not an object
      R"({"tables":{"t":{"a":[{"id":"z"}]},"u":[{"id":"k"}],"v":"w"}})",    // values that are not tables
      R"({"structure":{"tables":{"t":[{"id":"q"}]}},"tables":{}})",         // "tables" deeper down
      R"({"tabl\u0065s":{"t\u0031":[{"\u0069d":"q","x":"\"}"}]}})",         // escaped keys
      "\xEF\xBB\xBF \r\n{ \"tables\" :\t{ \"t\" : [ {\"id\" : \"x\" } , 2 ,[ ] ] } , \"n\" : 1 } ",
      R"([{"tables":{"t":[1]}}])",
      R"(5)",
      R"({"tables":{"t":[]}})",
  };
  // Each case is read by lireInstantane over the text and by instantaneDepuisJson over the parsed
  // tree, and both must give the same values, tables, rows and ids.
  for (const std::string& texte : cas) {
    SCOPED_TRACE(texte);
    const InstantaneLu lu = lireInstantane(texte);
    const InstantaneLu attendu = instantaneDepuisJson(json::parse(texte));
    EXPECT_EQ(lu.valeurs, attendu.valeurs);
    ASSERT_EQ(lu.tables.has_value(), attendu.tables.has_value());
    if (!lu.tables) continue;
    ASSERT_EQ(lu.tables->size(), attendu.tables->size());
    for (const auto& [nom, lignes] : *attendu.tables) {
      ASSERT_TRUE(lu.tables->contains(nom)) << nom;
      const LignesTable& lues = lu.tables->at(nom);
      ASSERT_EQ(lues.size(), lignes.size()) << nom;
      for (std::size_t i = 0; i < lignes.size(); ++i) {
        // Row texts are compared after parsing, so only their values must agree; byte equality is
        // checked just below for the first case.
        EXPECT_EQ(json::parse(*lues[i].texte), json::parse(*lignes[i].texte)) << *lues[i].texte;
        EXPECT_EQ(lues[i].id, lignes[i].id);
      }
    }
  }
  const InstantaneLu premier = lireInstantane(cas[0]);
  const LignesTable& t = premier.tables->at("t");
  // Ten rows: etrange, 5, "texte", null, the nested list, {}, the three objects with odd ids, and
  // -0.5e+2.
  ASSERT_EQ(t.size(), 10u);
  EXPECT_EQ(*t[0].texte, etrange) << "byte for byte as sent";
  // The id is compared as decoded text, not as the escapes it was sent as.
  EXPECT_EQ(t[0].id, "\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(*t[1].texte, "5");
  EXPECT_EQ(*t[2].texte, "\"texte\"");
  // {"id":7} gives an empty id.
  EXPECT_EQ(t[6].id, "") << "an id that is not text is no id";
  // With v given twice, the row still has id a.
  EXPECT_EQ(t[7].id, "a");
  EXPECT_EQ(t[8].id, "") << "the last value of a key given twice";
  EXPECT_EQ(*t[9].texte, "-0.5e+2");
  // The extreme integers keep their exact values when the held text is parsed.
  EXPECT_EQ(json::parse(*t[0].texte)["n"], 18446744073709551615u);
  EXPECT_EQ(json::parse(*t[0].texte)["m"], INT64_MIN);
  // A table given twice keeps the rows of its last occurrence.
  EXPECT_EQ(lireInstantane(cas[1]).tables->at("t").at(0).id, "2");
  // With tables given twice, the last value, 5, is not an object, so there are no tables at all.
  EXPECT_FALSE(lireInstantane(cas[3]).tables.has_value());
  EXPECT_EQ(lireInstantane(cas[7]).tables->at("t1").at(0).id, "q");
  // A row's text keeps its inner spacing but not the whitespace around it.
  EXPECT_EQ(*lireInstantane(cas[8]).tables->at("t").at(0).texte, "{\"id\" : \"x\" }");
  // Text cut off inside a table throws the library's parse_error.
  EXPECT_THROW(lireInstantane(R"({"tables":{"t":[{"id":"a"},)"), json::parse_error);
  EXPECT_THROW(lireInstantane("{\"tables\":{\"t\":[\"\xFF\"]}}"), json::parse_error) << "not UTF-8";

  // A row the same as the one held at its place shares that text; another gets its own.
  auto a = std::make_shared<const std::string>(R"({"id":"1","v":1})");
  auto b = std::make_shared<const std::string>(R"({"id":"2","v":1})");
  // The callback hands the texts held for a table, by row position; u gets none.
  const InstantaneLu suivant = lireInstantane(R"({"tables":{"t":[{"id":"1","v":1},{"id":"2","v":2}],"u":[{"id":"1","v":1}]}})",
                                              [&](const std::string& table) {
                                                using Textes = std::vector<std::shared_ptr<const std::string>>;
                                                return table == "t" ? Textes{a, b} : Textes{};
                                              });
  // The first row equals a, held at its place, so it shares a's very object.
  EXPECT_EQ(suivant.tables->at("t")[0].texte, a);
  // The second row differs from b in v, so it gets its own text.
  EXPECT_NE(suivant.tables->at("t")[1].texte, b);
  EXPECT_EQ(*suivant.tables->at("t")[1].texte, R"({"id":"2","v":2})");
  // u holds nothing, so its row gets its own text though it equals a.
  EXPECT_NE(suivant.tables->at("u")[0].texte, a);
}

TEST_F(Sync, RowsKeptAsTextServedAndChangedExactly) {
  json instantane = instantaneDeBase();
  const json etrange = json::parse(R"({"id":"e1","nom":"\u00c9lodie \ud83d\ude95 \"la\" \\ b","n":18446744073709551615,
      "m":-9223372036854775808,"f":1.5e-7,"vide":null,"liste":[1,"deux",{"trois":3}],"version_enregistrement":4,
      "cree_le":"2023-05-06T07:08:09.000Z"})");
  json& rows = instantane["tables"]["flotte_conducteurs"];
  rows = json::array({etrange, {{"id", "e2"}, {"nom", "Autre"}, {"version_enregistrement", 1}}});
  demarrer(instantane);
  const std::string jeton = connecter("gina");
  ReponseBrute r = get("/api/wifi/snapshot", jeton);
  EXPECT_NE(r.corps.find(versTexte(etrange)), std::string::npos) << "the row's text is sent as it was serialised";
  // Parsing the served snapshot gives the same rows as published.
  EXPECT_EQ(r.enJson()["tables"]["flotte_conducteurs"], rows);

  // A change of the other row leaves this one's text untouched.
  mutation(jeton, upsert("op-e2", "flotte_conducteurs", {{"id", "e2"}, {"nom", "Changé"}}), 200);
  r = get("/api/wifi/snapshot", jeton);
  EXPECT_NE(r.corps.find(versTexte(etrange)), std::string::npos);
  // Only the other row took the change.
  EXPECT_EQ((*ligne(r.enJson(), "flotte_conducteurs", "e2"))["nom"], "Changé");

  // A change of this row reads its stored fields back from the text: version and creation date.
  json conflit = mutation(jeton, [] {
    json d = upsert("op-e1a", "flotte_conducteurs", {{"id", "e1"}, {"nom", "Non"}});
    // A base of 2, below the stored 4, so a conflict.
    d["base_version"] = 2;
    return d;
  }(), 409);
  EXPECT_EQ(conflit["current"], etrange) << "the stored row, read back whole";
  json demande = upsert("op-e1b", "flotte_conducteurs", {{"id", "e1"}, {"nom", "Élodie \"2\""}, {"n", 1.5e300}});
  demande["base_version"] = 4;
  json j = mutation(jeton, demande, 200);
  // Stored 4 and base 4 give 5; the creation date is read back from the row's text.
  EXPECT_EQ(j["record"]["version_enregistrement"], 5);
  EXPECT_EQ(j["record"]["cree_le"], "2023-05-06T07:08:09.000Z");
  json lu = get("/api/wifi/snapshot", jeton).enJson()["tables"]["flotte_conducteurs"];
  ASSERT_EQ(lu.size(), 2u);
  // The changed row stays first, where it was.
  EXPECT_EQ(lu[0], j["record"]) << "replaced in its place";
  // A double near the top of the range survives the change.
  EXPECT_EQ(lu[0]["n"], 1.5e300);

  // The same snapshot again, with the change pulled but not stored: the stored row comes back
  // byte for byte.
  tirer();
  // The change was pulled and acknowledged, so republishing the first snapshot brings its rows
  // back.
  partage_->majInstantane(versTexte(instantane));
  r = get("/api/wifi/snapshot", jeton);
  EXPECT_NE(r.corps.find(versTexte(etrange)), std::string::npos);
  EXPECT_EQ(r.enJson()["tables"]["flotte_conducteurs"], rows);
}

TEST_F(Sync, PartialRepublicationWhileChangesWait) {
  json instantane = instantaneDeBase();
  json& rows = instantane["tables"]["flotte_conducteurs"];
  for (const char* id : {"c1", "c2", "c3"}) rows.push_back({{"id", id}, {"nom", std::string("Nom ") + id}});
  demarrer(instantane);
  const std::string jeton = connecter("gina");
  mutation(jeton, upsert("op-1", "flotte_conducteurs", {{"id", "c1"}, {"nom", "Collaborateur"}}), 200);
  mutation(jeton, suppression("op-2", "flotte_conducteurs", "c2"), 200);
  mutation(jeton, upsert("op-3", "flotte_vehicules", {{"id", "v2"}, {"immatriculation", "ZZ-9"}}), 200);

  // The main device republishes the drivers with its own changes, not having pulled yet.
  json conducteurs = json::array({{{"id", "c0"}, {"nom", "Nouveau"}},
                                  {{"id", "c1"}, {"nom", "Maître"}},
                                  {{"id", "c2"}, {"nom", "Maître aussi"}},
                                  {{"id", "c3"}, {"nom", "Nom c3 bis"}}});
  // Only flotte_conducteurs is replaced; tables not sent keep their rows.
  partage_->majInstantanePartiel(versTexte(json{{"tables", {{"flotte_conducteurs", conducteurs}}}}));
  json lu = get("/api/wifi/snapshot", jeton).enJson();
  std::vector<std::string> ids, noms;
  for (const auto& r : lu["tables"]["flotte_conducteurs"]) {
    ids.push_back(r["id"]);
    noms.push_back(r["nom"]);
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"c0", "c1", "c3"})) << "the waiting delete laid over the new table";
  EXPECT_EQ(noms, (std::vector<std::string>{"Nouveau", "Collaborateur", "Nom c3 bis"}))
      << "the waiting change in the row's place, the other rows as sent";
  EXPECT_NE(ligne(lu, "flotte_vehicules", "v2"), nullptr) << "the table not sent keeps its waiting change";
  ASSERT_EQ(lu["tombstones"].size(), 1u);
  // The tombstone of the waiting delete is still served.
  EXPECT_EQ(lu["tombstones"][0]["id"], "c2");

  // A collaborator's next change of a row of the replaced table lands on the new rows.
  json d = upsert("op-4", "flotte_conducteurs", {{"id", "c3"}, {"nom", "Encore"}});
  mutation(jeton, d, 200);
  lu = get("/api/wifi/snapshot", jeton).enJson();
  // The change lands on the newly published c3.
  EXPECT_EQ((*ligne(lu, "flotte_conducteurs", "c3"))["nom"], "Encore");
  // c0, c1 and c3: still three rows, as c2's delete still waits.
  EXPECT_EQ(lu["tables"]["flotte_conducteurs"].size(), 3u);

  // Once pulled and acknowledged, the main device's tables rule.
  json tire = tirer();
  // op-1 to op-4 are all handed over, then acknowledged by tirer.
  EXPECT_EQ(tire["mutations"].size(), 4u);
  partage_->majInstantanePartiel(versTexte(json{{"tables", {{"flotte_conducteurs", conducteurs}}}}));
  // With nothing waiting, the republished drivers come back exactly as sent.
  EXPECT_EQ(get("/api/wifi/snapshot", jeton).enJson()["tables"]["flotte_conducteurs"], conducteurs);
}

}  // namespace
}  // namespace talmek::lan::essais
