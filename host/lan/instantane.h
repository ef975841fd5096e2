#pragma once
// The main device's snapshot in the server: applying it (with the pending changes laid over
// it) and the serialised pieces of the snapshot route, rebuilt only where something changed.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "compression.h"
#include "etat.h"

namespace talmek::lan {

/**
 * Snapshot from the main device (any key may be missing; wrong types are ignored). Besides the
 * keys collaborators read, "champs" (table -> field keys) names the fields a module's records
 * may carry. Returns what
 * the state let go of (old tables, ...), so that the caller frees it after releasing the lock.
 * A partial snapshot (`partiel`) replaces only the tables it gives; the other keys as usual.
 */
json appliquerInstantane(EtatPartageWifi& etat, json instantane, bool partiel = false);

/**
 * Installs new tables, keeping the serialised text of every unchanged table, and of every
 * unchanged row (found by id) of the others. Returns the old tables, to be freed outside the lock.
 */
json installerTables(EtatPartageWifi& etat, json nouvelles);

/** Replaces only the tables given, in the same way; returns their old rows. */
json installerTablesPartielles(EtatPartageWifi& etat, json partielles);

/** Row `i` of a table changed: its text and the table's are serialised again at the next poll. */
void cacheLigneChangee(EtatPartageWifi& etat, const std::string& table, std::size_t i);
/** A row was appended to a table. */
void cacheLigneAjoutee(EtatPartageWifi& etat, const std::string& table);
/** Removes the rows of that id from a table, and their cached texts with them. */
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
