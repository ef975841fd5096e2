#pragma once
// The team server's state: what collaborators see (from the main device's snapshot, with
// their accepted changes laid over it), their sessions, the queue of changes the main device
// has not pulled yet, and the caches of the snapshot route.
// Nothing here locks: callers hold the one state lock (see PartageWifi). The operations on the
// state are in instantane.h (snapshot), sessions.h, mutations.h and fichier_etat.h.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "lecture_json.h"

namespace talmek::lan {

struct SegmentDeflate;  // compression.h

/** Milliseconds since 1970-01-01 UTC. */
using Horloge = std::function<std::int64_t()>;
std::int64_t horlogeSysteme();
/** ISO 8601 UTC with a four-digit year, milliseconds and "Z". */
std::string isoDepuisMs(std::int64_t ms);

inline constexpr std::int64_t kDureeSessionMs = 86'400'000;  // 24 hours
inline constexpr std::int64_t kInactiviteMaxMs = 300'000;    // 5 minutes
inline constexpr std::size_t kOperationsRetenues = 1000;

/** Bounds on what collaborators can make the server hold. */
struct Bornes {
  std::size_t octetsFiche = 64u << 10;             // one record, serialised
  std::size_t attentesParSession = 500;            // pending changes of one session
  std::size_t octetsAttenteParSession = 4u << 20;
  std::size_t attentes = 5000;                     // pending changes in all
  std::size_t octetsAttente = 32u << 20;
  std::size_t sessionsOuvertesParCompte = 10;      // beyond, the oldest is closed
  std::size_t sessionsGardeesParCompte = 20;       // open and closed, in memory
};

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
  /** Why the server closed it (memory only): account revoked, removed or become the owner's, or
   *  too many sessions opened since for the same account. */
  enum class Motif { Aucun, CompteRevoque, CompteAbsent, CompteProprietaire, TropDeSessions } motif = Motif::Aucun;
};

/** Credentials a first-access login replaced, waiting for the main device's pull. */
struct CompteModifie {
  std::string sel_hex, pin_hash_hex, mot_de_passe_hash_hex;
};

/** An accepted change waiting for the main device. */
struct MutationEnAttente {
  /** Order of acceptance (kept across restarts). */
  std::uint64_t seq = 0;
  /** As the pull gives it: op_uuid, type, table, record or id, utilisateur (deleted_at, seq). */
  json donnees;
  /** Serialisation of `donnees`, made once, for the state file. */
  std::shared_ptr<const std::string> texte;
  /** Digest of the session that sent it (empty when unknown). */
  std::string session;
  /** Handed to the main device by a pull and not acknowledged yet (memory only): it is no
   *  longer merged with a later upsert, and an acknowledgement of its operation id removes it. */
  bool livree = false;

  std::size_t octets() const { return texte ? texte->size() : 0; }
};

/** Operation identifiers already accepted, oldest first, with a set for the look-up. */
class OperationsAppliquees {
 public:
  bool contient(const std::string& op) const { return connues_.count(op) != 0; }
  void ajouter(const std::string& op);
  /** Forgets the oldest down to `maximum`. */
  void couper(std::size_t maximum);
  void vider();
  std::size_t size() const { return ordre_.size(); }
  const std::deque<std::string>& ordre() const { return ordre_; }

 private:
  std::deque<std::string> ordre_;
  std::unordered_set<std::string> connues_;
};

/**
 * One row of a table from the main device, kept only as its serialised text: the snapshot route
 * sends these texts as they are, and a collaborator's change parses the one row it touches.
 * The text's identity matters: a compressed block is valid while its rows are these very texts.
 */
struct Ligne {
  std::shared_ptr<const std::string> texte;
  /** Its text "id"; empty when it has none. */
  std::string id;
};
using LignesTable = std::vector<Ligne>;
/** Module tables by name (every entry is a table the snapshot gave). */
using Tables = std::map<std::string, LignesTable, std::less<>>;

/** Serialises a row once. */
Ligne ligneDepuisJson(const json& ligne);

struct EtatPartageWifi {
  std::string app_nom = "TALMEK";
  std::string app_version = "1.2.0";
  std::string identifiant_paquet = "com.talmek.app";
  json structure = json::object();
  json comptes = json::array();
  json invitations = json::array();
  Tables tables;
  json tombstones = json::array();
  std::vector<Session> sessions;
  std::deque<MutationEnAttente> mutations;
  OperationsAppliquees applied_op_uuids;
  std::string ip = "127.0.0.1";
  std::uint16_t port = 47820;
  std::uint64_t revision = 0;
  bool comptesModifies = false;
  bool invitationsModifiees = false;

  // Changes made by the server and not yet pulled, laid again over every snapshot so that a
  // snapshot built before the pull neither undoes them nor hides the main device's own changes.
  std::map<std::string, CompteModifie> modificationsComptes;        // account id -> new credentials
  std::map<std::string, std::string> modificationsInvitations;      // invitation code -> statut
  std::uint64_t prochaineSequence = 1;
  std::size_t octetsEnAttente = 0;
  Bornes bornes;
  /** The fields of each module table, when the main device's snapshot names them ("champs"). */
  std::map<std::string, std::unordered_set<std::string>, std::less<>> champsTables;
  bool fichierRestaure = false;
  // Text of the last snapshot applied (hash and size) and whether a pull took anything since:
  // the same text again, with nothing pulled, would give the same state and is not parsed.
  std::size_t empreinteInstantane = 0;
  std::size_t tailleInstantane = 0;
  bool tireDepuisInstantane = true;

  // Compressed pieces of the snapshot route and the serialised tombstones, rebuilt only where
  // something changed; shared with the answers being sent, so a poll never copies them (the
  // plain answer sends the rows' own texts).
  /** Rows compressed together, valid while the table's rows are these very texts. */
  struct BlocGzip {
    std::vector<std::shared_ptr<const std::string>> lignes;
    std::shared_ptr<const SegmentDeflate> segment;
  };
  struct CacheTable {
    std::vector<BlocGzip> blocsGzip;                         // kLignesParBlocGzip rows each
    std::shared_ptr<const SegmentDeflate> ouvertureGzip[2];  // `"name":[`, then `,"name":[`
  };
  std::map<std::string, CacheTable> cacheTables;
  std::shared_ptr<const std::string> cacheTombstones;
  // Compressed heads (per account) of the current revision, and the compressed tail.
  std::map<std::string, std::shared_ptr<const SegmentDeflate>, std::less<>> tetesGzip;
  std::uint64_t revisionTetesGzip = 0;
  std::shared_ptr<const std::string> sourceQueueGzip;
  std::shared_ptr<const SegmentDeflate> queueGzip;
  /** Drawn once per process: validators of an earlier process never match. */
  std::string epoque;
};

/** True when the snapshot gave this table (collaborators change module tables only). */
bool estTableModule(const EtatPartageWifi& etat, std::string_view table);

/** Index of the first row of that id in a table; none when absent or `id` is empty. */
std::optional<std::size_t> indiceLigne(const LignesTable& lignes, std::string_view id);

/** Status text of the start and status commands. */
json statut(const EtatPartageWifi& etat, bool actif, std::int64_t maintenant);

}  // namespace talmek::lan
