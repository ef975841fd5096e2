// TALMEK Flotix headless host: the real host commands and LAN team server without a window,
// for end-to-end tests and benchmarks. It serves the web content and a command bridge on
// loopback, protected by a per-run secret.
//
//   talmek-sansfenetre [--port-pont PORT] [--fichier-pont FICHIER] [--dossier-donnees DOSSIER]
//                      [--contenu DOSSIER] [--site-maj HOTE] [--installeur-vers FICHIER]
//                      [--fin-avec-entree]
//
// --site-maj names the update server's site host instead of the maker's (a test server on
// loopback); --installeur-vers writes the path of each verified installer to that file (one line
// each) instead of handing it to the system.
//
// Prints one JSON line {"pont": "http://127.0.0.1:PORT/", "secret": "..."} on its standard
// output, or, with --fichier-pont, writes it to that file (owner-only) and prints only the
// address. Runs until SIGINT or SIGTERM (or, with --fin-avec-entree, until its standard input
// closes, so that a harness that dies takes the host with it).
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "actifs.h"
#include "hote.h"
#include "lan/crochet.h"
#include "lan/partage_wifi.h"
#include "pont.h"

namespace {

struct Arguments {
  std::uint16_t portPont = 0;
  std::optional<std::string> fichierPont;
  std::optional<std::filesystem::path> dossierDonnees;
  std::optional<std::filesystem::path> contenu;
  std::optional<std::string> siteMaj;
  std::optional<std::filesystem::path> installeurVers;
  bool finAvecEntree = false;
};

[[noreturn]] void usage(const char* message) {
  std::fprintf(stderr,
               "%s\nUsage : talmek-sansfenetre [--port-pont PORT] [--fichier-pont FICHIER] "
               "[--dossier-donnees DOSSIER] [--contenu DOSSIER] [--site-maj HOTE] [--installeur-vers FICHIER] "
               "[--fin-avec-entree]\n",
               message);
  std::exit(2);
}

Arguments lireArguments(int argc, char** argv) {
  Arguments a;
  for (int i = 1; i < argc; ++i) {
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
      a.dossierDonnees = valeur;
    } else if (nom == "--contenu") {
      a.contenu = valeur;
    } else if (nom == "--site-maj") {
      a.siteMaj = valeur;
    } else if (nom == "--installeur-vers") {
      a.installeurVers = valeur;
    } else {
      usage(("Option inconnue : " + nom).c_str());
    }
  }
  return a;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace talmek;
  const Arguments args = lireArguments(argc, argv);

  // Signals are taken by this thread only (sigwait below), never by the server's threads.
  sigset_t signaux;
  sigemptyset(&signaux);
  sigaddset(&signaux, SIGINT);
  sigaddset(&signaux, SIGTERM);
  sigaddset(&signaux, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signaux, nullptr);
  signal(SIGPIPE, SIG_IGN);

  lan::OptionsPartageWifi options;
  if (args.dossierDonnees) options.dossierApplication = *args.dossierDonnees / "TALMEK";
  options.dossierSecours = args.contenu;
  auto partage = std::make_shared<lan::PartageWifi>(options);

  // The same start-up pieces as the window's executable, with this server state.
  const CrochetLan crochet = lan::crochet(partage);
  EtatsPartages etats = creerEtatsPartages(crochet);
  RegistreCommandes registre;
  OptionsMaj maj;
  if (args.siteMaj) maj.siteHote = *args.siteMaj;
  if (args.installeurVers) {
    const std::filesystem::path fichier = *args.installeurVers;
    maj.lancerInstalleur = [fichier](const std::string& chemin) {
      std::ofstream sortie(fichier, std::ios::app);
      sortie << chemin << "\n";
      if (!sortie.flush()) throw ErreurLancement("écriture impossible : " + fichier.string());
    };
  }
  enregistrerCommandesHote(registre, etats, crochet, std::move(maj));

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
    std::filesystem::path fichier = *args.fichierPont;
    std::filesystem::path provisoire = fichier;
    provisoire += ".tmp";
    {
      mode_t ancien = umask(077);
      std::ofstream sortie(provisoire, std::ios::trunc);
      umask(ancien);
      sortie << ligne << "\n";
      if (!sortie.flush()) {
        std::fprintf(stderr, "Écriture impossible : %s\n", args.fichierPont->c_str());
        return 1;
      }
    }
    std::filesystem::rename(provisoire, fichier);
    std::cout << lan::versTexte(lan::json{{"pont", adresse}}) << std::endl;
  } else {
    std::cout << ligne << std::endl;
  }

  if (args.finAvecEntree) {
    // Standard input closing (the harness went away) ends the host as a signal does.
    std::thread([] {
      char tampon[256];
      while (::read(STDIN_FILENO, tampon, sizeof tampon) > 0) {
      }
      ::kill(::getpid(), SIGTERM);
    }).detach();
  }

  int recu = 0;
  sigwait(&signaux, &recu);
  pont.arreter();
  partage->arreter();
  return 0;
}
