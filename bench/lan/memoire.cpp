// The LAN server's state with a large snapshot, without sockets: the process's memory after each
// stage of a whole republication through the host command (RSS, and what malloc holds in use,
// to tell live data from freed memory not yet given back), then the server's own time of a
// partial republication after a one-record change. Prints figures only.
//   banc_memoire_lan [payments, default 150000] [rows of the partial table, default 2000]
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "../../host/commandes.h"
#include "commandes_wifi.h"
#include "instantane.h"
#include "partage_wifi.h"

namespace {

using talmek::lan::json;
using Horloge = std::chrono::steady_clock;

// A size line of /proc/self/status ("VmRSS:", "VmHWM:"), in MiB.
double tailleMio(const char* champ) {
  // Scans the status file line by line and takes the first line that begins with the field name.
  // The kernel gives these sizes in kB, so dividing by 1024 gives MiB. For example, "VmRSS:
  // 204800 kB" becomes 204800 / 1024 = 200.0, because strtod skips the spaces and stops at " kB".
  // The result is 0 when no line matches.
  std::ifstream f("/proc/self/status");
  std::string ligne;
  const std::size_t n = std::strlen(champ);
  while (std::getline(f, ligne))
    if (ligne.compare(0, n, champ) == 0) return std::strtod(ligne.c_str() + n, nullptr) / 1024.0;
  return 0;
}
double rssMio() { return tailleMio("VmRSS:"); }
double picMio() { return tailleMio("VmHWM:"); }
// Starts the peak (VmHWM) again from the current size.
void remettrePic() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Adds glibc's bytes in use in arena chunks (uordblks) to the bytes in mmap'd blocks (hblkhd).
// Freed memory that malloc keeps is left out, which RSS cannot do.
double enUsageMio() { return static_cast<double>(mallinfo2().uordblks + mallinfo2().hblkhd) / (1024.0 * 1024.0); }

// The baselines for the "+" columns of etape. main sets them once before the server exists, then
// again after the snapshot text is built and trimmed.
double base = 0, baseUsage = 0;
// Each figure is read again for its delta, so an absolute value and its delta come from two
// separate reads. The flush makes each line appear at once when the output is piped.
void etape(const char* nom) {
  std::printf("%-52s RSS %7.1f Mio (+%7.1f)   malloc en usage %7.1f Mio (+%7.1f)\n", nom, rssMio(), rssMio() - base,
              enUsageMio(), enUsageMio() - baseUsage);
  std::fflush(stdout);
}

// Builds a deterministic id from the index and a seed. For one index, seeds 1 and 2 differ in the
// second group, so id and op_uuid never collide. The groups are fixed-width, so the text is 36
// characters while the last value stays below 16^12.
std::string uuid(std::size_t i, std::size_t graine) {
  char t[40];
  std::snprintf(t, sizeof t, "%08zx-%04zx-4%03zx-a%03zx-%012zx", i * 2654435761u % 0xffffffffu, graine & 0xffff,
                i % 0xfff, (i >> 12) % 0xfff, i * 40503u + graine);
  return t;
}

// montant cycles through 0–249999 as i*137 mod 250000. statut is "En retard" when i % 3 == 0 and
// "Payé" otherwise. For example, i = 3 gives montant 411, "En retard".
json ligne(std::size_t i, const char* prefixe) {
  return json{{"id", uuid(i, 1)},
              {"op_uuid", uuid(i, 2)},
              {"version_enregistrement", 1},
              {"cree_le", "2026-01-15T08:30:00.000Z"},
              {"modifie_le", "2026-01-15T08:30:00.000Z"},
              {"est_exemple", false},
              {"est_formation", false},
              {"libelle", std::string(prefixe) + " " + std::to_string(i)},
              {"montant", (i * 137) % 250'000},
              {"date", "15/01/2026"},
              {"statut", i % 3 ? "Payé" : "En retard"},
              {"note", "Versement journalier du conducteur pour la ligne Poto-Poto – Moungali"}};
}

double ms(Horloge::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  // A non-numeric argument reads as 0 through strtoul.
  const std::size_t versements = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 150'000;
  const std::size_t lignesPartielles = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 2'000;
  base = rssMio();
  baseUsage = enUsageMio();
  talmek::lan::OptionsPartageWifi options;
  options.dossierApplication.reset();
  auto partage = std::make_shared<talmek::lan::PartageWifi>(options);
  talmek::RegistreCommandes registre;
  // The commands go through the same registry the host uses, so each timing covers argument
  // reading and checks as well as the handler.
  talmek::lan::enregistrerCommandesWifi(registre, partage);
  // The arguments text is handed over, as the bridges do (freed once it is read).
  auto executer = [&](const char* commande, std::string arguments) {
    // Any refusal prints the error and exits with status 1, so the closing figures appear only
    // when every command succeeded.
    auto r = registre.executerEnPrenant(commande, std::move(arguments));
    if (!r.ok) {
      std::fprintf(stderr, "%s : %s\n", commande, r.erreur.c_str());
      std::exit(1);
    }
  };
  json compte{{"id", "c0"}, {"identifiant", "collab0"}, {"nom_complet", "Collaborateur"}, {"role", "gestionnaire"},
              {"actif", true}};
  // Wraps the given tables in a whole snapshot document with one account and empty invitations and
  // tombstones, and returns its text.
  auto instantane = [&](const json& tables) {
    return talmek::lan::versTexte(json{{"app_nom", "TALMEK Flotix"},
                                       {"structure", {{"nomOrganisme", "Banc"}}},
                                       {"comptes", json::array({compte})},
                                       {"invitations", json::array()},
                                       {"tables", tables},
                                       {"tombstones", json::array()}});
  };
  // A poll as the server answers it: the plain body, then the gzip one (compressing what is missing).
  auto lire = [&](bool gzip) {
    // The plain body is built inside one avecEtat call and its chunk sizes are summed. For gzip,
    // the plan is made inside avecEtat, executed between the two calls, then handed back with
    // garderPlanGzip so a later read can reuse it.
    if (!gzip) {
      auto morceaux = partage->avecEtat([&](auto& e) { return talmek::lan::corpsInstantane(e, compte); });
      std::size_t n = 0;
      for (const auto& m : morceaux) n += m->size();
      return n;
    }
    auto plan = partage->avecEtat([&](auto& e) { return talmek::lan::planInstantaneGzip(e, compte); });
    auto morceaux = talmek::lan::executerPlanGzip(plan);
    partage->avecEtat([&](auto& e) {
      talmek::lan::garderPlanGzip(e, plan);
      return 0;
    });
    std::size_t n = 0;
    for (const auto& m : morceaux) n += m->size();
    return n;
  };

  std::printf("== %zu versements, republication entière par la commande hôte (maj_snapshot_wifi)\n", versements);
  etape("départ");
  std::string arguments;
  {
    // This scope ends before the new baseline, so the tables JSON and the snapshot text are
    // already freed and only `arguments` remains.
    json tables{{"flotte_vehicules", json::array()}, {"versements", json::array()}};
    for (std::size_t i = 0; i < versements; ++i) tables["versements"].push_back(ligne(i, "Versement"));
    const std::string texte = instantane(tables);
    std::printf("instantané : %.1f Mo\n", static_cast<double>(texte.size()) / 1e6);
    arguments = talmek::lan::versTexte(json{{"snapshotJson", texte}});
  }
  // Returns freed heap pages to the system, so the baseline RSS holds what is live, mainly the
  // arguments text.
  malloc_trim(0);
  base = rssMio();
  baseUsage = enUsageMio();
  etape("corps de la requête du pont seul (référence)");
  auto debut = Horloge::now();
  // `arguments` is an lvalue here, so executer receives a copy. The original stays for the
  // identical republication further down.
  executer("maj_snapshot_wifi", arguments);
  const double tPublication = ms(Horloge::now() - debut);
  etape("après maj_snapshot_wifi");
  malloc_trim(0);
  // Compared with the previous line, this shows how much of the rise was freed memory that malloc
  // had kept.
  etape("après maj_snapshot_wifi et malloc_trim(0)");
  debut = Horloge::now();
  const std::size_t gz = lire(true);
  const double tGzip = ms(Horloge::now() - debut);
  etape("après une lecture gzip");
  debut = Horloge::now();
  const std::size_t clair = lire(false);
  const double tClair = ms(Horloge::now() - debut);
  etape("après une lecture en clair");
  // The same data again (a different text, so that it is read): the peak while it is read.
  arguments.insert(arguments.size() - 1, " ");
  // Resets the peak, so picMio reflects only the republication that follows.
  remettrePic();
  const double avantPic = rssMio();
  // This time the text is moved in, so the command can free the bridge body once it has read it.
  executer("maj_snapshot_wifi", std::move(arguments));
  std::printf("republication identique : pic %.1f Mio, soit %.1f Mio au-dessus de l'état et des arguments\n", picMio(),
              picMio() - avantPic);
  etape("après une republication identique (corps du pont libéré)");
  // Republishes empty tables, to show how much the server gives up when its records go.
  executer("maj_snapshot_wifi", talmek::lan::versTexte(json{
      {"snapshotJson", instantane(json{{"flotte_vehicules", json::array()}, {"versements", json::array()}})}}));
  etape("après une republication sans fiches");
  // The lambda's tables JSON is destroyed before executer runs, so only the arguments text is
  // alive during the command.
  executer("maj_snapshot_wifi", [&] {
    json tables{{"flotte_vehicules", json::array()}, {"versements", json::array()}};
    for (std::size_t i = 0; i < versements; ++i) tables["versements"].push_back(ligne(i, "Versement"));
    return talmek::lan::versTexte(json{{"snapshotJson", instantane(tables)}});
  }());
  etape("après une deuxième republication entière");
  // The results are discarded; these reads run only for their effect on memory.
  lire(true);
  lire(false);
  etape("après une deuxième republication entière et lectures");
  malloc_trim(0);
  etape("après malloc_trim(0)");
  std::printf("maj_snapshot_wifi %.0f ms ; lecture gzip %.0f ms (%.1f Mo) ; lecture en clair %.0f ms (%.1f Mo)\n",
              tPublication, tGzip, static_cast<double>(gz) / 1e6, tClair, static_cast<double>(clair) / 1e6);

  // ---- Partial republication of one table after a pull that changed one of its records.
  json petite = json::array();
  // Same generator, labelled "Véhicule", sent as a partial snapshot that holds only the
  // flotte_vehicules table.
  for (std::size_t i = 0; i < lignesPartielles; ++i) petite.push_back(ligne(i, "Véhicule"));
  executer("maj_snapshot_partiel_wifi",
           talmek::lan::versTexte(json{{"snapshotJson", talmek::lan::versTexte(json{{"tables", {{"flotte_vehicules", petite}}}})}}));
  // A first gzip read before the loop, so each timed read follows exactly one changed record.
  lire(true);
  std::vector<double> commande, lecture;
  // Each pass sets one record's montant to 1000 + k. With 2000 rows, passes 0–40 touch rows 0–40.
  for (int k = 0; k < 41; ++k) {
    petite[static_cast<std::size_t>(k) % lignesPartielles]["montant"] = 1000 + k;
    // The text is built before the clock starts. The timing therefore covers copying it into
    // executer and parsing it, but not serialising it.
    const std::string args =
        talmek::lan::versTexte(json{{"snapshotJson", talmek::lan::versTexte(json{{"tables", {{"flotte_vehicules", petite}}}})}});
    debut = Horloge::now();
    executer("maj_snapshot_partiel_wifi", args);
    commande.push_back(ms(Horloge::now() - debut));
    debut = Horloge::now();
    lire(true);
    lecture.push_back(ms(Horloge::now() - debut));
  }
  // Sorts a copy and takes the middle element. With 41 samples that is index 20, the exact median.
  auto mediane = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  std::printf("\n== Republication partielle (table de %zu fiches, une fiche changée), côté serveur\n", lignesPartielles);
  std::printf("maj_snapshot_partiel_wifi (commande hôte, arguments lus compris) : p50 %.2f ms, max %.2f ms\n",
              mediane(commande), *std::max_element(commande.begin(), commande.end()));
  std::printf("lecture gzip suivante (bloc touché recompressé)                  : p50 %.2f ms, max %.2f ms\n",
              mediane(lecture), *std::max_element(lecture.begin(), lecture.end()));
  return 0;
}
