/*
 * Keeps failure counters by address and by account, plus the time of each account's last
 * successful login from an address. Failures go through enregistrerEchec, which bounds the table,
 * forgets stale counters and sets a blocking deadline. The wait queries only compare that deadline
 * with the time the caller passes in milliseconds, and succes clears both counters.
 */
#include "limiteur.h"

#include <algorithm>

namespace talmek::lan {

namespace {
std::string cleConfiance(const std::string& compte, const std::string& adresse) {
  // The newline separates account and address within one key of confiance_.
  return compte + '\n' + adresse;
}
}  // namespace

std::int64_t LimiteurTentatives::attenteAdresse(const std::string& adresse, std::int64_t maintenant) const {
  auto it = adresses_.find(adresse);
  if (it == adresses_.end()) return 0;
  return std::max<std::int64_t>(0, it->second.bloqueJusqua - maintenant);
}

std::int64_t LimiteurTentatives::attenteCompte(const std::string& compteId, const std::string& adresse,
                                               std::int64_t maintenant) const {
  auto it = comptes_.find(compteId);
  if (it == comptes_.end()) return 0;
  auto connu = confiance_.find(cleConfiance(compteId, adresse));
  // A recent success from this very address overrides the account's block, whatever its deadline.
  if (connu != confiance_.end() && maintenant - connu->second <= regles_.confianceMs) return 0;
  return std::max<std::int64_t>(0, it->second.bloqueJusqua - maintenant);
}

void LimiteurTentatives::enregistrerEchec(std::map<std::string, Compteur>& table, const std::string& cle,
                                          std::int64_t maintenant, int libres, std::int64_t plafond) {
  borner(table, maintenant);
  Compteur& c = table[cle];
  // A counter idle longer than oubliMs starts over, so its old failures no longer lengthen the
  // wait.
  if (c.echecs > 0 && maintenant - c.dernierEchec > regles_.oubliMs) c = Compteur{};
  ++c.echecs;
  c.dernierEchec = maintenant;
  if (c.echecs > libres) {
    // The wait doubles per failure past the free ones: with 5 free and a first wait of 1000 ms,
    // the 6th failure blocks 1 s, the 7th 2 s, the 8th 4 s, and the 60 s account ceiling is
    // reached at the 12th. The rank bound and the ceiling test stop the doubling before it can
    // overflow.
    int rang = std::min(c.echecs - libres - 1, 40);
    std::int64_t attente = regles_.premiereAttenteMs;
    for (int i = 0; i < rang && attente < plafond; ++i) attente *= 2;
    c.bloqueJusqua = maintenant + std::min(attente, plafond);
  }
}

void LimiteurTentatives::borner(std::map<std::string, Compteur>& table, std::int64_t maintenant) {
  // Below the bound nothing is forgotten.
  if (table.size() < regles_.entreesMax) return;
  // Forget counters that no longer hold anything back, then the oldest ones.
  std::erase_if(table, [&](const auto& e) {
    return e.second.bloqueJusqua <= maintenant && maintenant - e.second.dernierEchec > regles_.oubliMs;
  });
  // Evicting until the size is below the bound leaves room for the entry the caller may add; each
  // eviction scans the whole table for the oldest last failure.
  while (table.size() >= regles_.entreesMax) {
    auto plusAncien = std::min_element(table.begin(), table.end(), [](const auto& a, const auto& b) {
      return a.second.dernierEchec < b.second.dernierEchec;
    });
    table.erase(plusAncien);
  }
}

void LimiteurTentatives::echecAdresse(const std::string& adresse, std::int64_t maintenant) {
  enregistrerEchec(adresses_, adresse, maintenant, regles_.essaisLibresAdresse, regles_.attenteMaxAdresseMs);
}

void LimiteurTentatives::echecCompte(const std::string& compteId, std::int64_t maintenant) {
  enregistrerEchec(comptes_, compteId, maintenant, regles_.essaisLibresCompte, regles_.attenteMaxCompteMs);
}

void LimiteurTentatives::succes(const std::string& compteId, const std::string& adresse,
                                std::int64_t maintenant) {
  adresses_.erase(adresse);
  comptes_.erase(compteId);
  // When the trust map is still full after expired entries are dropped, this success is not
  // remembered as trusted.
  if (confiance_.size() >= regles_.entreesMax)
    std::erase_if(confiance_, [&](const auto& e) { return maintenant - e.second > regles_.confianceMs; });
  if (confiance_.size() < regles_.entreesMax) confiance_[cleConfiance(compteId, adresse)] = maintenant;
}

}  // namespace talmek::lan
