// TALMEK Flotix host: builds the application description, opens the window and serves the
// embedded web content and the host commands until the window is closed.
//
//   talmek-flotix [--navigateur CHEMIN]
//
// With --navigateur (or TALMEK_NAVIGATEUR=CHEMIN), the window is that browser's app mode (the
// browser shell); on Windows the browser shell with Microsoft Edge is the only one.
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "application.h"
#include "demarrage.h"
#include "essai.h"
#include "hote.h"
#include "plateforme/coquille.h"
#include "plateforme/dossiers.h"
#include "plateforme/navigateur.h"

#if defined(_WIN32)
#include <windows.h>
#include <shellapi.h>

#include "plateforme/unicode_windows.h"
#endif

#if defined(TALMEK_AVEC_LAN)
#include "lan/crochet.h"
#endif

namespace {

constexpr int kStatutEchecDemarrage = 101;

talmek::CrochetLan crochetLan() {
#if defined(TALMEK_AVEC_LAN)
  return talmek::lan::crochet();
#else
  return {};
#endif
}

/** The text on one line. */
std::string uneLigne(std::string texte) {
  for (char& c : texte)
    if (c == '\n' || c == '\r') c = ' ';
  return texte;
}

/** The value of --navigateur, when given (arguments read as UTF-8, from the wide command line
 *  on Windows). Other arguments are ignored. */
std::optional<std::string> optionNavigateur([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
  std::vector<std::string> args;
#if defined(_WIN32)
  int n = 0;
  wchar_t** larges = ::CommandLineToArgvW(::GetCommandLineW(), &n);
  for (int i = 0; i < n; ++i) args.push_back(talmek::plateforme::utf8(larges[i]));
  ::LocalFree(larges);
#else
  args.assign(argv, argv + argc);
#endif
  for (std::size_t i = 1; i + 1 < args.size(); ++i)
    if (args[i] == "--navigateur") return args[i + 1];
  return std::nullopt;
}

/** A start-up failure the user must read (the Windows program has no console). */
void signalerAuDemarrage(const std::string& message) {
  std::fprintf(stderr, "Erreur au démarrage de l'application TALMEK: %s\n", uneLigne(message).c_str());
#if defined(_WIN32)
  ::MessageBoxW(nullptr, talmek::plateforme::large(message).c_str(), L"TALMEK Flotix", MB_OK | MB_ICONERROR);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  using namespace talmek;

  // 0. The shell: a browser when one is chosen (on Windows, Edge when none is).
  OptionsCoquille options;
  try {
    options.navigateur = choisirNavigateur(optionNavigateur(argc, argv), environnementProcessus(), systemeCourant(),
                                           registreSysteme(), existenceSysteme());
  } catch (const ErreurNavigateur& e) {
    signalerAuDemarrage(e.what());
    return kStatutEchecDemarrage;
  }

  // 1. Shared state of the LAN team server, stopped.
  const CrochetLan crochet = crochetLan();
  EtatsPartages etats;
  try {
    etats = creerEtatsPartages(crochet);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Erreur au démarrage de l'application TALMEK: %s\n", uneLigne(e.what()).c_str());
    return kStatutEchecDemarrage;
  }

  // 2. The application description, built on its own 8 MiB stack.
  std::optional<DescriptionApplication> description;
  try {
    executerSurPile(kTaillePileDemarrage, [&] { description = construireDescription(); });
  } catch (const ErreurFil&) {
    std::fputs("unable to create thread with 8MiB stack\n", stderr);
    return kStatutEchecDemarrage;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Description de l'application impossible à construire : %s\n", uneLigne(e.what()).c_str());
    return kStatutEchecDemarrage;
  }

  // 3. Shell, commands, window, event loop.
  try {
    const LectureEnvironnement env = environnementProcessus();
    auto coquille = creerCoquille(*description, dossiersApplication(systemeCourant(), env), options);
    coquille->partagerEtats(etats);
    enregistrerCommandesHote(coquille->commandes(), etats, crochet);
    if (auto script = installerEssai(coquille->commandes(), env)) coquille->ajouterScriptDemarrage(std::move(*script));
    for (const DescriptionFenetre& fenetre : description->fenetres) coquille->creerFenetre(fenetre);
    coquille->executer();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Erreur au démarrage de l'application TALMEK: %s\n", uneLigne(e.what()).c_str());
    return kStatutEchecDemarrage;
  }
  return 0;
}
