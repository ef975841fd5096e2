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

/** Deepest nesting of arrays and objects accepted from the network. */
inline constexpr std::size_t kProfondeurJsonMax = 64;
/** Texts that wrap received records a few levels deeper (snapshot, state file) get this much more. */
inline constexpr std::size_t kProfondeurEnveloppe = 8;
inline constexpr std::string_view kMessageTropImbrique = "Données JSON trop imbriquées : 64 niveaux au plus.";

/**
 * True when no array or object of the text nests deeper than `maximum` levels. One pass without
 * recursion; brackets inside strings do not count; the text need not be valid JSON.
 */
bool profondeurAuPlus(std::string_view texte, std::size_t maximum);

/** Parses a text nested at most `maximum` levels; nothing when it is deeper or not JSON. */
std::optional<json> lireJsonBorne(std::string_view texte, std::size_t maximum);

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
