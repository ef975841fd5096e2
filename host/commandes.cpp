#include "commandes.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <map>
#include <utility>
#include <vector>

#include "plateforme/memoire.h"

namespace talmek {
namespace {

std::string libelleAttendu(const DescriptionArgument& a) {
  switch (a.type) {
    case TypeArgument::Texte:
      return "texte attendu";
    case TypeArgument::Booleen:
      return "booléen attendu";
    case TypeArgument::Entier:
      if (a.minimum == INT64_MIN && a.maximum == INT64_MAX) return "entier attendu";
      if (a.maximum == INT64_MAX) return "entier supérieur ou égal à " + std::to_string(a.minimum) + " attendu";
      if (a.minimum == INT64_MIN) return "entier inférieur ou égal à " + std::to_string(a.maximum) + " attendu";
      return "entier de " + std::to_string(a.minimum) + " à " + std::to_string(a.maximum) + " attendu";
  }
  return "type inconnu";
}

bool entierDansBornes(const nlohmann::json& v, const DescriptionArgument& a) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    return u <= static_cast<std::uint64_t>(INT64_MAX) && static_cast<std::int64_t>(u) <= a.maximum &&
           static_cast<std::int64_t>(u) >= a.minimum;
  }
  const auto i = v.get<std::int64_t>();
  return i >= a.minimum && i <= a.maximum;
}

/** Empty when the value fits the declaration, otherwise the refusal text. */
std::optional<std::string> verifier(const nlohmann::json& objet, const DescriptionArgument& a) {
  const auto it = objet.find(a.nom);
  if (it == objet.end()) return "Argument manquant : " + a.nom;
  const nlohmann::json& v = *it;
  bool bonType = false;
  switch (a.type) {
    case TypeArgument::Texte:
      bonType = v.is_string();
      break;
    case TypeArgument::Booleen:
      bonType = v.is_boolean();
      break;
    case TypeArgument::Entier:
      bonType = (v.is_number_integer() || v.is_number_unsigned()) && entierDansBornes(v, a);
      break;
  }
  if (bonType) return std::nullopt;
  return "Argument invalide : " + a.nom + " (" + libelleAttendu(a) + ")";
}

// Builds the arguments as the library's own reader does, except that every string is moved out
// of the parser's buffer instead of copied: a large text argument is held once, not twice.
class LecteurArguments {
 public:
  using json = nlohmann::json;
  explicit LecteurArguments(json& racine) : racine_(racine) {}

  bool null() { return poser(nullptr) != nullptr; }
  bool boolean(bool v) { return poser(v) != nullptr; }
  bool number_integer(json::number_integer_t v) { return poser(v) != nullptr; }
  bool number_unsigned(json::number_unsigned_t v) { return poser(v) != nullptr; }
  bool number_float(json::number_float_t v, const json::string_t&) { return poser(v) != nullptr; }
  bool string(json::string_t& v) { return poser(std::move(v)) != nullptr; }  // the parser allows the move
  bool binary(json::binary_t& v) { return poser(std::move(v)) != nullptr; }
  bool start_object(std::size_t) {
    pile_.push_back(poser(json::value_t::object));
    return true;
  }
  bool key(json::string_t& cle) {
    // A key given twice keeps its last value, as with the library's reader.
    element_ = &(*pile_.back())[cle];
    return true;
  }
  bool end_object() {
    pile_.pop_back();
    return true;
  }
  bool start_array(std::size_t) {
    pile_.push_back(poser(json::value_t::array));
    return true;
  }
  bool end_array() {
    pile_.pop_back();
    return true;
  }
  template <typename Exception>
  bool parse_error(std::size_t, const std::string&, const Exception&) {
    return false;
  }

 private:
  template <typename Valeur>
  json* poser(Valeur&& v) {
    if (pile_.empty()) {
      racine_ = json(std::forward<Valeur>(v));
      return &racine_;
    }
    // Only the innermost container grows: the pointers below it stay valid.
    if (pile_.back()->is_array()) {
      pile_.back()->emplace_back(std::forward<Valeur>(v));
      return &pile_.back()->back();
    }
    *element_ = json(std::forward<Valeur>(v));
    return element_;
  }

  json& racine_;
  std::vector<json*> pile_;
  json* element_ = nullptr;
};

std::optional<nlohmann::json> lireArguments(std::string_view texte) {
  nlohmann::json arguments;
  LecteurArguments lecteur(arguments);
  if (!nlohmann::json::sax_parse(texte.begin(), texte.end(), &lecteur)) return std::nullopt;
  return arguments;
}

// ---- Large arguments read in their own buffer. A scan finds the top-level members (the parser
// checks everything afterwards: the scan only has to be right for valid JSON).

constexpr std::size_t kFin = std::string_view::npos;

bool blancJson(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t sauterBlancs(std::string_view t, std::size_t i) {
  while (i < t.size() && blancJson(t[i])) ++i;
  return i;
}

// One past the string that opens at `i`; kFin when it does not end.
std::size_t finChaine(std::string_view t, std::size_t i) {
  for (std::size_t j = i + 1; j < t.size(); ++j) {
    if (t[j] == '\\') ++j;
    else if (t[j] == '"') return j + 1;
  }
  return kFin;
}

// One past the value that begins at `i`; kFin when it does not end.
std::size_t finValeur(std::string_view t, std::size_t i) {
  if (i >= t.size()) return kFin;
  if (t[i] == '"') return finChaine(t, i);
  if (t[i] == '{' || t[i] == '[') {
    std::size_t profondeur = 0;
    for (std::size_t j = i; j < t.size(); ++j) {
      const char c = t[j];
      if (c == '"') {
        j = finChaine(t, j);
        if (j == kFin) return kFin;
        --j;
      } else if (c == '{' || c == '[') {
        ++profondeur;
      } else if ((c == '}' || c == ']') && --profondeur == 0) {
        return j + 1;
      }
    }
    return kFin;
  }
  std::size_t j = i;
  while (j < t.size() && t[j] != ',' && t[j] != '}' && t[j] != ']' && !blancJson(t[j])) ++j;
  return j == i ? kFin : j;
}

struct Membre {
  std::size_t cle, finCle, valeur, fin;
};

// The members of the top-level object; nothing when the text does not look like one object.
std::optional<std::vector<Membre>> membresRacine(std::string_view t) {
  std::size_t i = sauterBlancs(t, t.starts_with("\xEF\xBB\xBF") ? 3 : 0);  // the parser skips a BOM too
  if (i >= t.size() || t[i] != '{') return std::nullopt;
  std::vector<Membre> membres;
  i = sauterBlancs(t, i + 1);
  while (i < t.size() && t[i] != '}') {
    if (t[i] != '"') return std::nullopt;
    const std::size_t finCle = finChaine(t, i);
    if (finCle == kFin) return std::nullopt;
    const std::size_t deuxPoints = sauterBlancs(t, finCle);
    if (deuxPoints >= t.size() || t[deuxPoints] != ':') return std::nullopt;
    const std::size_t valeur = sauterBlancs(t, deuxPoints + 1);
    const std::size_t fin = finValeur(t, valeur);
    if (fin == kFin) return std::nullopt;
    membres.push_back({i, finCle, valeur, fin});
    i = sauterBlancs(t, fin);
    if (i < t.size() && t[i] == ',') i = sauterBlancs(t, i + 1);
    else if (i >= t.size() || t[i] != '}') return std::nullopt;
  }
  if (i >= t.size() || sauterBlancs(t, i + 1) != t.size()) return std::nullopt;
  return membres;
}

// Decodes the string whose quotes are at `debut` and `fin - 1` into the same buffer from
// `debut + 1`, piece by piece, each piece parsed as a JSON string. A piece ends before a plain
// ASCII character outside any escape, so no escape, surrogate pair or UTF-8 sequence is cut, and
// the pieces are valid exactly when the whole string is. Returns the decoded length; nothing when
// the string is not valid JSON.
std::optional<std::size_t> decoderSurPlace(std::string& t, std::size_t debut, std::size_t fin, std::size_t morceau) {
  const std::size_t finContenu = fin - 1;
  std::size_t lu = debut + 1;
  std::size_t ecrit = debut + 1;
  std::string piece;
  while (lu < finContenu) {
    std::size_t i = lu;
    while (i < finContenu) {
      const auto c = static_cast<unsigned char>(t[i]);
      if (i > lu && i - lu >= morceau && c < 0x80 && c != '\\') break;
      i += c != '\\' ? 1 : (i + 1 < finContenu && t[i + 1] == 'u' ? 6 : 2);
    }
    i = std::min(i, finContenu);
    piece.assign(1, '"');
    piece.append(t, lu, i - lu);
    piece.push_back('"');
    const auto valeur = nlohmann::json::parse(piece, nullptr, /*allow_exceptions=*/false);
    if (!valeur.is_string()) return std::nullopt;
    // A decoded piece is never longer than its text: it ends before the next piece begins.
    const auto& d = valeur.get_ref<const std::string&>();
    std::memcpy(t.data() + ecrit, d.data(), d.size());
    ecrit += d.size();
    lu = i;
  }
  return ecrit - (debut + 1);
}

ReponseCommande refus(std::string texte) {
  ReponseCommande r;
  r.ok = false;
  r.erreur = std::move(texte);
  return r;
}

}  // namespace

std::optional<nlohmann::json> lireArgumentsEnPrenant(std::string texte, std::size_t seuil, std::size_t seuilChaine,
                                                     std::size_t morceau) {
  std::optional<std::vector<Membre>> membres;
  if (texte.size() >= seuil) membres = membresRacine(texte);
  std::vector<std::size_t> grandes;  // indexes in `membres`
  if (membres)
    for (std::size_t k = 0; k < membres->size(); ++k) {
      const Membre& m = (*membres)[k];
      if (texte[m.valeur] == '"' && m.fin - m.valeur >= seuilChaine) grandes.push_back(k);
    }
  if (grandes.empty()) {
    auto lu = lireArguments(texte);
    std::string().swap(texte);
    return lu;
  }
  std::vector<std::size_t> longueurs;
  for (std::size_t k : grandes) {
    auto n = decoderSurPlace(texte, (*membres)[k].valeur, (*membres)[k].fin, morceau);
    if (!n) return std::nullopt;
    longueurs.push_back(*n);
  }
  // The rest of the text, with those strings empty: parsed as usual, then given the strings.
  std::string reste;
  std::size_t position = 0;
  for (std::size_t k : grandes) {
    reste.append(texte, position, (*membres)[k].valeur + 1 - position);
    position = (*membres)[k].fin - 1;
  }
  reste.append(texte, position);
  // A key given twice keeps its last value: a string is given back only where it is that value.
  std::map<std::string, std::size_t, std::less<>> derniers;
  std::vector<std::string> cles(membres->size());
  for (std::size_t k = 0; k < membres->size(); ++k) {
    const Membre& m = (*membres)[k];
    const auto cle = nlohmann::json::parse(std::string_view(texte).substr(m.cle, m.finCle - m.cle), nullptr, false);
    if (!cle.is_string()) return std::nullopt;
    cles[k] = cle.get<std::string>();
    derniers[cles[k]] = k;
  }
  std::size_t plusGrande = 0;
  for (std::size_t j = 1; j < grandes.size(); ++j)
    if (longueurs[j] > longueurs[plusGrande]) plusGrande = j;
  std::vector<std::string> chaines(grandes.size());
  for (std::size_t j = 0; j < grandes.size(); ++j)
    if (j != plusGrande) chaines[j] = texte.substr((*membres)[grandes[j]].valeur + 1, longueurs[j]);
  // The largest takes the buffer itself.
  std::memmove(texte.data(), texte.data() + (*membres)[grandes[plusGrande]].valeur + 1, longueurs[plusGrande]);
  texte.resize(longueurs[plusGrande]);
  chaines[plusGrande] = std::move(texte);

  auto arguments = lireArguments(reste);
  if (!arguments) return std::nullopt;
  for (std::size_t j = 0; j < grandes.size(); ++j)
    if (derniers[cles[grandes[j]]] == grandes[j]) (*arguments)[cles[grandes[j]]] = std::move(chaines[j]);
  return arguments;
}

void RegistreCommandes::enregistrer(std::string nom, std::vector<DescriptionArgument> arguments,
                                    GestionnaireCommande gestionnaire) {
  if (nom.empty()) throw std::invalid_argument("nom de commande vide");
  if (!gestionnaire) throw std::invalid_argument("commande sans gestionnaire : " + nom);
  if (commandes_.contains(nom)) throw std::invalid_argument("commande déjà enregistrée : " + nom);
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i].minimum > arguments[i].maximum)
      throw std::invalid_argument("bornes incohérentes pour " + nom + "." + arguments[i].nom);
    for (std::size_t j = 0; j < i; ++j)
      if (arguments[j].nom == arguments[i].nom)
        throw std::invalid_argument("argument déclaré deux fois : " + nom + "." + arguments[i].nom);
  }
  commandes_.emplace(std::move(nom), Entree{std::move(arguments), std::move(gestionnaire)});
}

bool RegistreCommandes::existe(std::string_view nom) const { return commandes_.find(nom) != commandes_.end(); }

ReponseCommande RegistreCommandes::executer(std::string_view nom, std::string_view argumentsJson) const {
  return executerPuisRendre(nom, argumentsJson, nullptr);
}

ReponseCommande RegistreCommandes::executerEnPrenant(std::string_view nom, std::string argumentsJson) const {
  return executerPuisRendre(nom, argumentsJson, &argumentsJson);
}

ReponseCommande RegistreCommandes::executerPuisRendre(std::string_view nom, std::string_view argumentsJson,
                                                      std::string* aLiberer) const {
  const std::size_t taille = argumentsJson.size();
  ReponseCommande r = executerArguments(nom, argumentsJson, aLiberer);
  // Large arguments (a whole store's snapshot or backup) were parsed, and the command often
  // replaced as much data: the freed pages go back to the system instead of staying with the
  // allocator until reused.
  if (taille >= kOctetsRendreMemoire) plateforme::rendreMemoireLibre();
  return r;
}

ReponseCommande RegistreCommandes::executerArguments(std::string_view nom, std::string_view argumentsJson,
                                                     std::string* aLiberer) const {
  const auto it = commandes_.find(nom);
  if (it == commandes_.end()) return refus("Commande inconnue : " + std::string(nom));

  // An omitted arguments object (empty text or JSON null) stands for {}.
  nlohmann::json arguments = nlohmann::json::object();
  if (argumentsJson.find_first_not_of(" \t\r\n") != std::string_view::npos) {
    // A text handed over is freed once read (`argumentsJson` is no longer valid then).
    std::optional<nlohmann::json> lu =
        aLiberer != nullptr ? lireArgumentsEnPrenant(std::move(*aLiberer)) : lireArguments(argumentsJson);
    if (aLiberer != nullptr) std::string().swap(*aLiberer);
    if (!lu) return refus("Arguments illisibles : texte JSON invalide");
    arguments = std::move(*lu);
    if (arguments.is_null()) arguments = nlohmann::json::object();
    if (!arguments.is_object()) return refus("Arguments invalides : objet JSON attendu");
  } else if (aLiberer != nullptr) {
    std::string().swap(*aLiberer);
  }

  for (const auto& a : it->second.arguments)
    if (auto erreur = verifier(arguments, a)) return refus(std::move(*erreur));

  try {
    ReponseCommande r;
    r.ok = true;
    r.valeur = it->second.gestionnaire(arguments);
    return r;
  } catch (const ErreurCommande& e) {
    return refus(e.what());
  } catch (const std::exception& e) {
    return refus("Erreur interne (" + std::string(nom) + ") : " + e.what());
  } catch (...) {
    return refus("Erreur interne (" + std::string(nom) + ")");
  }
}

}  // namespace talmek
