#pragma once
// The team server as one object: the state under its single lock, the running flag, the
// listener and its connections, the failed-attempt limits and the state file. One per
// process, created stopped at start-up and shared by the host commands and the server's threads.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "etat.h"
#include "fichier_etat.h"
#include "http.h"
#include "limiteur.h"
#include "serveur_http.h"
#include "statique.h"

namespace talmek::lan {

/** The application's data folder (LOCALAPPDATA\\TALMEK, $XDG_DATA_HOME/TALMEK); none when unknown. */
std::optional<std::filesystem::path> dossierApplicationParDefaut();

/** Bounds of one acknowledgement: identifiers, and bytes of its JSON text. */
inline constexpr std::size_t kAcquittementsMax = 1000;
inline constexpr std::size_t kOctetsAcquittementMax = 256u << 10;

struct OptionsPartageWifi {
  Horloge horloge = horlogeSysteme;
  /** The application's data folder; the state file goes in a sub-folder named after the
   *  package identifier. None: no state file. */
  std::optional<std::filesystem::path> dossierApplication = dossierApplicationParDefaut();
  /** Embedded web content; the host's asset table when left empty. */
  LecteurActifs actifs;
  std::optional<std::filesystem::path> dossierSecours;
  Sonde sonde = plateforme::sonderAdresseLocale;
  OptionsConnexions connexions;
  ReglesLimitation limitation;
  Bornes bornes;
};

class PartageWifi {
 public:
  explicit PartageWifi(OptionsPartageWifi options = {});
  ~PartageWifi();
  PartageWifi(const PartageWifi&) = delete;
  PartageWifi& operator=(const PartageWifi&) = delete;

  // Host commands (failures throw talmek::ErreurCommande with the French text).
  std::string demarrer(std::int64_t port, std::string snapshotJson);
  void arreter();
  std::string statutTexte();
  std::string majInstantane(std::string snapshotJson);
  /** maj_snapshot_partiel_wifi: the keys given replace theirs; "tables" names only changed tables. */
  std::string majInstantanePartiel(std::string snapshotJson);
  /** tirer_mutations_wifi: hands the pending changes over and keeps them until acknowledged. */
  std::string tirer();
  /**
   * acquitter_mutations_wifi: `opUuidsJson` is a JSON list of the operation identifiers the main
   * device has stored or durably set aside (at most kAcquittementsMax, kOctetsAcquittementMax
   * bytes); those changes leave the queue and the state file. Unknown identifiers are ignored.
   */
  std::string acquitter(std::string_view opUuidsJson);
  void revoquer(std::string_view jeton);

  bool actif() const { return actif_->load(); }
  /** Uses the host's running flag instead of this object's own (only while stopped). */
  void partagerDrapeau(std::shared_ptr<std::atomic<bool>> drapeau);

  /** One HTTP request of the team server: host check, routing, API or static content. */
  ReponseHttp traiter(RequeteHttp& requete);

  std::optional<std::filesystem::path> cheminFichierEtat() const;

  /** Runs `f` on the state under the lock (tests and diagnostics). */
  template <typename F>
  auto avecEtat(F&& f) {
    std::lock_guard verrou(verrou_);
    return f(etat_);
  }

 private:
  /** The state file's content as it is now, numbered; composed under the state lock. */
  struct Ecriture {
    std::filesystem::path chemin;
    MorceauxTexte morceaux;
    std::uint64_t generation = 0;
  };
  std::optional<Ecriture> preparerEcriture();
  /** Writes outside the state lock; a content older than the last one written is skipped. */
  void ecrire(const std::optional<Ecriture>& ecriture);
  void restaurer();
  /** The texts of a table held now, for the reading of a new snapshot (takes the lock). */
  std::function<std::vector<std::shared_ptr<const std::string>>(const std::string&)> textesAnciens();

  OptionsPartageWifi options_;
  SourceContenu contenu_;
  std::mutex verrou_;
  EtatPartageWifi etat_;
  std::uint64_t generation_ = 0;  // under verrou_
  std::mutex verrouFichier_;
  std::uint64_t generationEcrite_ = 0;  // under verrouFichier_
  LimiteurTentatives limiteur_;
  std::shared_ptr<std::atomic<bool>> actif_ = std::make_shared<std::atomic<bool>>(false);
  std::unique_ptr<ServeurHttp> serveur_;  // last: its threads end before the rest goes
};

/** Host header names this server (the address the client reached, 127.0.0.1 or localhost) and its port. */
bool hoteAutorise(const RequeteHttp& requete);

}  // namespace talmek::lan
