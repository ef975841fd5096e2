// The headless host's bridge: secret, command results and errors, web content unmarked.
#include <gtest/gtest.h>

#include "outils.h"
#include "sansfenetre/pont.h"

namespace talmek::lan::essais {
namespace {

// Drives the headless host's bridge over a real socket: commands put in a RegistreCommandes are
// invoked with POST /__hote/invoquer/<name>, and each reply wraps the command's value, or its
// ErreurCommande text, in a JSON object with ok. Invocation needs both the 64-character secret and
// one of the server's own Host names, only POST reaches a command, and the entry page from the
// SourceContenu callback is served exactly as given, without the host marker.
TEST(Bridge, InvocationGuardedBySecret) {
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
  // Port 0 lets the system pick a free port; demarrer returns the one bound, and every request
  // below goes to it.
  const std::uint16_t port = pont.demarrer(0);

  auto invoquer = [&](std::string_view commande, const json& arguments, std::string_view secret,
                      std::optional<std::string> hote = std::nullopt) {
    // A null arguments value sends an empty body, which the command taking no arguments accepts as
    // ok.
    return envoyerBrut(port, requeteTexte("POST", "/__hote/invoquer/" + std::string(commande), port,
                                          arguments.is_null() ? "" : versTexte(arguments), secret, hote));
  };
  EXPECT_EQ(invoquer("echo", {{"texte", "é"}}, pont.secret()).enJson(), (json{{"ok", true}, {"valeur", "é"}}));
  EXPECT_EQ(invoquer("rien", nullptr, pont.secret()).enJson(), (json{{"ok", true}, {"valeur", nullptr}}));
  EXPECT_EQ(invoquer("refus", json::object(), pont.secret()).enJson(), (json{{"ok", false}, {"erreur", "Refusé : test"}}));
  const std::string grand(6'000'000, 'x');  // a whole store's snapshot is larger than the LAN's 4 MiB
  EXPECT_EQ(invoquer("echo", {{"texte", grand}}, pont.secret()).enJson()["valeur"], grand);
  EXPECT_EQ(invoquer("echo", json::object(), pont.secret()).enJson()["ok"], false) << "argument missing";
  EXPECT_EQ(invoquer("inexistante", json::object(), pont.secret()).enJson()["ok"], false);

  // An empty secret is refused with 403 before the command runs.
  EXPECT_EQ(invoquer("echo", {{"texte", "x"}}, "").code, 403);
  // A secret of the right length but the wrong value is refused like an empty one.
  EXPECT_EQ(invoquer("rien", nullptr, std::string(64, '0')).code, 403);
  // Even with the right secret, a Host name that is not the server's own gives 403.
  EXPECT_EQ(invoquer("rien", nullptr, pont.secret(), "evil.example:" + std::to_string(port)).code, 403);
  // The right secret is sent here, so the 405 comes from the method alone.
  EXPECT_EQ(envoyerBrut(port, requeteTexte("GET", "/__hote/invoquer/rien", port, "", pont.secret())).code, 405);

  ReponseBrute page = envoyerBrut(port, requeteTexte("GET", "/", port));
  EXPECT_EQ(page.code, 200);
  EXPECT_EQ(page.corps, "<html><head></head></html>") << "no host marker: this is the main device's page";
  pont.arreter();
}

}  // namespace
}  // namespace talmek::lan::essais
