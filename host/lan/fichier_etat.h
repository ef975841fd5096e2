#pragma once
// The state file "wifi_state.json": what it holds (sessions as token digests, operation
// identifiers, revision, and the work the main device has not stored yet), how a new process
// restores from it, and how it is written and read.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "etat.h"

namespace talmek::lan {

using MorceauxTexte = std::vector<std::shared_ptr<const std::string>>;

/**
 * The state file's text as pieces: the pending changes' own serialisations (made once, when
 * they were accepted) and the rest, so that composing it under the lock copies little.
 */
MorceauxTexte morceauxFichierEtat(const EtatPartageWifi& etat);
/** What the state file holds, as JSON. */
json contenuFichierEtat(const EtatPartageWifi& etat);
/** Restores from the state file's content; the current snapshot is kept and completed. */
void restaurerFichierEtat(EtatPartageWifi& etat, const json& contenu, std::int64_t maintenant);

/**
 * Writes the file beside its place, owner-only from its creation (a link standing there is
 * removed, never followed), flushes it, renames it over the file and flushes the folder.
 * Returns false on any failure (the server then works from memory).
 */
bool ecrireFichierEtat(const std::filesystem::path& chemin, const MorceauxTexte& morceaux);
/** The file's JSON content; nothing when it is absent, not JSON or nested too deep. */
std::optional<json> lireFichierEtat(const std::filesystem::path& chemin);

}  // namespace talmek::lan
