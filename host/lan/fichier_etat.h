#pragma once
// The state file "wifi_state.json": what it holds (sessions as token digests, operation
// identifiers, revision, and the work the main device has not pulled yet), how a new process
// restores from it, and how it is written and read.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "etat.h"

namespace talmek::lan {

/** What the state file holds. */
json contenuFichierEtat(const EtatPartageWifi& etat);
/** Restores from the state file's content; the current snapshot is kept and completed. */
void restaurerFichierEtat(EtatPartageWifi& etat, const json& contenu, std::int64_t maintenant);

/** Writes the file beside its place, then renames it over (owner-only); errors are ignored. */
void ecrireFichierEtat(const std::filesystem::path& chemin, std::string_view contenu);
/** The file's JSON content; nothing when it is absent or not JSON. */
std::optional<json> lireFichierEtat(const std::filesystem::path& chemin);

}  // namespace talmek::lan
