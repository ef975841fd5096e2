/*
 * Reads received JSON without throwing on its content: each reader gives nothing, or an empty
 * value, when the holder is not an object, the key is missing or its JSON type differs. A text's
 * nesting depth is checked before any parse, so the recursive parser never meets deeper nesting
 * than the caller allows.
 */
#include "lecture_json.h"

#include <cstdint>

namespace talmek::lan {

bool profondeurAuPlus(std::string_view texte, std::size_t maximum) {
  std::size_t profondeur = 0;
  bool dansTexte = false;
  for (std::size_t i = 0; i < texte.size(); ++i) {
    const char c = texte[i];
    if (dansTexte) {
      // Skipping the character after a backslash keeps an escaped quote from ending the string.
      if (c == '\\') ++i;  // the escaped character, whatever it is
      else if (c == '"') dansTexte = false;
    } else if (c == '"') {
      dansTexte = true;
    } else if (c == '[' || c == '{') {
      // With maximum 1, "[[1]]" fails at its second bracket; a closer at depth zero is ignored
      // instead of making the depth negative.
      if (++profondeur > maximum) return false;
    } else if ((c == ']' || c == '}') && profondeur > 0) {
      --profondeur;
    }
  }
  return true;
}

std::optional<json> lireJsonBorne(std::string_view texte, std::size_t maximum) {
  if (!profondeurAuPlus(texte, maximum)) return std::nullopt;
  // The depth check comes first; parsing with exceptions off turns invalid JSON into a discarded
  // value instead of a throw.
  json valeur = json::parse(texte, nullptr, false);
  if (valeur.is_discarded()) return std::nullopt;
  return valeur;
}

std::optional<std::string> lireTexte(const json& objet, std::string_view cle) {
  if (!objet.is_object()) return std::nullopt;
  auto it = objet.find(cle);
  if (it == objet.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::string texteOuVide(const json& objet, std::string_view cle) { return lireTexte(objet, cle).value_or(""); }

std::optional<bool> lireBooleen(const json& objet, std::string_view cle) {
  if (!objet.is_object()) return std::nullopt;
  auto it = objet.find(cle);
  if (it == objet.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

std::optional<std::uint64_t> lireNonSigne(const json& objet, std::string_view cle) {
  if (!objet.is_object()) return std::nullopt;
  auto it = objet.find(cle);
  if (it == objet.end()) return std::nullopt;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  // Negative integers and any float count as absent.
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(it->get<std::int64_t>());
  return std::nullopt;
}

std::optional<std::int64_t> lireEntier(const json& objet, std::string_view cle) {
  if (!objet.is_object()) return std::nullopt;
  auto it = objet.find(cle);
  if (it == objet.end()) return std::nullopt;
  if (it->is_number_unsigned()) {
    auto v = it->get<std::uint64_t>();
    // Unsigned values past INT64_MAX clamp to it rather than wrap.
    return v > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(v);
  }
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (it->is_number_float()) {
    double d = it->get<double>();
    // Only NaN is unequal to itself; 9.2e18 lies below 2^63, so the clamps keep the cast in range,
    // and other floats truncate toward zero: 2.9 gives 2, -2.9 gives -2.
    if (d != d) return std::nullopt;
    if (d >= 9.2e18) return INT64_MAX;
    if (d <= -9.2e18) return INT64_MIN;
    return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

std::string_view idDe(const json& ligne) {
  if (!ligne.is_object()) return {};
  auto it = ligne.find("id");
  if (it == ligne.end() || !it->is_string()) return {};
  // The view points into the JSON string and is valid only while that value lives unchanged.
  return it->get_ref<const std::string&>();
}

std::string versTexte(const json& valeur) { return valeur.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace talmek::lan
