#include "commandes.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace talmek {
namespace {

class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    registre.enregistrer("demarrer",
                         {{"port", TypeArgument::Entier, 0, 65535},
                          {"snapshotJson", TypeArgument::Texte},
                          {"ouvrirApres", TypeArgument::Booleen}},
                         [this](const nlohmann::json& a) -> ResultatCommande {
                           ++appels;
                           return a.dump();
                         });
    registre.enregistrer("compter", {{"n", TypeArgument::Entier}}, [this](const nlohmann::json& a) -> ResultatCommande {
      ++appels;
      return std::to_string(a.at("n").get<std::int64_t>());
    });
    registre.enregistrer("rien", {}, [this](const nlohmann::json&) -> ResultatCommande {
      ++appels;
      return std::nullopt;
    });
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
  int appels = 0;
};

struct Cas {
  const char* nom;
  const char* commande;
  const char* arguments;
  bool ok;
  std::optional<std::string> attendu;  // result when ok, error text otherwise
  bool gestionnaireAppele;
};

TEST_F(Registry, ChecksArgumentsBeforeRunning) {
  const std::string plage = "Argument invalide : port (entier de 0 à 65535 attendu)";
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
    const ReponseCommande r = registre.executer(c.commande, c.arguments);
    EXPECT_EQ(r.ok, c.ok);
    if (c.ok) {
      EXPECT_EQ(r.valeur, c.attendu);
    } else {
      EXPECT_EQ(r.erreur, c.attendu.value_or(""));
      EXPECT_FALSE(r.valeur.has_value());
    }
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
  EXPECT_THROW(registre.enregistrer("rien", {}, rien), std::invalid_argument);
  EXPECT_THROW(registre.enregistrer("", {}, rien), std::invalid_argument);
  EXPECT_THROW(registre.enregistrer("vide", {}, nullptr), std::invalid_argument);
  EXPECT_THROW(registre.enregistrer("double", {{"a", TypeArgument::Texte}, {"a", TypeArgument::Booleen}}, rien),
               std::invalid_argument);
  EXPECT_THROW(registre.enregistrer("bornes", {{"n", TypeArgument::Entier, 5, 4}}, rien), std::invalid_argument);
  // The first registration is untouched.
  EXPECT_TRUE(registre.executer("rien", "{}").ok);
}

}  // namespace
}  // namespace talmek
