#pragma once
// Test hook of the real executable, inactive unless the environment variable
// TALMEK_ESSAI_RAPPORT names a file. When it does:
// - the command "essai_rapport" (argument `rapport`: text) writes that text into the file,
//   replacing it, and answers with the same text;
// - a start-up script, run after the bridge in the window's page, checks the bridge from the page
//   (a resolved call, refusals as Error objects, a file saved with enregistrer_fichier_local),
//   notes start-up times, the page text and the persistence of localStorage and IndexedDB,
//   then sends one JSON report through that command.
#include <optional>
#include <string>

#include "commandes.h"
#include "plateforme/dossiers.h"

namespace talmek {

inline constexpr const char* kVariableEssai = "TALMEK_ESSAI_RAPPORT";

/** Installs the hook when the variable is set; returns the start-up script to inject. */
std::optional<std::string> installerEssai(RegistreCommandes& registre, const LectureEnvironnement& env);

}  // namespace talmek
