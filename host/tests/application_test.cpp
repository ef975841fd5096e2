/*
 * Checks the start-up pieces the executables share. These are the fixed application and window
 * description, running work on a thread with a large stack, and the shared states and LAN hook
 * wiring behind the host commands. The last part is the test hook, which installs a report command
 * only when its environment variable is set. Each test builds its own registry, so no commands
 * carry over between tests.
 */
#include "application.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#endif

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "demarrage.h"
#include "essai.h"
#include "hote.h"
#include "politique.h"

namespace talmek {
namespace {

TEST(Application, Description) {
  const DescriptionApplication d = construireDescription();
  EXPECT_EQ(d.nomProduit, "TALMEK Flotix");
  EXPECT_EQ(d.version, "2.1.0");
  EXPECT_EQ(d.identifiant, "com.talmek.flotix");
  EXPECT_EQ(d.auteurs, "TALMEK");
  EXPECT_EQ(d.descriptionPaquet, "TALMEK Flotix — Application hors ligne Windows");
  EXPECT_EQ(d.nomPaquet, "talmek-flotix");
  EXPECT_EQ(d.dossierContenu, "../dist");
  EXPECT_EQ(d.politiqueSecurite, politiqueFenetre());
  // Comparing data pointers checks that the description refers to the asset table itself rather
  // than to a copy of it.
  EXPECT_EQ(d.actifs.data(), tableActifs().data());
  ASSERT_EQ(d.fenetres.size(), 1u);
  const DescriptionFenetre& f = d.fenetres.front();
  EXPECT_EQ(f.libelle, "main");
  EXPECT_EQ(f.contenu, "/index.html");
  EXPECT_EQ(f.titre, "TALMEK Flotix");
  // Pairs compare width and height in one assertion and show both values on failure.
  EXPECT_EQ(std::pair(f.largeur, f.hauteur), std::pair(1200, 800));
  EXPECT_EQ(std::pair(f.largeurMinimale, f.hauteurMinimale), std::pair(360, 560));
  EXPECT_TRUE(f.redimensionnable);
}

TEST(Startup, WorkOn8MiBStack) {
  std::size_t taille = 0;
  // The stack size is read inside the work, on the thread executerSurPile starts, not on the
  // test's own thread.
  executerSurPile(kTaillePileDemarrage, [&] {
#if defined(_WIN32)
    ULONG_PTR bas = 0, haut = 0;
    ::GetCurrentThreadStackLimits(&bas, &haut);
    // On Windows the size is the span between the thread's low and high stack limits.
    taille = static_cast<std::size_t>(haut - bas);
#else
    pthread_attr_t a;
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &a), 0);
    pthread_attr_getstacksize(&a, &taille);
    pthread_attr_destroy(&a);
#endif
  });
  // 8'388'608 bytes is 8 × 1024 × 1024, so 8 MiB. The check is at least rather than equal, since
  // the system may round the requested size up.
  EXPECT_GE(taille, 8'388'608u);
}

TEST(Startup, WorkErrorPassedOn) {
  // An exception thrown by the work comes back out of executerSurPile on the calling thread with
  // its type kept.
  EXPECT_THROW(executerSurPile(kTaillePileDemarrage, [] { throw std::runtime_error("table invalide"); }),
               std::runtime_error);
}

TEST(Startup, ThreadFailureReported) {
  // A stack smaller than the system minimum cannot be requested.
  EXPECT_THROW(executerSurPile(1, [] {}), ErreurFil);
}

TEST(Host, SharedStatesAtStartup) {
  const EtatsPartages sansLan = creerEtatsPartages({});
  ASSERT_TRUE(sansLan.serveurEnMarche);
  EXPECT_FALSE(sansLan.serveurEnMarche->load());
  // Without a LAN hook the running flag still exists but reads false, and there is no server
  // state.
  EXPECT_EQ(sansLan.etatServeur, nullptr);

  // With the LAN hook: its state is created, and its commands see the same shared objects.
  auto etatLan = std::make_shared<int>(7);
  CrochetLan crochet;
  crochet.creerEtat = [&] { return std::static_pointer_cast<void>(etatLan); };
  crochet.enregistrerCommandes = [](RegistreCommandes& r, const EtatsPartages& e) {
    // The command captures the states by value, but they share the flag through a pointer, so the
    // store(true) made after registration is still seen.
    r.enregistrer("etat_serveur_wifi", {}, [e](const nlohmann::json&) -> ResultatCommande {
      return std::to_string(*std::static_pointer_cast<int>(e.etatServeur)) + (e.serveurEnMarche->load() ? " oui" : " non");
    });
  };
  const EtatsPartages avecLan = creerEtatsPartages(crochet);
  EXPECT_EQ(avecLan.etatServeur, etatLan);
  RegistreCommandes registre;
  enregistrerCommandesHote(registre, avecLan, crochet);
  avecLan.serveurEnMarche->store(true);
  // The 7 comes from the hook's state and the oui from the flag set just before.
  EXPECT_EQ(registre.executer("etat_serveur_wifi", "").valeur, "7 oui");
}

TEST(TestHook, InactiveWithoutVariable) {
  RegistreCommandes registre;
  // An environment lookup that finds nothing leaves the hook off, with no script and no report
  // command.
  const auto script = installerEssai(registre, [](std::string_view) { return std::optional<std::string>(); });
  EXPECT_FALSE(script.has_value());
  EXPECT_FALSE(registre.existe("essai_rapport"));
}

TEST(TestHook, ReportCommand) {
  const auto fichier = std::filesystem::path(::testing::TempDir()) / "talmek-rapport-essai.json";
  RegistreCommandes registre;
  const auto script = installerEssai(registre, [&](std::string_view nom) -> std::optional<std::string> {
    if (nom == kVariableEssai) return fichier.string();
    return std::nullopt;
  });
  ASSERT_TRUE(script.has_value());
  EXPECT_NE(script->find("__TALMEK_HOTE__"), std::string::npos);
  // The report arrives as a JSON string that holds JSON. It is written and returned as that text,
  // with accents kept in UTF-8.
  const ReponseCommande r = registre.executer("essai_rapport", R"({"rapport":"{\"a\":\"é\"}"})");
  ASSERT_TRUE(r.ok) << r.erreur;
  EXPECT_EQ(r.valeur, R"({"a":"é"})");
  {
    std::ifstream f(fichier);
    std::ostringstream lu;
    lu << f.rdbuf();
    EXPECT_EQ(lu.str(), R"({"a":"é"})");
  }  // closed before removal (Windows refuses to remove an open file)
  std::filesystem::remove(fichier);

  RegistreCommandes autre;
  // A path under a folder that does not exist makes the write fail, and the error starts with the
  // fixed prefix.
  installerEssai(autre, [](std::string_view) { return std::optional<std::string>("/dossier-absent-talmek/r.json"); });
  const ReponseCommande echec = autre.executer("essai_rapport", R"({"rapport":"x"})");
  EXPECT_FALSE(echec.ok);
  EXPECT_EQ(echec.erreur.rfind("Écriture du rapport impossible : ", 0), 0u) << echec.erreur;
}

}  // namespace
}  // namespace talmek
