// The headless host's bridge: secret, command results and errors, web content unmarked.
#include <gtest/gtest.h>

#include "outils.h"
#include "sansfenetre/pont.h"

namespace talmek::lan::essais {
namespace {

TEST(Pont, InvocationProtegeeParLeSecret) {
  RegistreCommandes registre;
  registre.enregistrer("echo", {{"texte", TypeArgument::Texte}},
                       [](const json& a) -> ResultatCommande { return a.at("texte").get<std::string>(); });
  registre.enregistrer("rien", {}, [](const json&) -> ResultatCommande { return std::nullopt; });
  registre.enregistrer("refus", {}, [](const json&) -> ResultatCommande { throw ErreurCommande("Refusé : test"); });
  SourceContenu contenu;
  contenu.actifs = [](std::string_view chemin) -> std::optional<std::string> {
    if (chemin == "/index.html") return "<html><head></head></html>";
    return std::nullopt;
  };
  sansfenetre::PontHote pont(registre, contenu);
  EXPECT_EQ(pont.secret().size(), 64u);
  const std::uint16_t port = pont.demarrer(0);

  auto invoquer = [&](const json& corps, std::string_view secret, std::optional<std::string> hote = std::nullopt) {
    return envoyerBrut(port, requeteTexte("POST", "/__hote/invoquer", port, versTexte(corps), secret, hote));
  };
  EXPECT_EQ(invoquer({{"commande", "echo"}, {"arguments", {{"texte", "é"}}}}, pont.secret()).enJson(),
            (json{{"ok", true}, {"valeur", "é"}}));
  EXPECT_EQ(invoquer({{"commande", "rien"}}, pont.secret()).enJson(), (json{{"ok", true}, {"valeur", nullptr}}));
  EXPECT_EQ(invoquer({{"commande", "refus"}}, pont.secret()).enJson(), (json{{"ok", false}, {"erreur", "Refusé : test"}}));
  json manque = invoquer({{"commande", "echo"}, {"arguments", json::object()}}, pont.secret()).enJson();
  EXPECT_EQ(manque["ok"], false);
  EXPECT_FALSE(invoquer({{"commande", "inexistante"}}, pont.secret()).enJson()["ok"]);

  ReponseBrute sansSecret = invoquer({{"commande", "echo"}, {"arguments", {{"texte", "x"}}}}, "");
  EXPECT_EQ(sansSecret.code, 403);
  EXPECT_EQ(invoquer({{"commande", "rien"}}, std::string(64, '0')).code, 403);
  EXPECT_EQ(invoquer({{"commande", "rien"}}, pont.secret(), "evil.example:" + std::to_string(port)).code, 403);

  ReponseBrute page = envoyerBrut(port, requeteTexte("GET", "/", port));
  EXPECT_EQ(page.code, 200);
  EXPECT_EQ(page.corps, "<html><head></head></html>") << "no host marker: this is the main device's page";
  pont.arreter();
}

}  // namespace
}  // namespace talmek::lan::essais
