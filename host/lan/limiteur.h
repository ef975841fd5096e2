#pragma once
// Limits on failed logins and joins, so that nobody on the Wi-Fi can try every PIN of an
// account or every invitation code. Two counters: per client address (unknown identifiers,
// unknown codes, wrong secrets) and per account (wrong secrets, from any address). Past a
// number of free failures, each further failure closes the door for a doubling time, up to
// a ceiling; attempts during that time are refused without being checked. The account
// ceiling is short, and an address that logged in to the account recently is not held by
// the account's counter, so a stranger cannot keep a collaborator out for long.
#include <cstdint>
#include <map>
#include <string>

namespace talmek::lan {

struct ReglesLimitation {
  int essaisLibresAdresse = 5;
  std::int64_t attenteMaxAdresseMs = 15 * 60 * 1000;
  int essaisLibresCompte = 5;
  std::int64_t attenteMaxCompteMs = 60 * 1000;
  std::int64_t premiereAttenteMs = 1000;
  /** A counter without a failure for this long starts again from zero. */
  std::int64_t oubliMs = 15 * 60 * 1000;
  /** How long a successful login makes its address known to the account. */
  std::int64_t confianceMs = 24 * 60 * 60 * 1000;
  /** Bound on remembered addresses and accounts (oldest forgotten first). */
  std::size_t entreesMax = 4096;
};

class LimiteurTentatives {
 public:
  explicit LimiteurTentatives(ReglesLimitation regles = {}) : regles_(regles) {}

  /** Milliseconds before this address may try again; 0 when it may now. */
  std::int64_t attenteAdresse(const std::string& adresse, std::int64_t maintenant) const;
  /** Milliseconds before this account may be tried again from this address; 0 when it may. */
  std::int64_t attenteCompte(const std::string& compteId, const std::string& adresse,
                             std::int64_t maintenant) const;

  void echecAdresse(const std::string& adresse, std::int64_t maintenant);
  void echecCompte(const std::string& compteId, std::int64_t maintenant);
  /** A successful login clears both counters and makes the address known to the account. */
  void succes(const std::string& compteId, const std::string& adresse, std::int64_t maintenant);

  const ReglesLimitation& regles() const { return regles_; }

 private:
  struct Compteur {
    int echecs = 0;
    std::int64_t dernierEchec = 0;
    std::int64_t bloqueJusqua = 0;
  };
  void enregistrerEchec(std::map<std::string, Compteur>& table, const std::string& cle,
                        std::int64_t maintenant, int libres, std::int64_t plafond);
  void borner(std::map<std::string, Compteur>& table, std::int64_t maintenant);

  ReglesLimitation regles_;
  std::map<std::string, Compteur> adresses_;
  std::map<std::string, Compteur> comptes_;
  std::map<std::string, std::int64_t> confiance_;  // compte + '\n' + adresse -> last success
};

}  // namespace talmek::lan
