#pragma once
// The main device's snapshot in the server: applying it (with the pending changes laid over
// it) and the serialised pieces of the snapshot route, rebuilt only where something changed.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compression.h"
#include "etat.h"

namespace talmek::lan {

/**
 * A snapshot from the main device as the server takes it: its tables' rows already serialised
 * one by one, and the other keys as JSON.
 */
struct InstantaneLu {
  /** The snapshot without its "tables" (any value; only an object is applied). */
  json valeurs;
  /** The arrays of its "tables" when that is an object (anything else is not a table: left out). */
  std::optional<Tables> tables;
};

/** The texts of a table's rows as held so far (shared, not copied); empty when unknown. */
using TextesAnciens = std::function<std::vector<std::shared_ptr<const std::string>>(const std::string& table)>;

/**
 * Reads a snapshot text without ever holding its tables as a tree (a large store's rows take
 * several times their text's size as JSON values): the parser checks the whole text and builds
 * the other keys, then each row of the tables is kept as the very bytes the main device sent,
 * with its "id". A row equal to the one at the same place in `anciens(table)` shares that text
 * instead of a copy, so that an unchanged snapshot takes no more memory while it is read. A key given twice keeps its last value, as
 * when parsing. Throws json::parse_error on invalid JSON; the caller bounds the depth.
 */
InstantaneLu lireInstantane(std::string_view texte, const TextesAnciens& anciens = {});
/** The same from a parsed snapshot (rows serialised with `versTexte`). */
InstantaneLu instantaneDepuisJson(json instantane);

/** What the state let go of, freed by the caller after releasing the lock. */
struct Restes {
  std::vector<json> valeurs;
  std::vector<LignesTable> lignes;
  Tables tables;
};

/**
 * Applies a snapshot (any key may be missing; wrong types are ignored). Besides the keys
 * collaborators read, "champs" (table -> field keys) names the fields a module's records may
 * carry. A partial snapshot (`partiel`) replaces only the tables it gives; the other keys as usual.
 */
Restes appliquerInstantane(EtatPartageWifi& etat, InstantaneLu instantane, bool partiel = false);
Restes appliquerInstantane(EtatPartageWifi& etat, json instantane, bool partiel = false);

/**
 * Installs new tables, keeping the texts (and so the compressed blocks) of every row found
 * unchanged by id. Returns the old tables, to be freed outside the lock.
 */
Tables installerTables(EtatPartageWifi& etat, Tables nouvelles);

/** Replaces only the tables given, in the same way; returns their old rows. */
std::vector<LignesTable> installerTablesPartielles(EtatPartageWifi& etat, Tables partielles);

/** Removes the rows of that id from a table. */
void supprimerLignes(EtatPartageWifi& etat, const std::string& table, const std::string& id);

/** Body of GET "/api/wifi/snapshot" for an account, as pieces: the cached serialisations and the glue. */
std::vector<std::shared_ptr<const std::string>> corpsInstantane(EtatPartageWifi& etat, const json& compte);

/**
 * Validator of the snapshot answer for an account: the process, the revision and the account as
 * sent (a first-access login changes it without a new revision).
 */
std::string etiquetteInstantane(const EtatPartageWifi& etat, const json& compte);

/** Rows compressed together in the gzip answer: one row's change compresses this many again. */
inline constexpr std::size_t kLignesParBlocGzip = 256;

/**
 * The gzip answer of the snapshot route, planned under the lock from the segments compressed
 * for earlier polls; what is missing is compressed after the lock is released, then kept.
 */
struct PlanGzip {
  struct Travail {
    std::vector<std::shared_ptr<const std::string>> textes;  // compressed one after the other
    std::function<void(EtatPartageWifi&, const std::shared_ptr<const SegmentDeflate>&)> garder;
    std::shared_ptr<const SegmentDeflate> segment;
  };
  struct Element {
    std::shared_ptr<const SegmentDeflate> pret;
    std::size_t travail = 0;  // index in `travaux` when `pret` is null
  };
  std::vector<Element> elements;
  std::vector<Travail> travaux;
};
/** Under the lock. */
PlanGzip planInstantaneGzip(EtatPartageWifi& etat, const json& compte);
/** Without the lock: compresses the missing segments; returns the gzip body's pieces. */
std::vector<std::shared_ptr<const std::string>> executerPlanGzip(PlanGzip& plan);
/** Under the lock again: keeps the new segments for the next polls. */
void garderPlanGzip(EtatPartageWifi& etat, const PlanGzip& plan);

}  // namespace talmek::lan
