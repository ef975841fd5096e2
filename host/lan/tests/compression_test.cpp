// Small polls and compressed answers: validators and 304, gzip built from cached segments (read
// back with GNU gzip, an independent decoder), compressed static content, partial republication.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#if defined(_WIN32)
#include <zlib.h>
#endif

#include "../commandes.h"
#include "lan/compression.h"
#include "outils.h"

namespace talmek::lan::essais {
namespace {

#if !defined(_WIN32)
/** The bytes decompressed by GNU gzip (an independent decoder); nothing when it refuses them. */
std::optional<std::string> decompresserGzip(const std::string& octets) {
  // Writes the bytes to a file in a temporary folder, runs `gzip -dc` on it and reads its output
  // through a pipe in 64 KiB pieces, discarding gzip's error output.
  DossierTemporaire dossier;
  const auto fichier = dossier.chemin() / "corps.gz";
  { std::ofstream(fichier, std::ios::binary) << octets; }
  const std::string commande = "gzip -dc '" + fichier.string() + "' 2>/dev/null";
  FILE* tube = ::popen(commande.c_str(), "r");
  if (!tube) return std::nullopt;
  std::string sortie;
  char tampon[65536];
  std::size_t n;
  while ((n = std::fread(tampon, 1, sizeof tampon, tube)) > 0) sortie.append(tampon, n);
  // `pclose` returns gzip's exit status. It is non-zero when gzip rejects the data, for instance a
  // bad check value or a cut stream, and then nothing is returned.
  if (::pclose(tube) != 0) return std::nullopt;
  return sortie;
}
#else
/** Without GNU gzip under Wine: zlib's own decoder, which checks the trailer as well. */
std::optional<std::string> decompresserGzip(const std::string& octets) {
  z_stream z{};
  // Window bits 16 + 15 make zlib expect a gzip header and trailer, with a 32 KiB window.
  if (inflateInit2(&z, 16 + 15) != Z_OK) return std::nullopt;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(octets.data()));
  z.avail_in = static_cast<uInt>(octets.size());
  std::string sortie;
  char tampon[65536];
  int etat = Z_OK;
  // Inflates into the buffer until `inflate` stops returning `Z_OK`, appending each chunk it
  // produced.
  do {
    z.next_out = reinterpret_cast<Bytef*>(tampon);
    z.avail_out = sizeof tampon;
    etat = inflate(&z, Z_NO_FLUSH);
    sortie.append(tampon, sizeof tampon - z.avail_out);
  } while (etat == Z_OK);
  inflateEnd(&z);
  // Only `Z_STREAM_END` with all input used counts as success. Bytes left over after the stream,
  // or an early stop, return nothing.
  if (etat != Z_STREAM_END || z.avail_in != 0) return std::nullopt;
  return sortie;
}
#endif

TEST(Encoding, AcceptEncodingAndValidators) {
  struct Cas {
    const char* valeur;
    bool gzip;
  };
  // Gzip is matched regardless of case and also as x-gzip or within a list. A q of zero in any
  // spelling refuses it, and any positive q accepts it. A "*" accepts unless its own q is zero,
  // and gzip refused by name wins over "*". The order of entries does not matter.
  for (const Cas& c : std::vector<Cas>{{"", false},
                                        {"gzip", true},
                                        {"GZip", true},
                                        {"x-gzip", true},
                                        {"deflate, gzip, br", true},
                                        {"gzip;q=0", false},
                                        {"gzip ; q=0.000", false},
                                        {"gzip;q=0.5", true},
                                        {"*", true},
                                        {"*;q=0", false},
                                        {"br", false},
                                        {"identity", false},
                                        {"gzip;q=0, *", false},  // refused by name, whatever "*" says
                                        {"br;q=1, gzip;q=0.1", true}})
    EXPECT_EQ(accepteGzip(c.valeur), c.gzip) << c.valeur;

  struct CasEtiquette {
    const char* demande;
    bool correspond;
  };
  // Tags match exactly, with a weak W/ prefix, as one entry of a list, or through "*". A different
  // tag, a missing closing quote or an empty header never matches.
  for (const CasEtiquette& c : std::vector<CasEtiquette>{{R"("e-3-ab")", true},
                                                          {R"(W/"e-3-ab")", true},
                                                          {R"("x", "e-3-ab")", true},
                                                          {"*", true},
                                                          {R"("e-4-ab")", false},
                                                          {R"("e-3-ab)", false},
                                                          {"", false}})
    EXPECT_EQ(etiquetteCorrespond(c.demande, R"("e-3-ab")"), c.correspond) << c.demande;

  // A repeated Accept-Encoding header is read as one list regardless of the name's case, so br
  // followed by gzip accepts gzip. If-None-Match is kept as written, quotes included.
  auto r = analyserTete("GET / HTTP/1.1\r\nAccept-Encoding: br\r\nIf-None-Match: \"a\"\r\naccept-encoding: gzip\r\n\r\n");
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(r->accepteGzip) << "repeated fields are one list";
  EXPECT_EQ(r->siAucunCorrespond, "\"a\"");
}

TEST(Gzip, SegmentsMadeApartFormOneStream) {
  // The 70'000-byte segment has a letter at every seventh byte, so it does not shrink to a trivial
  // run.
  std::string a(5000, 'a'), b = "{\"é\":1}", c(70'000, 'c');
  for (int i = 0; i < 70'000; i += 7) c[i] = static_cast<char>('a' + i % 26);
  std::string ensemble;
  // Segments compressed separately, the empty one included, are joined by `gzipDepuisSegments`
  // into pieces that, concatenated, form a single valid gzip stream.
  for (const auto& m : gzipDepuisSegments({compresserSegment(a), compresserSegment(""), compresserSegment(b),
                                           compresserSegment(c)}))
    ensemble += *m;
  EXPECT_EQ(decompresserGzip(ensemble), a + b + c);
  // The joined stream is at least five times smaller than the text.
  EXPECT_LT(ensemble.size(), (a + b + c).size() / 5);
  EXPECT_EQ(decompresserGzip(gzipTexte("")), "");
  std::string abime = gzipTexte("bonjour");
  // Byte size - 6 lies in the CRC-32 of the 8-byte gzip trailer, so flipping one bit there must
  // make the decoder refuse the stream.
  abime[abime.size() - 6] ^= 1;  // the check value
  EXPECT_FALSE(decompresserGzip(abime).has_value()) << "the decoder does check the trailer";
}

class Poll : public ServeurEssai {
 protected:
  // Requests the snapshot with the given token, adding any raw header lines, and returns the raw
  // response with its headers.
  ReponseBrute instantane(const std::string& jeton, std::string_view entetes = "") {
    return envoyerBrut(port_, requeteTexte("GET", "/api/wifi/snapshot", port_, "", jeton, std::nullopt, entetes));
  }
  static std::string siAucun(const std::string& etiquette) { return "If-None-Match: " + etiquette + "\r\n"; }
  // The base snapshot with the given number of driver rows added, so that the answer is large
  // enough to be split into blocks.
  json instantaneAvecTable(std::size_t lignes) {
    json base = instantaneDeBase();
    json& rows = base["tables"]["flotte_conducteurs"];
    for (std::size_t i = 0; i < lignes; ++i)
      rows.push_back({{"id", "c" + std::to_string(i)}, {"nom", "Conducteur " + std::to_string(i)},
                      {"telephone", "+242 06 " + std::to_string(100000 + i)}, {"version_enregistrement", 1}});
    return base;
  }
};

TEST_F(Poll, UnchangedPollGets304) {
  demarrer();
  const std::string gina = connecter("gina"), bob = connecter("bob");
  ReponseBrute premier = instantane(gina);
  ASSERT_EQ(premier.code, 200);
  // Every snapshot answer carries a tag and `Vary: Accept-Encoding`, because the same URL may be
  // sent plain or compressed.
  const std::string etiquette = premier.entetes["etag"];
  ASSERT_FALSE(etiquette.empty());
  EXPECT_EQ(premier.entetes["vary"], "Accept-Encoding");

  // The exact tag, its weak form, a list that contains it and "*" each get 304 with no body and no
  // Content-Length, in a response under 200 bytes.
  for (const std::string& forme : {etiquette, "W/" + etiquette, "\"autre\", " + etiquette, std::string("*")}) {
    ReponseBrute r = instantane(gina, siAucun(forme));
    EXPECT_EQ(r.code, 304) << forme;
    EXPECT_EQ(r.corps, "") << forme;
    EXPECT_EQ(r.entetes["etag"], etiquette);
    EXPECT_EQ(r.entetes.count("content-length"), 0u);
    EXPECT_LT(r.brut.size(), 200u) << "a few header lines on the wire";
  }
  // The account is part of the answer: another account's validator is not this one's.
  const std::string etiquetteBob = instantane(bob).entetes["etag"];
  EXPECT_NE(etiquetteBob, etiquette);
  EXPECT_EQ(instantane(gina, siAucun(etiquetteBob)).code, 200);

  // A change makes the held answer stale.
  mutation(gina, {{"op_uuid", "o1"}, {"type", "upsert"}, {"table", "flotte_conducteurs"}, {"record", {{"id", "n"}}}}, 200);
  ReponseBrute apres = instantane(gina, siAucun(etiquette));
  EXPECT_EQ(apres.code, 200);
  EXPECT_NE(apres.entetes["etag"], etiquette);
  EXPECT_EQ(apres.enJson()["tables"]["flotte_conducteurs"].size(), 1u);
  EXPECT_EQ(instantane(gina, siAucun(apres.entetes["etag"])).code, 304);
}

TEST_F(Poll, RevokedOrExpiredSessionNeverGets304) {
  demarrer();
  const std::string gina = connecter("gina"), alice = connecter("alice");
  const std::string eg = instantane(gina).entetes["etag"], ea = instantane(alice).entetes["etag"];
  // Validation comes after the session check: a revoked session with a matching tag, an
  // idle-expired one and a request with no token all get 401, never 304.
  partage_->revoquer(gina);
  ReponseBrute r = instantane(gina, siAucun(eg));
  EXPECT_EQ(r.code, 401);
  EXPECT_EQ(r.enJson()["erreur"], "Session révoquée par le Propriétaire.");
  horloge_.avancer(300'001);
  EXPECT_EQ(instantane(alice, siAucun(ea)).code, 401);
  EXPECT_EQ(instantane("", siAucun("*")).code, 401);
}

TEST_F(Poll, ValidatorsOfAnEarlierProcessNeverMatch) {
  demarrer();
  const std::string gina = connecter("gina");
  const std::string etiquette = instantane(gina).entetes["etag"];
  // After a process restart, the revision may be the same but the tag differs, so a tag from the
  // earlier process never gets 304.
  redemarrerProcessus();
  demarrer();
  ReponseBrute r = instantane(gina, siAucun(etiquette));
  EXPECT_EQ(r.code, 200) << "the same revision in a new process may hold other data";
  EXPECT_NE(r.entetes["etag"], etiquette);
}

TEST_F(Poll, CompressedAndPlainAnswersAreTheSameJson) {
  // 700 rows make three compressed blocks in the table's cache.
  demarrer(instantaneAvecTable(700));  // three blocks of rows
  const std::string gina = connecter("gina");
  // Fetches the snapshot plain and gzipped. It checks that both bear the same tag, that the gzip
  // body has the right length, decodes to the same JSON and is at least five times smaller. It
  // returns the JSON as read.
  auto comparer = [&] {
    ReponseBrute clair = instantane(gina);
    ReponseBrute gz = instantane(gina, "Accept-Encoding: gzip, deflate\r\n");
    EXPECT_EQ(clair.entetes.count("content-encoding"), 0u);
    EXPECT_EQ(gz.entetes["content-encoding"], "gzip");
    EXPECT_EQ(gz.entetes["vary"], "Accept-Encoding");
    EXPECT_EQ(gz.entetes["etag"], clair.entetes["etag"]);
    EXPECT_EQ(gz.entetes["content-length"], std::to_string(gz.corps.size()));
    auto decode = decompresserGzip(gz.corps);
    EXPECT_TRUE(decode.has_value());
    EXPECT_EQ(json::parse(decode.value_or("null"), nullptr, false), clair.enJson());
    EXPECT_LT(gz.corps.size() * 5, clair.corps.size()) << "at least five times smaller";
    return clair.enJson();
  };
  comparer();
  auto segments = [&] {
    return partage_->avecEtat([](EtatPartageWifi& e) {
      // Held, not only their addresses: a freed block's address could be given to its replacement.
      std::vector<std::shared_ptr<const SegmentDeflate>> s;
      for (const auto& b : e.cacheTables["flotte_conducteurs"].blocsGzip) s.push_back(b.segment);
      return s;
    });
  };
  const auto avant = segments();
  ASSERT_EQ(avant.size(), 3u);
  for (const auto& s : avant) EXPECT_NE(s, nullptr);

  // One row of the second block changes: only that block is compressed again.
  mutation(gina, {{"op_uuid", "o1"}, {"type", "upsert"}, {"table", "flotte_conducteurs"},
                  {"record", {{"id", "c300"}, {"nom", "Changé"}}}}, 200);
  json lu = comparer();
  EXPECT_EQ(lu["tables"]["flotte_conducteurs"][300]["nom"], "Changé");
  const auto apres = segments();
  ASSERT_EQ(apres.size(), 3u);
  EXPECT_EQ(apres[0], avant[0]);
  EXPECT_NE(apres[1], avant[1]);
  EXPECT_EQ(apres[2], avant[2]);

  // A republication with the same rows keeps every compressed block; a deletion shifts the rows
  // after it, and the answer stays right.
  tirer();
  json republie = instantaneAvecTable(700);
  republie["tables"]["flotte_conducteurs"][300] = lu["tables"]["flotte_conducteurs"][300];
  partage_->majInstantane(versTexte(republie));
  comparer();
  EXPECT_EQ(segments(), apres);
  // Deleting c10 shifts every later row between blocks; the answers must still agree, with 699
  // rows.
  mutation(gina, {{"op_uuid", "o2"}, {"type", "delete"}, {"table", "flotte_conducteurs"}, {"id", "c10"}}, 200);
  EXPECT_EQ(comparer()["tables"]["flotte_conducteurs"].size(), 699u);
}

TEST_F(Poll, StaticContentCompressedWhenAccepted) {
  demarrer();
  auto lire = [&](const std::string& chemin, std::string_view entetes) {
    return envoyerBrut(port_, requeteTexte("GET", chemin, port_, "", "", std::nullopt, entetes));
  };
  const std::string gzip = "Accept-Encoding: gzip\r\n";
  ReponseBrute clair = lire("/assets/grand-abc.js", "");
  ASSERT_EQ(clair.code, 200);
  EXPECT_EQ(clair.entetes["vary"], "Accept-Encoding");
  EXPECT_EQ(clair.entetes.count("content-encoding"), 0u);
  // The second request is served from the cache; both compressed answers decode to the plain file
  // and stay under 200 bytes.
  for (int fois = 0; fois < 2; ++fois) {  // made once, then served from the cache
    ReponseBrute gz = lire("/assets/grand-abc.js", gzip);
    EXPECT_EQ(gz.entetes["content-encoding"], "gzip");
    EXPECT_EQ(gz.entetes["content-type"], "application/javascript; charset=utf-8");
    EXPECT_EQ(decompresserGzip(gz.corps), clair.corps);
    EXPECT_LT(gz.corps.size(), 200u);
  }
  // A .PNG file, matched regardless of case, is sent as is with no Vary header, and a very small
  // script is sent plain even when gzip is accepted.
  ReponseBrute image = lire("/Logo.PNG", gzip);
  EXPECT_EQ(image.corps, "png-octets") << "images are already compressed";
  EXPECT_EQ(image.entetes.count("vary"), 0u);
  EXPECT_EQ(lire("/assets/index-abc.js", gzip).corps, "console.log(1)") << "too small to gain anything";
  EXPECT_EQ(lire("/absent.js", gzip).code, 404);
}

TEST_F(Poll, PartialRepublicationReplacesOnlyTheTablesGiven) {
  json base = instantaneAvecTable(3);
  demarrer(base);
  const std::string gina = connecter("gina");
  // A collaborator's change of each table waits for the main device.
  mutation(gina, {{"op_uuid", "o1"}, {"type", "upsert"}, {"table", "flotte_conducteurs"}, {"record", {{"id", "n1"}}}}, 200);
  mutation(gina, {{"op_uuid", "o2"}, {"type", "delete"}, {"table", "flotte_vehicules"}, {"id", "v1"}}, 200);
  // A gzip poll fills the compressed cache of both tables.
  instantane(gina, "Accept-Encoding: gzip\r\n");
  // The untouched table's compressed opening, held so that its address cannot be reused.
  auto texteVehicules = [&] {
    // Returns the held pointer itself, so an equal value later proves the same object was kept and
    // not rebuilt at a reused address.
    return partage_->avecEtat([](EtatPartageWifi& e) { return e.cacheTables["flotte_vehicules"].ouvertureGzip[1]; });
  };
  const auto vehicules = texteVehicules();
  ASSERT_NE(vehicules, nullptr);

  json partiel{{"tables", {{"flotte_conducteurs", {{{"id", "c0"}, {"nom", "Seul"}}}}}}, {"tombstones", json::array()}};
  // The partial republication gives only the drivers table and empty tombstones, and brings the
  // revision to 4 after the start and the two mutations.
  EXPECT_EQ(json::parse(partage_->majInstantanePartiel(versTexte(partiel))), (json{{"ok", true}, {"revision", 4}}));
  json lu = get("/api/wifi/snapshot", gina).enJson();
  std::vector<std::string> conducteurs;
  for (const auto& r : lu["tables"]["flotte_conducteurs"]) conducteurs.push_back(r["id"]);
  // The drivers table is replaced by the one given, and the waiting new row n1 is laid over it.
  EXPECT_EQ(conducteurs, (std::vector<std::string>{"c0", "n1"})) << "the table given, with the waiting change over it";
  EXPECT_EQ(lu["tables"]["flotte_vehicules"], json::array()) << "the other table as it was (v1 deleted)";
  ASSERT_EQ(lu["tombstones"].size(), 1u) << "the waiting delete's tombstone is laid over the new ones";
  EXPECT_EQ(lu["tombstones"][0]["id"], "v1");
  EXPECT_EQ(lu["structure"], base["structure"]);
  instantane(gina, "Accept-Encoding: gzip\r\n");
  // The vehicles table was not given, so its compressed opening is kept as it was.
  EXPECT_EQ(texteVehicules(), vehicules) << "not compressed again";

  json structure{{"structure", {{"nomOrganisme", "Nouveau nom"}}}};
  // A structure-only partial republication changes the name shown by info and leaves the tables as
  // they were.
  partage_->majInstantanePartiel(versTexte(structure));
  EXPECT_EQ(get("/api/wifi/info").enJson()["structure_nom"], "Nouveau nom");
  EXPECT_EQ(get("/api/wifi/snapshot", gina).enJson()["tables"]["flotte_conducteurs"].size(), 2u);

  // The whole snapshot sent again after the partial ones is read again, not taken as unchanged.
  tirer();
  // A whole snapshot, then a partial one, then the same whole snapshot again. The last one is read
  // again rather than skipped as unchanged, so the three base rows come back.
  partage_->majInstantane(versTexte(base));
  partage_->majInstantanePartiel(versTexte(partiel));
  partage_->majInstantane(versTexte(base));
  EXPECT_EQ(get("/api/wifi/snapshot", gina).enJson()["tables"]["flotte_conducteurs"].size(), 3u);

  try {
    // Invalid partial text throws `ErreurCommande` with the invalid-snapshot prefix instead of
    // answering.
    partage_->majInstantanePartiel("{\"tables\":");
    ADD_FAILURE() << "an invalid text must be refused";
  } catch (const ErreurCommande& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Snapshot JSON invalide : ", 0), 0u) << e.what();
  }
}

}  // namespace
}  // namespace talmek::lan::essais
