#pragma once
// Readers of JSON values received from the main device or from collaborators: a key of the
// wrong JSON type counts as absent, and nothing here throws on what it reads.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace talmek::lan {

using json = nlohmann::json;

/** Text value of a key; nothing when absent or of another JSON type. */
std::optional<std::string> lireTexte(const json& objet, std::string_view cle);
/** Text value of a key; empty when absent or of another JSON type. */
std::string texteOuVide(const json& objet, std::string_view cle);
std::optional<bool> lireBooleen(const json& objet, std::string_view cle);
std::optional<std::uint64_t> lireNonSigne(const json& objet, std::string_view cle);
std::optional<std::int64_t> lireEntier(const json& objet, std::string_view cle);

/** A row's text "id", without copying it; empty when absent or not text. */
std::string_view idDe(const json& ligne);

/** Serialises compactly; text that is not valid UTF-8 is replaced, never thrown on. */
std::string versTexte(const json& valeur);

}  // namespace talmek::lan
