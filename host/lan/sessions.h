#pragma once
// Collaborators' sessions and the accounts they stand for: the session check of every
// authenticated route, revocation, the active sessions of the status and the pull.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "etat.h"

namespace talmek::lan {

/** Refusal of the owner's account on the Wi-Fi: it would give every right from a 6-digit PIN. */
inline constexpr std::string_view kMessageProprietaireWifi =
    "Le compte Propriétaire ne se connecte pas par le Wi-Fi : travaillez sur l'appareil maître, ou créez un "
    "compte Gestionnaire pour cet appareil.";

/** The role of an account, as the server reads it. */
bool estProprietaire(const json& compte);

/** The account whose text `id` is `id`; null when none. */
json* trouverCompteParId(json& comptes, std::string_view id);
/** An account's `actif` is true (absent or of another type: not active). */
bool compteActif(const json& compte);
/** The account with `sel_hex` and both hashes emptied. */
json compteSansSecrets(const json& compte);

json versJson(const Session& session);
std::optional<Session> sessionDepuisJson(const json& objet);
bool estActive(const Session& session, std::int64_t maintenant);
json sessionsActives(const EtatPartageWifi& etat, std::int64_t maintenant);

struct VerificationSession {
  int code = 200;  // 200 or 401
  std::string erreur;
  Session* session = nullptr;
  json* compte = nullptr;
};
VerificationSession verifierSession(EtatPartageWifi& etat, std::string_view jeton, std::int64_t maintenant);

/**
 * Adds a session made by a login. The account keeps at most `bornes.sessionsOuvertesParCompte`
 * open sessions (the oldest are closed) and `bornes.sessionsGardeesParCompte` in memory (closed
 * ones are forgotten first).
 */
void ouvrirSession(EtatPartageWifi& etat, Session session, std::int64_t maintenant);

/** Revokes every session whose token, or token digest, is `jetonOuEmpreinte`. */
bool revoquerSession(EtatPartageWifi& etat, std::string_view jetonOuEmpreinte);

/** After new accounts arrived: sessions whose account is gone, revoked or the owner's are revoked, with the reason. */
void revoquerSessionsSansCompteActif(EtatPartageWifi& etat);

}  // namespace talmek::lan
