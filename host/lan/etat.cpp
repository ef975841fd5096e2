/*
 * Small helpers over the team server's state: the wall clock and its ISO 8601 form, the bounded
 * record of accepted operation ids, row serialisation and look-up, and the status answer. None of
 * them lock; callers hold the state lock.
 */
#include "etat.h"

#include <chrono>
#include <cstdio>

#include "sessions.h"

namespace talmek::lan {

std::int64_t horlogeSysteme() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string isoDepuisMs(std::int64_t ms) {
  // Floor division, so times before 1970 fall on the previous day: ms = -1 gives jours = -1 and
  // resteMs = 86399999, printed as 23:59:59.999.
  std::int64_t jours = ms >= 0 ? ms / 86'400'000 : (ms - 86'399'999) / 86'400'000;
  std::int64_t resteMs = ms - jours * 86'400'000;
  // Civil date from a day count (proleptic Gregorian calendar).
  std::int64_t z = jours + 719468;
  std::int64_t ere = (z >= 0 ? z : z - 146096) / 146097;
  std::int64_t jdE = z - ere * 146097;
  // Traced for ms = 0: z = 719468, ere = 4, jdE = 135080, aE = 369, annee = 1969, jdA = 306, mp =
  // 10, jour = 1, mois = 1; the January adjustment below then gives 1970-01-01.
  std::int64_t aE = (jdE - jdE / 1460 + jdE / 36524 - jdE / 146096) / 365;
  std::int64_t annee = aE + ere * 400;
  std::int64_t jdA = jdE - (365 * aE + aE / 4 - aE / 100);
  std::int64_t mp = (5 * jdA + 2) / 153;
  std::int64_t jour = jdA - (153 * mp + 2) / 5 + 1;
  std::int64_t mois = mp < 10 ? mp + 3 : mp - 9;
  // Years here begin in March, so January and February belong to the next civil year.
  if (mois <= 2) ++annee;
  char tampon[96];
  std::snprintf(tampon, sizeof tampon, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld.%03lldZ",
                static_cast<long long>(annee), static_cast<long long>(mois), static_cast<long long>(jour),
                static_cast<long long>(resteMs / 3'600'000), static_cast<long long>(resteMs / 60'000 % 60),
                static_cast<long long>(resteMs / 1000 % 60), static_cast<long long>(resteMs % 1000));
  return tampon;
}

void OperationsAppliquees::ajouter(const std::string& op) {
  // A duplicate is ignored and keeps its first place in the order.
  if (connues_.insert(op).second) ordre_.push_back(op);
}

void OperationsAppliquees::couper(std::size_t maximum) {
  // Evicts oldest first from both the deque and the set, so the two always hold the same ids.
  while (ordre_.size() > maximum) {
    connues_.erase(ordre_.front());
    ordre_.pop_front();
  }
}

void OperationsAppliquees::vider() {
  ordre_.clear();
  connues_.clear();
}

Ligne ligneDepuisJson(const json& ligne) {
  // Copied at its exact size: the serialiser's buffer grows by doubling, and a large table keeps
  // every row for a long time.
  const std::string texte = versTexte(ligne);
  return Ligne{std::make_shared<const std::string>(texte.data(), texte.size()), std::string(idDe(ligne))};
}

bool estTableModule(const EtatPartageWifi& etat, std::string_view table) { return etat.tables.contains(table); }

std::optional<std::size_t> indiceLigne(const LignesTable& lignes, std::string_view id) {
  if (id.empty()) return std::nullopt;
  // Linear scan; with duplicate ids only the first one is found.
  for (std::size_t i = 0; i < lignes.size(); ++i)
    if (lignes[i].id == id) return i;
  return std::nullopt;
}

json statut(const EtatPartageWifi& etat, bool actif, std::int64_t maintenant) {
  // url_base stays empty while the server is stopped.
  return json{{"actif", actif},
              {"ip", etat.ip},
              {"port", etat.port},
              {"url_base", actif ? "http://" + etat.ip + ":" + std::to_string(etat.port) : std::string()},
              {"sessions", sessionsActives(etat, maintenant)},
              {"revision", etat.revision}};
}

}  // namespace talmek::lan
