/*
 * Tests the command registry, which checks arguments by declared type and range before any handler
 * runs and maps results and exceptions onto a response. It also tests the piecewise argument
 * reader used for large texts. The fixture registers five handlers that each bump a counter, so
 * every table case can also check whether its handler ran. The reader tests compare
 * lireArgumentsEnPrenant with the nlohmann parser across several piece sizes, then send a
 * multi-megabyte text through executerEnPrenant.
 */
#include "commandes.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace talmek {
namespace {

class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    // demarrer declares an integer port bounded from 0 to 65535 inclusive, a text and a boolean.
    // Its handler returns the arguments it received, dumped, so cases see exactly what reached it.
    registre.enregistrer("demarrer",
                         {{"port", TypeArgument::Entier, 0, 65535},
                          {"snapshotJson", TypeArgument::Texte},
                          {"ouvrirApres", TypeArgument::Booleen}},
                         [this](const nlohmann::json& a) -> ResultatCommande {
                           ++appels;
                           return a.dump();
                         });
    // No bounds are given here, so the whole signed 64-bit range is accepted.
    registre.enregistrer("compter", {{"n", TypeArgument::Entier}}, [this](const nlohmann::json& a) -> ResultatCommande {
      ++appels;
      return std::to_string(a.at("n").get<std::int64_t>());
    });
    // Returning nullopt gives an ok response with no value.
    registre.enregistrer("rien", {}, [this](const nlohmann::json&) -> ResultatCommande {
      ++appels;
      return std::nullopt;
    });
    // An ErreurCommande message reaches the response unchanged, while the std::runtime_error below
    // is wrapped as an internal error naming the command.
    registre.enregistrer("refuse", {}, [this](const nlohmann::json&) -> ResultatCommande {
      ++appels;
      throw ErreurCommande("Écriture fichier impossible : disque plein");
    });
    registre.enregistrer("plante", {}, [this](const nlohmann::json&) -> ResultatCommande {
      ++appels;
      throw std::runtime_error("boum");
    });
  }

  RegistreCommandes registre;
  // Reset before each case; a nonzero value means the handler ran.
  int appels = 0;
};

struct Cas {
  const char* nom;
  const char* commande;
  const char* arguments;
  bool ok;
  std::optional<std::string> attendu;  // result when ok, error text otherwise
  // Whether the handler is expected to run. It is false for every refusal made while checking the
  // command or its arguments.
  bool gestionnaireAppele;
};

TEST_F(Registry, ChecksArgumentsBeforeRunning) {
  const std::string plage = "Argument invalide : port (entier de 0 à 65535 attendu)";
  // Extra keys are kept and passed on. Arguments are checked in declaration order, so an empty
  // object reports port first. Numbers given as text, decimals and out-of-range values all share
  // the range message, and null does not count as text. An unknown command is reported before its
  // JSON is parsed, and both empty text and null mean no arguments. Dumped keys come out sorted
  // because nlohmann objects are ordered maps.
  const Cas cas[] = {
      {"appel correct", "demarrer", R"({"port":47820,"snapshotJson":"{}","ouvrirApres":false})", true,
       R"({"ouvrirApres":false,"port":47820,"snapshotJson":"{}"})", true},
      {"bornes incluses", "demarrer", R"({"port":65535,"snapshotJson":"","ouvrirApres":true})", true,
       R"({"ouvrirApres":true,"port":65535,"snapshotJson":""})", true},
      {"clé en trop conservée", "demarrer", R"({"port":0,"snapshotJson":"x","ouvrirApres":true,"autre":1})", true,
       R"({"autre":1,"ouvrirApres":true,"port":0,"snapshotJson":"x"})", true},
      {"argument manquant", "demarrer", R"({"snapshotJson":"{}","ouvrirApres":false})", false,
       "Argument manquant : port", false},
      {"premier manquant signalé", "demarrer", R"({})", false, "Argument manquant : port", false},
      {"entier donné en texte", "demarrer", R"({"port":"80","snapshotJson":"{}","ouvrirApres":false})", false, plage,
       false},
      {"entier au-dessus", "demarrer", R"({"port":65536,"snapshotJson":"{}","ouvrirApres":false})", false, plage, false},
      {"entier négatif", "demarrer", R"({"port":-1,"snapshotJson":"{}","ouvrirApres":false})", false, plage, false},
      {"nombre décimal", "demarrer", R"({"port":80.5,"snapshotJson":"{}","ouvrirApres":false})", false, plage, false},
      {"booléen donné en texte", "demarrer", R"({"port":80,"snapshotJson":"{}","ouvrirApres":"true"})", false,
       "Argument invalide : ouvrirApres (booléen attendu)", false},
      {"booléen donné en nombre", "demarrer", R"({"port":80,"snapshotJson":"{}","ouvrirApres":1})", false,
       "Argument invalide : ouvrirApres (booléen attendu)", false},
      {"texte nul", "demarrer", R"({"port":80,"snapshotJson":null,"ouvrirApres":true})", false,
       "Argument invalide : snapshotJson (texte attendu)", false},
      {"texte donné en objet", "demarrer", R"({"port":80,"snapshotJson":{},"ouvrirApres":true})", false,
       "Argument invalide : snapshotJson (texte attendu)", false},
      {"entier sans bornes", "compter", R"({"n":-9223372036854775808})", true, "-9223372036854775808", true},
      {"entier hors de 64 bits", "compter", R"({"n":18446744073709551615})", false,
       "Argument invalide : n (entier attendu)", false},
      {"commande inconnue", "inconnue", R"({})", false, "Commande inconnue : inconnue", false},
      {"commande inconnue avant JSON illisible", "inconnue", "{", false, "Commande inconnue : inconnue", false},
      {"JSON illisible", "rien", "{", false, "Arguments illisibles : texte JSON invalide", false},
      {"arguments pas un objet", "rien", "[1]", false, "Arguments invalides : objet JSON attendu", false},
      {"arguments omis", "rien", "", true, std::nullopt, true},
      {"arguments nuls", "rien", "null", true, std::nullopt, true},
      {"refus de la commande", "refuse", "{}", false, "Écriture fichier impossible : disque plein", true},
      {"exception inattendue", "plante", "{}", false, "Erreur interne (plante) : boum", true},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    appels = 0;
    // SCOPED_TRACE above names the failing case in any assertion message.
    const ReponseCommande r = registre.executer(c.commande, c.arguments);
    EXPECT_EQ(r.ok, c.ok);
    if (c.ok) {
      EXPECT_EQ(r.valeur, c.attendu);
    } else {
      // A refusal must carry the exact error text and no value.
      EXPECT_EQ(r.erreur, c.attendu.value_or(""));
      EXPECT_FALSE(r.valeur.has_value());
    }
    // The handler ran exactly when expected, which shows that refusals happen before running.
    EXPECT_EQ(appels > 0, c.gestionnaireAppele);
  }
}

TEST_F(Registry, KnowsItsCommands) {
  EXPECT_TRUE(registre.existe("demarrer"));
  EXPECT_FALSE(registre.existe("Demarrer"));
  EXPECT_FALSE(registre.existe(""));
}

TEST_F(Registry, RefusesInconsistentDeclaration) {
  const auto rien = [](const nlohmann::json&) -> ResultatCommande { return std::nullopt; };
  // Each bad registration throws invalid_argument: a name already taken, an empty name, a null
  // handler, a repeated argument name, and a minimum above its maximum.
  EXPECT_THROW(registre.enregistrer("rien", {}, rien), std::invalid_argument);
  EXPECT_THROW(registre.enregistrer("", {}, rien), std::invalid_argument);
  EXPECT_THROW(registre.enregistrer("vide", {}, nullptr), std::invalid_argument);
  EXPECT_THROW(registre.enregistrer("double", {{"a", TypeArgument::Texte}, {"a", TypeArgument::Booleen}}, rien),
               std::invalid_argument);
  EXPECT_THROW(registre.enregistrer("bornes", {{"n", TypeArgument::Entier, 5, 4}}, rien), std::invalid_argument);
  // The first registration is untouched.
  EXPECT_TRUE(registre.executer("rien", "{}").ok);
}

// Large arguments are read in their own buffer, by pieces: every case must read as the parser
// reads the whole text, for every piece size (cuts near escapes, surrogate pairs, UTF-8).
TEST(ArgumentsEnPrenant, ReadAsTheParserReadsTheWholeText) {
  // Valid texts cover escapes, surrogate pairs, raw UTF-8, a byte order mark with odd whitespace,
  // braces inside strings, duplicate and escaped keys. The invalid ones follow the marker comment.
  // Because the expectation comes from the parser itself, duplicate keys must resolve the same way
  // the parser resolves them.
  const std::vector<std::string> textes = {
      R"({"s":"abcdefghij"})",
      R"({"s":""})",
      "{}",
      R"({"s":"a\"b\\c\/d\be\ff\ng\rh\ti\"\\"})",
      R"({"s":"\u00e9t\u20ac\ud83d\ude00 fin \u0000 x"})",
      "{\"s\":\"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 ok\"}",
      "\xEF\xBB\xBF {\n \"s\" : \"x y z\" ,\r\n\t\"n\" : -1.5e3 }\n",
      R"({"o":{"s":"x","t":["}",{"u":"]"}]},"s":"y\"}","t":[1,"z",{"u":"w"}],"b":true,"z":null})",
      R"({"s":"long long","s":5})",
      R"({"s":5,"s":"long long"})",
      R"({"s":"un un un","s":"deux deux"})",
      R"({"\u0073":"par échappement","s":"direct"})",
      R"({"s\u00e9":"clé échappée"})",
      // Invalid: each must be refused.
      R"({"s":"\ud83d x"})",
      R"({"s":"x \ude00"})",
      R"({"s":"\ud83d\u0041"})",
      R"({"s":"a \x b"})",
      R"({"s":"a \u12G4 b"})",
      R"({"s":"a \u12"})",
      "{\"s\":\"a\tb\"}",
      "{\"s\":\"a \xC3( b\"}",
      "{\"s\":\"a \xE2\x82 b\"}",
      "{\"s\":\"a \xFF b\"}",
      R"({"s":"x")",
      R"({"s":"x"}})",
      R"({"s" "x"})",
      R"({"s":"x",})",
      R"({"s":"x"} 1)",
      R"({"a":1 "s":"x"})",
      R"({"s":tru,"t":"x"})",
      R"({"s":"x","t":[1,}"})",
      R"({"s":"x","t":{"u":"v"]})",
      R"(["s","x"])",
      R"("s")",
      "",
  };
  for (const std::string& texte : textes) {
    SCOPED_TRACE(texte);
    // With allow_exceptions false, invalid text yields a discarded value, which marks the cases
    // that must be refused.
    const nlohmann::json attendu = nlohmann::json::parse(texte, nullptr, /*allow_exceptions=*/false);
    // Small piece sizes make the cuts fall at many positions inside short texts, including inside
    // escapes and multibyte characters, while 1 << 20 covers each text in a single piece.
    for (std::size_t morceau : {0u, 1u, 2u, 3u, 5u, 7u, 1u << 20}) {
      SCOPED_TRACE(morceau);
      // Both seuilChaine values must give the same result as the parser.
      for (std::size_t seuilChaine : {0u, 8u}) {
        const auto lu = lireArgumentsEnPrenant(texte, 0, seuilChaine, morceau);
        if (attendu.is_discarded()) {
          EXPECT_FALSE(lu.has_value());
        } else {
          ASSERT_TRUE(lu.has_value());
          EXPECT_EQ(*lu, attendu);
        }
      }
    }
  }
}

// Through the registry with a text handed over, as the bridges do: the command receives the
// exact text (moved out of the arguments), and a malformed one gets the usual refusal.
TEST(ArgumentsEnPrenant, CommandReceivesTheExactLargeText) {
  RegistreCommandes registre;
  std::string recu;
  registre.enregistrer("publier", {{"snapshotJson", TypeArgument::Texte}, {"n", TypeArgument::Entier}},
                       [&recu](nlohmann::json& a) -> ResultatCommande {
                         recu = std::move(a.at("snapshotJson").get_ref<std::string&>());
                         return std::to_string(a.at("n").get<std::int64_t>());
                       });
  std::string instantane;
  // Builds at least 5 MiB of text containing escaped quotes, multibyte UTF-8 and tab and line-feed
  // characters, so the large string spans many pieces.
  while (instantane.size() < 5u << 20)
    instantane += "{\"libelle\":\"Versement \xC3\xA9t\xC3\xA9 \\\"\xF0\x9F\x98\x80\\\" \xE2\x80\xA8\",\"n\":" +
                  std::to_string(instantane.size()) + "},\t\n";
  const std::string arguments = nlohmann::json{{"n", 7}, {"snapshotJson", instantane}}.dump();
  // The text must reach kOctetsRendreMemoire bytes for the rest of the test to hold.
  ASSERT_GE(arguments.size(), RegistreCommandes::kOctetsRendreMemoire);
  const ReponseCommande r = registre.executerEnPrenant("publier", arguments);
  ASSERT_TRUE(r.ok) << r.erreur;
  EXPECT_EQ(r.valeur, "7");
  // == inside EXPECT_TRUE avoids printing megabytes on failure.
  EXPECT_TRUE(recu == instantane);

  std::string abime = arguments;
  // The snapshot makes up most of the text, so the middle byte falls inside that string, and a raw
  // control character there makes the JSON invalid.
  abime[abime.size() / 2] = '\x01';  // a control character inside the string
  const ReponseCommande refus = registre.executerEnPrenant("publier", abime);
  EXPECT_FALSE(refus.ok);
  EXPECT_EQ(refus.erreur, "Arguments illisibles : texte JSON invalide");
  const ReponseCommande mauvaisType =
      registre.executerEnPrenant("publier", nlohmann::json{{"n", 7}, {"snapshotJson", 5}, {"x", instantane}}.dump());
  EXPECT_EQ(mauvaisType.erreur, "Argument invalide : snapshotJson (texte attendu)");
}

}  // namespace
}  // namespace talmek
