// TALMEK Flotix headless host: the real host commands and LAN team server without a window,
// for end-to-end tests and benchmarks. It serves the web content and a command bridge on
// loopback, protected by a per-run secret.
//
//   talmek-sansfenetre [--port-pont PORT] [--fichier-pont FICHIER] [--dossier-donnees DOSSIER]
//                      [--contenu DOSSIER] [--fin-avec-entree]
//
// Prints one JSON line {"pont": "http://127.0.0.1:PORT/", "secret": "..."} on its standard
// output, or, with --fichier-pont, writes it to that file (owner-only) and prints only the
// address. Runs until SIGINT or SIGTERM (or, with --fin-avec-entree, until its standard input
// closes, so that a harness that dies takes the host with it).
#if defined(_WIN32)
#include <windows.h>
#include <shellapi.h>

#include "plateforme/unicode_windows.h"
#else
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "actifs.h"
#include "hote.h"
#include "lan/crochet.h"
#include "lan/partage_wifi.h"
#include "plateforme/chemins.h"
#include "pont.h"

namespace {

struct Arguments {
  std::uint16_t portPont = 0;
  std::optional<std::string> fichierPont;
  std::optional<std::filesystem::path> dossierDonnees;
  std::optional<std::filesystem::path> contenu;
  bool finAvecEntree = false;
};

[[noreturn]] void usage(const char* message) {
  std::fprintf(stderr,
               "%s\nUsage : talmek-sansfenetre [--port-pont PORT] [--fichier-pont FICHIER] "
               "[--dossier-donnees DOSSIER] [--contenu DOSSIER] [--fin-avec-entree]\n",
               message);
  std::exit(2);
}

/** The arguments as UTF-8 (on Windows from the wide command line: folders with accents intact). */
std::vector<std::string> argumentsUtf8([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
#if defined(_WIN32)
  int n = 0;
  wchar_t** larges = ::CommandLineToArgvW(::GetCommandLineW(), &n);
  std::vector<std::string> r;
  for (int i = 0; i < n; ++i) r.push_back(talmek::plateforme::utf8(larges[i]));
  ::LocalFree(larges);
  return r;
#else
  return std::vector<std::string>(argv, argv + argc);
#endif
}

Arguments lireArguments(const std::vector<std::string>& argv) {
  Arguments a;
  const std::size_t argc = argv.size();
  for (std::size_t i = 1; i < argc; ++i) {
    std::string nom = argv[i];
    if (nom == "--fin-avec-entree") {
      a.finAvecEntree = true;
      continue;
    }
    if (i + 1 >= argc) usage(("Valeur manquante pour " + nom).c_str());
    std::string valeur = argv[++i];
    if (nom == "--port-pont") {
      try {
        unsigned long p = std::stoul(valeur);
        if (p > 65535) throw std::out_of_range("port");
        a.portPont = static_cast<std::uint16_t>(p);
      } catch (const std::exception&) {
        usage("Port invalide.");
      }
    } else if (nom == "--fichier-pont") {
      a.fichierPont = valeur;
    } else if (nom == "--dossier-donnees") {
      a.dossierDonnees = talmek::cheminUtf8(valeur);
    } else if (nom == "--contenu") {
      a.contenu = talmek::cheminUtf8(valeur);
    } else {
      usage(("Option inconnue : " + nom).c_str());
    }
  }
  return a;
}

// ---- End of the run: SIGINT / SIGTERM / SIGHUP (POSIX), Ctrl+C or console closing (Windows),
// or standard input closing with --fin-avec-entree. --------------------------------------------
#if defined(_WIN32)
HANDLE finDemandee = nullptr;

BOOL WINAPI surConsole(DWORD) {
  ::SetEvent(finDemandee);
  return TRUE;
}

void preparerFin() {
  finDemandee = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ::SetConsoleCtrlHandler(surConsole, TRUE);
}

void finAvecEntree() {
  std::thread([] {
    char tampon[256];
    DWORD lu = 0;
    const HANDLE entree = ::GetStdHandle(STD_INPUT_HANDLE);
    while (::ReadFile(entree, tampon, sizeof tampon, &lu, nullptr) && lu > 0) {
    }
    ::SetEvent(finDemandee);
  }).detach();
}

void attendreFin() { ::WaitForSingleObject(finDemandee, INFINITE); }

/** The bridge file: created in the user's own folders, which only the user can read. */
bool ecrireFichierPrive(const std::filesystem::path& chemin, const std::string& texte) {
  std::ofstream sortie(chemin, std::ios::trunc);
  sortie << texte;
  return static_cast<bool>(sortie.flush());
}
#else
sigset_t signaux;

void preparerFin() {
  // Signals are taken by the main thread only (sigwait), never by the server's threads.
  sigemptyset(&signaux);
  sigaddset(&signaux, SIGINT);
  sigaddset(&signaux, SIGTERM);
  sigaddset(&signaux, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signaux, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

void finAvecEntree() {
  // Standard input closing (the harness went away) ends the host as a signal does.
  std::thread([] {
    char tampon[256];
    while (::read(STDIN_FILENO, tampon, sizeof tampon) > 0) {
    }
    ::kill(::getpid(), SIGTERM);
  }).detach();
}

void attendreFin() {
  int recu = 0;
  sigwait(&signaux, &recu);
}

/** The bridge file, readable by its owner only. */
bool ecrireFichierPrive(const std::filesystem::path& chemin, const std::string& texte) {
  mode_t ancien = umask(077);
  std::ofstream sortie(chemin, std::ios::trunc);
  umask(ancien);
  sortie << texte;
  return static_cast<bool>(sortie.flush());
}
#endif

}  // namespace

int main(int argc, char** argv) {
  using namespace talmek;
  const Arguments args = lireArguments(argumentsUtf8(argc, argv));
  preparerFin();

  lan::OptionsPartageWifi options;
  if (args.dossierDonnees) options.dossierApplication = *args.dossierDonnees / "TALMEK";
  options.dossierSecours = args.contenu;
  auto partage = std::make_shared<lan::PartageWifi>(options);

  // The same start-up pieces as the window's executable, with this server state.
  const CrochetLan crochet = lan::crochet(partage);
  EtatsPartages etats = creerEtatsPartages(crochet);
  RegistreCommandes registre;
  enregistrerCommandesHote(registre, etats, crochet);

  lan::SourceContenu contenu;
  contenu.actifs = [](std::string_view chemin) { return lireActif(chemin); };
  contenu.dossierSecours = args.contenu;
  sansfenetre::PontHote pont(registre, contenu);
  std::uint16_t port;
  try {
    port = pont.demarrer(args.portPont);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  const std::string adresse = "http://127.0.0.1:" + std::to_string(port) + "/";
  const std::string ligne = lan::versTexte(lan::json{{"pont", adresse}, {"secret", pont.secret()}});
  if (args.fichierPont) {
    std::filesystem::path fichier = cheminUtf8(*args.fichierPont);
    std::filesystem::path provisoire = fichier;
    provisoire += ".tmp";
    if (!ecrireFichierPrive(provisoire, ligne + "\n")) {
      std::fprintf(stderr, "Écriture impossible : %s\n", args.fichierPont->c_str());
      return 1;
    }
    std::filesystem::rename(provisoire, fichier);
    std::cout << lan::versTexte(lan::json{{"pont", adresse}}) << std::endl;
  } else {
    std::cout << ligne << std::endl;
  }

  if (args.finAvecEntree) finAvecEntree();
  attendreFin();
  pont.arreter();
  partage->arreter();
  return 0;
}
