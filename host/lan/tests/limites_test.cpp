// What collaborators send is bounded before it reaches the state: nesting depth of JSON bodies
// (and the same bound on the snapshot and on the state file), record size, and what waits for
// the main device, per session and in all.
#include <gtest/gtest.h>

#include <fstream>

#include "../commandes.h"
#include "outils.h"

namespace talmek::lan::essais {
namespace {

/** `niveaux` nested arrays around a number: "[[[1]]]" has 3 levels. */
std::string tableauxImbriques(std::size_t niveaux) {
  // Example: niveaux = 3 gives "[[[1]]]", so the depth equals niveaux.
  return std::string(niveaux, '[') + "1" + std::string(niveaux, ']');
}

// Copied into a std::string so it compares directly with JSON values and with plain-text response
// bodies.
const std::string kTropImbrique(kMessageTropImbrique);

TEST(JsonDepth, CountsNestingOutsideStrings) {
  struct Cas {
    std::string texte;
    std::size_t maximum;
    bool accepte;
  };
  // maximum is inclusive: "[]" has depth 1, so it fails at 0 and passes at 1. A backslash-quote
  // inside a string does not end it, but a doubled backslash lets the next quote close it.
  for (const Cas& c : std::vector<Cas>{
           {"", 0, true},
           {"123", 0, true},
           {"[]", 0, false},
           {"[]", 1, true},
           {"[[]]", 1, false},
           {"[][][]", 1, true},  // siblings do not add up
           {R"({"a":{"b":[1,{"c":2}]}})", 4, true},
           {R"({"a":{"b":[1,{"c":2}]}})", 3, false},
           {R"(["[[[[", "{{{{"])", 1, true},           // brackets inside strings
           {R"(["\"[[[["])", 1, true},                 // escaped quote keeps the string open
           {R"(["\\", [[1]]])", 2, false},             // escaped backslash closes it
           {R"(["\\\"[[", 1])", 1, true},
           {"]]]][[", 2, true},                        // not JSON: a closing bracket never goes below zero
           {"\"[[[[", 1, true},                        // unterminated string
           {tableauxImbriques(64), 64, true},
           {tableauxImbriques(65), 64, false},
       }) {
    EXPECT_EQ(profondeurAuPlus(c.texte, c.maximum), c.accepte) << c.texte.substr(0, 40) << " / " << c.maximum;
  }
  // lireJsonBorne gives nullopt both for text deeper than the bound and for truncated JSON, and
  // the parsed value otherwise; {"a":[1]} has depth 2.
  EXPECT_FALSE(lireJsonBorne(tableauxImbriques(100'000), kProfondeurJsonMax).has_value());
  EXPECT_EQ(lireJsonBorne("{\"a\":[1]}", 2), (json{{"a", {1}}}));
  EXPECT_FALSE(lireJsonBorne("{\"a\":", 2).has_value());
}

class Limits : public ServeurEssai {
 protected:
  static ReponseBrute envoyer(std::uint16_t port, const std::string& methode, const std::string& cible,
                              const std::string& corps, const std::string& jeton = "") {
    return envoyerBrut(port, requeteTexte(methode, cible, port, corps, jeton));
  }
};

// A record nested 100,000 levels deep (about 400 KB) once killed the host with a stack overflow.
TEST_F(Limits, DeepMutationRefusedAndServerKeepsRunning) {
  demarrer();
  const std::string jeton = connecter("gina");
  // 100,000 brackets each way, placed as a field value inside the record, so the whole body passes
  // 200 KB.
  const std::string profond = std::string(100'000, '[') + std::string(100'000, ']');
  const std::string corps = R"({"op_uuid":"op-deep","type":"upsert","table":"flotte_vehicules",)"
                            R"("record":{"id":"v9","immatriculation":)" + profond + "}}";
  ASSERT_GT(corps.size(), 200'000u);
  ReponseBrute r = envoyer(port_, "POST", "/api/wifi/mutate", corps, jeton);
  ASSERT_TRUE(r.recue);
  EXPECT_EQ(r.code, 400);
  EXPECT_EQ(r.enJson(), (json{{"ok", false}, {"erreur", kTropImbrique}}));
  EXPECT_EQ(get("/api/wifi/info").code, 200) << "the server still answers";
  EXPECT_EQ(tirer()["mutations"], json::array()) << "nothing queued";
  // Sending the same op_uuid again with a flat record is answered without the "idempotent" key,
  // which shows the refused attempt stored nothing under that id.
  EXPECT_EQ(mutation(jeton, {{"op_uuid", "op-deep"}, {"type", "upsert"}, {"table", "flotte_vehicules"},
                             {"record", {{"id", "v9"}}}}, 200)
                .count("idempotent"),
            0u)
      << "the refused operation was not recorded";
}

TEST_F(Limits, EveryRouteRefusesOverDeepBodies) {
  demarrer();
  const std::string jeton = connecter("gina");
  // 65 levels is one more than the 64 allowed. Every route, including GET, OPTIONS and unknown
  // paths, must refuse such a body whatever it would do with it.
  const std::string profond = tableauxImbriques(65);
  struct Cas {
    std::string methode, cible;
    std::string type;
  };
  for (const Cas& c : std::vector<Cas>{{"POST", "/api/wifi/login", "application/json; charset=utf-8"},
                                       {"POST", "/api/wifi/rejoindre", "application/json; charset=utf-8"},
                                       {"POST", "/api/wifi/logout", "application/json; charset=utf-8"},
                                       {"POST", "/api/wifi/mutate", "application/json; charset=utf-8"},
                                       {"GET", "/api/wifi/info", "application/json; charset=utf-8"},
                                       {"GET", "/api/wifi/salt?identifiant=alice", "application/json; charset=utf-8"},
                                       {"GET", "/api/wifi/snapshot", "application/json; charset=utf-8"},
                                       {"OPTIONS", "/api/wifi/mutate", "application/json; charset=utf-8"},
                                       {"GET", "/", "text/plain"},
                                       {"POST", "/inconnu", "text/plain"}}) {
    ReponseBrute r = envoyer(port_, c.methode, c.cible, profond, jeton);
    SCOPED_TRACE(c.methode + " " + c.cible);
    EXPECT_EQ(r.code, 400);
    // API routes report the error as JSON, and other paths as plain text carrying the same
    // message.
    EXPECT_EQ(r.entetes["content-type"], c.type);
    if (c.type == "text/plain") EXPECT_EQ(r.corps, kTropImbrique);
    else EXPECT_EQ(r.enJson()["erreur"], kTropImbrique);
  }
  EXPECT_EQ(get("/api/wifi/snapshot", jeton).code, 200) << "the logout above was refused, the session lives";

  // 64 levels pass the door: the login reads its keys and ignores the rest.
  json identifiants{{"identifiant", "alice"}, {"pin_hash_hex", hex64('1')}, {"mot_de_passe_hash_hex", hex64('2')}};
  std::string corps = versTexte(identifiants);
  // pop_back removes the closing brace so that one more key can be appended before re-closing.
  corps.pop_back();
  // The outer object counts as one level, so 63 arrays make 64 levels and are accepted, while 64
  // arrays make 65 and are refused.
  EXPECT_EQ(envoyer(port_, "POST", "/api/wifi/login", corps + ",\"x\":" + tableauxImbriques(63) + "}").code, 200);
  EXPECT_EQ(envoyer(port_, "POST", "/api/wifi/login", corps + ",\"x\":" + tableauxImbriques(64) + "}").code, 400);
}

TEST_F(Limits, OverDeepSnapshotRefusedAndStateUnchanged) {
  demarrer();
  json instantane = instantaneDeBase();
  instantane["structure"]["nomOrganisme"] = "Profonde";
  std::string texte = versTexte(instantane);
  texte.pop_back();
  texte += ",\"x\":" + tableauxImbriques(100'000) + "}";
  try {
    // majInstantane reports a refusal by throwing ErreurCommande, so reaching the next line means
    // the snapshot was accepted.
    partage_->majInstantane(texte);
    ADD_FAILURE() << "an over-deep snapshot must be refused";
  } catch (const ErreurCommande& e) {
    EXPECT_EQ(std::string(e.what()), "Snapshot JSON invalide : données trop imbriquées.");
  }
  EXPECT_EQ(get("/api/wifi/info").enJson()["structure_nom"], "Transports Essai");
  // An unchanged name and revision 1 show that the refused snapshot left the state untouched.
  EXPECT_EQ(json::parse(partage_->statutTexte())["revision"], 1);
  partage_->arreter();
  // The start itself succeeds with the over-deep text and serves the state already held.
  json statut = json::parse(partage_->demarrer(port_, texte));  // ignored at start, as an invalid snapshot
  port_ = statut["port"];
  EXPECT_EQ(get("/api/wifi/info").enJson()["structure_nom"], "Transports Essai");
}

TEST_F(Limits, OverDeepStateFileIgnored) {
  const auto fichier = dossier_.chemin() / "TALMEK" / "com.talmek.flotix" / "wifi_state.json";
  std::filesystem::create_directories(fichier.parent_path());
  {
    std::ofstream f(fichier);
    // Revision 40 and one queued mutation sit around a record 100,000 levels deep, so any partial
    // read would show in the status or in the queue.
    f << R"({"revision":40,"mutations":[{"op_uuid":"o","type":"upsert","table":"flotte_vehicules","record":{"id":"p","v":)"
      << tableauxImbriques(100'000) << "}}]}";
  }
  json statut = demarrer();
  // Revision 1 rather than 40 shows the file was dropped as a whole, not read up to the deep
  // record.
  EXPECT_EQ(statut["revision"], 1) << "the file was not read";
  EXPECT_EQ(tirer()["mutations"], json::array());
  EXPECT_FALSE(connecter("alice").empty()) << "works from memory";
}

// taille sets the length of the notes field, and so the size of the record.
json upsert(const std::string& op, const std::string& id, std::size_t taille = 10) {
  return json{{"op_uuid", op},
              {"type", "upsert"},
              {"table", "flotte_conducteurs"},
              {"record", {{"id", id}, {"notes", std::string(taille, 'n')}}}};
}

TEST_F(Limits, RecordSizeBounded) {
  demarrer();
  const std::string gina = connecter("gina");
  // 70,000 bytes of notes exceed the 64 KiB bound, while 60,000 bytes fit. The raw post shows the
  // reason text of the status line.
  json r = mutation(gina, upsert("op-g", "g1", 70'000), 413);
  EXPECT_EQ(r, (json{{"ok", false}, {"erreur", "Fiche trop volumineuse : 64 Kio au plus par fiche."}}));
  ReponseBrute brute = post("/api/wifi/mutate", upsert("op-g", "g1", 70'000), gina);
  EXPECT_EQ(brute.brut.substr(0, 30), "HTTP/1.1 413 Payload Too Large");
  // Reusing "op-g" works because the refused attempts recorded nothing under that id.
  mutation(gina, upsert("op-g", "g1", 60'000), 200);
  EXPECT_EQ(tirer()["mutations"].size(), 1u);
}

TEST_F(Limits, PendingChangesBoundedPerSessionAndInAll) {
  options_.bornes.attentesParSession = 3;
  options_.bornes.attentes = 5;
  demarrer();
  const std::string alice = connecter("alice"), gina = connecter("gina"), autre = connecter("gina");
  for (int i = 0; i < 3; ++i) mutation(alice, upsert("a" + std::to_string(i), "r" + std::to_string(i)), 200);
  json plein = mutation(alice, upsert("a3", "r3"), 429);
  EXPECT_EQ(plein["erreur"], "Trop de modifications de cet appareil attendent l'appareil maître : réessayez dans quelques secondes.");
  EXPECT_EQ(plein["reessayer_dans_s"], 5);
  EXPECT_EQ(mutation(alice, upsert("a4", "r2"), 200)["record"]["version_enregistrement"], 2)
      << "a new save of a waiting record replaces it and takes no room";
  // Alice holds 3 and gina's two sessions hold 1 each, for a total of 5. Gina's next change then
  // hits the global bound although her own session holds only one.
  mutation(gina, upsert("g0", "s0"), 200);
  mutation(autre, upsert("g1", "s1"), 200);
  EXPECT_EQ(mutation(gina, {{"op_uuid", "g2"}, {"type", "delete"}, {"table", "flotte_vehicules"}, {"id", "v1"}}, 429)["erreur"],
            "Trop de modifications attendent l'appareil maître : réessayez dans quelques secondes.");
  EXPECT_EQ(mutation(alice, upsert("a3", "r3"), 429).count("idempotent"), 0u) << "a refused operation is not recorded";
  json tire = tirer();
  ASSERT_EQ(tire["mutations"].size(), 5u);
  // Index 2 is where a2, the first save of record r2, waited.
  EXPECT_EQ(tire["mutations"][2]["op_uuid"], "a4") << "in the place of the change it replaced";
  // tirer emptied the queue, so the changes refused earlier now go through.
  mutation(alice, upsert("a3", "r3"), 200);
  mutation(gina, {{"op_uuid", "g2"}, {"type", "delete"}, {"table", "flotte_vehicules"}, {"id", "v1"}}, 200);
}

TEST_F(Limits, PendingBytesBounded) {
  options_.bornes.octetsAttenteParSession = 4000;
  options_.bornes.octetsAttente = 6000;
  demarrer();
  const std::string alice = connecter("alice"), gina = connecter("gina");
  const std::string parSession =
      "Trop de modifications de cet appareil attendent l'appareil maître : réessayez dans quelques secondes.";
  const std::string enTout = "Trop de modifications attendent l'appareil maître : réessayez dans quelques secondes.";
  // The counted size covers more than the notes, so two 2000-byte records from one session exceed
  // the 4000-byte bound.
  mutation(alice, upsert("a0", "r0", 2000), 200);
  EXPECT_EQ(mutation(alice, upsert("a1", "r1", 2000), 429)["erreur"], parSession);
  EXPECT_EQ(mutation(alice, upsert("a2", "r0", 2500), 200)["ok"], true) << "a replaced change counts its new size only";
  mutation(gina, upsert("g0", "s0", 2000), 200);
  // About 2500 from alice plus 2000 from gina leave no room under 6000 for another 1000, even
  // though gina's own session is far below its bound.
  EXPECT_EQ(mutation(gina, upsert("g1", "s1", 1000), 429)["erreur"], enTout);
  // Pulling the queue frees the byte budget for gina's refused change.
  tirer();
  mutation(gina, upsert("g1", "s1", 1000), 200);
}

}  // namespace
}  // namespace talmek::lan::essais
