#include "commandes.h"

#include <exception>
#include <utility>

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

ReponseCommande refus(std::string texte) {
  ReponseCommande r;
  r.ok = false;
  r.erreur = std::move(texte);
  return r;
}

}  // namespace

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
  ReponseCommande r = executerArguments(nom, argumentsJson);
  // Large arguments (a whole store's snapshot or backup) were parsed, and the command often
  // replaced as much data: the freed pages go back to the system instead of staying with the
  // allocator until reused.
  if (argumentsJson.size() >= kOctetsRendreMemoire) plateforme::rendreMemoireLibre();
  return r;
}

ReponseCommande RegistreCommandes::executerArguments(std::string_view nom, std::string_view argumentsJson) const {
  const auto it = commandes_.find(nom);
  if (it == commandes_.end()) return refus("Commande inconnue : " + std::string(nom));

  // An omitted arguments object (empty text or JSON null) stands for {}.
  nlohmann::json arguments = nlohmann::json::object();
  if (argumentsJson.find_first_not_of(" \t\r\n") != std::string_view::npos) {
    arguments = nlohmann::json::parse(argumentsJson, nullptr, /*allow_exceptions=*/false);
    if (arguments.is_discarded()) return refus("Arguments illisibles : texte JSON invalide");
    if (arguments.is_null()) arguments = nlohmann::json::object();
    if (!arguments.is_object()) return refus("Arguments invalides : objet JSON attendu");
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
