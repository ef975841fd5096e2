#pragma once
// Host command registry: the table of named commands the web layer reaches through
// the bridge. Arguments arrive as one JSON object text; each command declares its
// arguments so that a missing one or one of the wrong JSON type is refused before
// the command runs.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace talmek {

/** Thrown by a command to reject the call with one French text. */
struct ErreurCommande : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class TypeArgument { Texte, Booleen, Entier };

struct DescriptionArgument {
  std::string nom;
  TypeArgument type;
  // Inclusive bounds, for Entier only.
  std::int64_t minimum = INT64_MIN;
  std::int64_t maximum = INT64_MAX;
};

/** A command's result: nothing, or a text (often JSON for the caller to parse). */
using ResultatCommande = std::optional<std::string>;
using GestionnaireCommande = std::function<ResultatCommande(const nlohmann::json& arguments)>;

struct ReponseCommande {
  bool ok = false;
  ResultatCommande valeur;  // when ok
  std::string erreur;       // when not ok
};

class RegistreCommandes {
 public:
  void enregistrer(std::string nom, std::vector<DescriptionArgument> arguments,
                   GestionnaireCommande gestionnaire);
  bool existe(std::string_view nom) const;
  /** Checks the arguments text against the declaration, then runs the command. */
  ReponseCommande executer(std::string_view nom, std::string_view argumentsJson) const;

  /** Arguments from this size on are large enough for the freed memory to be handed back after the command. */
  static constexpr std::size_t kOctetsRendreMemoire = 4u << 20;

 private:
  ReponseCommande executerArguments(std::string_view nom, std::string_view argumentsJson) const;
  struct Entree {
    std::vector<DescriptionArgument> arguments;
    GestionnaireCommande gestionnaire;
  };
  std::map<std::string, Entree, std::less<>> commandes_;
};

}  // namespace talmek
