// The team-server host commands through the host's command registry, and the start-up hook.
#include <gtest/gtest.h>

#include "hote.h"
#include "lan/commandes_wifi.h"
#include "lan/crochet.h"
#include "outils.h"

namespace talmek::lan::essais {
namespace {

// Fixture that registers the wifi commands, bound to a `PartageWifi` built from `options_`.
// Commands take their arguments as JSON text and answer with `ok`, `erreur` and an optional
// `valeur`.
class Commands : public ServeurEssai {
 protected:
  void SetUp() override {
    ServeurEssai::SetUp();
    partage = std::make_shared<PartageWifi>(options_);
    enregistrerCommandesWifi(registre, partage);
  }
  // Drops the fixture's reference to the shared state when the test ends.
  void TearDown() override { partage.reset(); }
  ReponseCommande executer(std::string_view nom, const json& arguments) {
    return registre.executer(nom, versTexte(arguments));
  }
  RegistreCommandes registre;
  std::shared_ptr<PartageWifi> partage;
};

TEST_F(Commands, FullCycleThroughRegistry) {
  for (const char* nom : {"demarrer_serveur_wifi", "arreter_serveur_wifi", "etat_serveur_wifi", "maj_snapshot_wifi",
                          "maj_snapshot_partiel_wifi",
                          "tirer_mutations_wifi", "acquitter_mutations_wifi", "revoquer_session_wifi"})
    EXPECT_TRUE(registre.existe(nom)) << nom;

  // A port above 65535, a start with port 0 and no snapshot, and a snapshot given as a number
  // instead of text are each refused with `ok` false.
  EXPECT_FALSE(executer("demarrer_serveur_wifi", {{"port", 70000}, {"snapshotJson", "{}"}}).ok);
  EXPECT_FALSE(executer("demarrer_serveur_wifi", {{"port", 0}}).ok);
  EXPECT_FALSE(executer("maj_snapshot_wifi", {{"snapshotJson", 5}}).ok);

  // A successful start answers with the status as JSON text in `valeur`, including the chosen port
  // and the base URL on 127.0.0.1.
  ReponseCommande d = executer("demarrer_serveur_wifi", {{"port", portLibre()}, {"snapshotJson", versTexte(instantaneDeBase())}});
  ASSERT_TRUE(d.ok) << d.erreur;
  json statut = json::parse(*d.valeur);
  EXPECT_EQ(statut["actif"], true);
  port_ = statut["port"];
  EXPECT_EQ(statut["url_base"], "http://127.0.0.1:" + std::to_string(port_));

  // Republishing the same snapshot still raises the revision, from 1 to 2.
  ReponseCommande m = executer("maj_snapshot_wifi", {{"snapshotJson", versTexte(instantaneDeBase())}});
  ASSERT_TRUE(m.ok);
  EXPECT_EQ(json::parse(*m.valeur), (json{{"ok", true}, {"revision", 2}}));
  // Text that is not JSON is refused with an error that begins with the invalid-snapshot prefix,
  // and the revision stays at 2.
  ReponseCommande invalide = executer("maj_snapshot_wifi", {{"snapshotJson", "nope"}});
  EXPECT_FALSE(invalide.ok);
  EXPECT_EQ(invalide.erreur.rfind("Snapshot JSON invalide : ", 0), 0u) << invalide.erreur;

  // A login sent as a raw HTTP request opens one session, which the pull reports next to its empty
  // mutation list.
  envoyerBrut(port_, requeteTexte("POST", "/api/wifi/login", port_,
                                                      versTexte(json{{"identifiant", "alice"},
                                                                     {"pin_hash_hex", hex64('1')},
                                                                     {"mot_de_passe_hash_hex", hex64('2')}})));
  ReponseCommande t = executer("tirer_mutations_wifi", json::object());
  ASSERT_TRUE(t.ok);
  json tire = json::parse(*t.valeur);
  EXPECT_EQ(tire["mutations"], json::array());
  ASSERT_EQ(tire["sessions"].size(), 1u);
  EXPECT_EQ(tire["revision"], 2);
  // The acknowledgement takes a JSON list written as text. An unknown operation id acknowledges
  // nothing and still answers ok.
  ReponseCommande ack = executer("acquitter_mutations_wifi", {{"opUuidsJson", R"(["op-inconnue"])"}});
  ASSERT_TRUE(ack.ok) << ack.erreur;
  EXPECT_EQ(json::parse(*ack.valeur), (json{{"ok", true}, {"acquittees", 0}, {"en_attente", 0}, {"revision", 2}}));
  // A real JSON array instead of text is refused, and so is text that holds an object instead of a
  // list.
  EXPECT_FALSE(executer("acquitter_mutations_wifi", {{"opUuidsJson", json::array({"op"})}}).ok);
  ReponseCommande pasUneListe = executer("acquitter_mutations_wifi", {{"opUuidsJson", "{}"}});
  EXPECT_FALSE(pasUneListe.ok);
  EXPECT_EQ(pasUneListe.erreur, "Acquittement invalide : une liste d'identifiants d'opération est attendue.");

  // A session is revoked with the token shown in the pull. Both revoke and stop answer ok with no
  // value.
  ReponseCommande r = executer("revoquer_session_wifi", {{"token", tire["sessions"][0]["token"]}});
  EXPECT_TRUE(r.ok);
  EXPECT_FALSE(r.valeur.has_value());
  EXPECT_EQ(json::parse(*executer("etat_serveur_wifi", json::object()).valeur)["sessions"], json::array());

  ReponseCommande a = executer("arreter_serveur_wifi", json::object());
  EXPECT_TRUE(a.ok);
  EXPECT_FALSE(a.valeur.has_value());
  // After the stop, the state reports the server as inactive but keeps revision 2.
  json arrete = json::parse(*executer("etat_serveur_wifi", json::object()).valeur);
  EXPECT_EQ(arrete["actif"], false);
  EXPECT_EQ(arrete["revision"], 2);
}

TEST(Hook, CreatesStoppedStateAndSharesHostFlag) {
  // The hook provides a state factory. The shared states it creates start stopped, and the host
  // registry includes the wifi commands.
  CrochetLan c = crochet();
  ASSERT_TRUE(c.creerEtat);
  EtatsPartages etats = creerEtatsPartages(c);
  ASSERT_NE(etats.etatServeur, nullptr);
  RegistreCommandes registre;
  enregistrerCommandesHote(registre, etats, c);
  EXPECT_TRUE(registre.existe("tirer_mutations_wifi"));
  json statut = json::parse(*registre.executer("etat_serveur_wifi", "{}").valeur);
  EXPECT_EQ(statut["actif"], false);
  EXPECT_EQ(statut["ip"], "127.0.0.1");
  EXPECT_EQ(statut["port"], 47820);
  EXPECT_EQ(statut["url_base"], "");
  EXPECT_EQ(statut["revision"], 0);
  EXPECT_FALSE(etats.serveurEnMarche->load());
}

}  // namespace
}  // namespace talmek::lan::essais
