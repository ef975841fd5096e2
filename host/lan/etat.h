#pragma once
// The team server's state: what collaborators see (from the main device's snapshot, with
// their accepted changes laid over it), their sessions, the queue of changes the main device
// has not pulled yet, and the state file that carries all this across restarts.
// Nothing here locks: callers hold the one state lock (see PartageWifi).
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace talmek::lan {

using json = nlohmann::json;

/** Milliseconds since 1970-01-01 UTC. */
using Horloge = std::function<std::int64_t()>;
std::int64_t horlogeSysteme();
/** ISO 8601 UTC with a four-digit year, milliseconds and "Z". */
std::string isoDepuisMs(std::int64_t ms);

inline constexpr std::int64_t kDureeSessionMs = 86'400'000;  // 24 hours
inline constexpr std::int64_t kInactiviteMaxMs = 300'000;    // 5 minutes
inline constexpr std::size_t kOperationsRetenues = 1000;

struct Session {
  /** SHA-256 of the token (64 hex digits). The token itself is only ever in the login answer. */
  std::string empreinte;
  std::string compte_id;
  std::string identifiant;
  std::string nom_complet;
  std::string role = "operateur";
  std::string device_label = "Appareil collaborateur";
  std::int64_t cree_le_ms = 0;
  std::optional<std::int64_t> derniere_activite_ms;
  std::int64_t expire_le_ms = 0;
  bool revoquee = false;
  /** Why the server revoked it on a snapshot (memory only): the account was revoked or removed. */
  enum class Motif { Aucun, CompteRevoque, CompteAbsent } motif = Motif::Aucun;
};

/** Credentials a first-access login replaced, waiting for the main device's pull. */
struct CompteModifie {
  std::string sel_hex, pin_hash_hex, mot_de_passe_hash_hex;
};

struct EtatPartageWifi {
  std::string app_nom = "TALMEK";
  std::string app_version = "1.2.0";
  std::string identifiant_paquet = "com.talmek.app";
  json structure = json::object();
  json comptes = json::array();
  json invitations = json::array();
  json tables = json::object();
  json tombstones = json::array();
  std::vector<Session> sessions;
  json mutations = json::array();
  std::deque<std::string> applied_op_uuids;
  std::string ip = "127.0.0.1";
  std::uint16_t port = 47820;
  std::uint64_t revision = 0;
  bool comptesModifies = false;
  bool invitationsModifiees = false;

  // Changes made by the server and not yet pulled, laid again over every snapshot so that a
  // snapshot built before the pull neither undoes them nor hides the main device's own changes.
  std::map<std::string, CompteModifie> comptesChanges;      // account id -> new credentials
  std::map<std::string, std::string> invitationsChanges;    // invitation code -> statut
  bool fichierRestaure = false;
  // Text of the last snapshot applied (hash and size) and whether a pull took anything since:
  // the same text again, with nothing pulled, would give the same state and is not parsed.
  std::size_t empreinteInstantane = 0;
  std::size_t tailleInstantane = 0;
  bool tireDepuisInstantane = true;

  // Serialised tables and markers for the snapshot route, rebuilt only where something changed;
  // shared with the answers being sent, so a poll never copies them.
  struct CacheTable {
    std::vector<std::shared_ptr<const std::string>> lignes;  // one per row; null: to serialise
    std::shared_ptr<const std::string> texte;                 // the whole table; null: to assemble
  };
  std::map<std::string, CacheTable> cacheTables;
  std::shared_ptr<const std::string> cacheTombstones;
};

/** Text value of a key; nothing when absent or of another JSON type. */
std::optional<std::string> lireTexte(const json& objet, std::string_view cle);
std::optional<bool> lireBooleen(const json& objet, std::string_view cle);
std::optional<std::uint64_t> lireNonSigne(const json& objet, std::string_view cle);
std::optional<std::int64_t> lireEntier(const json& objet, std::string_view cle);

/** Serialises compactly; text that is not valid UTF-8 is replaced, never thrown on. */
std::string versTexte(const json& valeur);

/**
 * Snapshot from the main device (any key may be missing; wrong types are ignored). Returns what
 * the state let go of (old tables, ...), so that the caller frees it after releasing the lock.
 */
json appliquerInstantane(EtatPartageWifi& etat, json instantane);

/** The account with `sel_hex` and both hashes emptied. */
json compteSansSecrets(const json& compte);

json versJson(const Session& session);
std::optional<Session> sessionDepuisJson(const json& objet);
bool estActive(const Session& session, std::int64_t maintenant);
json sessionsActives(const EtatPartageWifi& etat, std::int64_t maintenant);

/** Status text of the start and status commands. */
json statut(const EtatPartageWifi& etat, bool actif, std::int64_t maintenant);

/** Takes the pending queue and the server's account and invitation changes. */
json tirerMutations(EtatPartageWifi& etat, std::int64_t maintenant);

struct VerificationSession {
  int code = 200;  // 200 or 401
  std::string erreur;
  Session* session = nullptr;
  json* compte = nullptr;
};
VerificationSession verifierSession(EtatPartageWifi& etat, std::string_view jeton, std::int64_t maintenant);

/** Revokes every session whose token, or token digest, is `jetonOuEmpreinte`. */
bool revoquerSession(EtatPartageWifi& etat, std::string_view jetonOuEmpreinte);

struct ResultatMutation {
  int code = 200;
  json corps;
};
/** POST "/api/wifi/mutate" after the session check: roles, replay, version rule, queue. */
ResultatMutation appliquerMutation(EtatPartageWifi& etat, const json& compte, const json& demande,
                                   std::int64_t maintenant);

/** Body of GET "/api/wifi/snapshot" for an account, as pieces: the cached serialisations and the glue. */
std::vector<std::shared_ptr<const std::string>> corpsInstantane(EtatPartageWifi& etat, const json& compte);

/** What the state file holds (sessions as digests, op identifiers, revision, pending work). */
json contenuFichierEtat(const EtatPartageWifi& etat);
/** Restores from the state file's content; the current snapshot is kept and completed. */
void restaurerFichierEtat(EtatPartageWifi& etat, const json& contenu, std::int64_t maintenant);

}  // namespace talmek::lan
