#pragma once
// The main device's snapshot in the server: applying it (with the pending changes laid over
// it) and the serialised pieces of the snapshot route, rebuilt only where something changed.
#include <memory>
#include <string>
#include <vector>

#include "etat.h"

namespace talmek::lan {

/**
 * Snapshot from the main device (any key may be missing; wrong types are ignored). Besides the
 * keys collaborators read, "champs" (table -> field keys) names the fields a module's records
 * may carry. Returns what
 * the state let go of (old tables, ...), so that the caller frees it after releasing the lock.
 */
json appliquerInstantane(EtatPartageWifi& etat, json instantane);

/**
 * Installs new tables, keeping the serialised text of every unchanged table, and of every
 * unchanged row (found by id) of the others. Returns the old tables, to be freed outside the lock.
 */
json installerTables(EtatPartageWifi& etat, json nouvelles);

/** Row `i` of a table changed: its text and the table's are serialised again at the next poll. */
void cacheLigneChangee(EtatPartageWifi& etat, const std::string& table, std::size_t i);
/** A row was appended to a table. */
void cacheLigneAjoutee(EtatPartageWifi& etat, const std::string& table);
/** Removes the rows of that id from a table, and their cached texts with them. */
void supprimerLignes(EtatPartageWifi& etat, const std::string& table, const std::string& id);

/** Body of GET "/api/wifi/snapshot" for an account, as pieces: the cached serialisations and the glue. */
std::vector<std::shared_ptr<const std::string>> corpsInstantane(EtatPartageWifi& etat, const json& compte);

}  // namespace talmek::lan
