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
/**
 * The arguments are the command's own (parsed for this call only): a command may move a large
 * value out of them instead of copying it. A handler taking `const nlohmann::json&` fits too.
 */
using GestionnaireCommande = std::function<ResultatCommande(nlohmann::json& arguments)>;

struct ReponseCommande {
  bool ok = false;
  ResultatCommande valeur;  // when ok
  std::string erreur;       // when not ok
};

/**
 * Reads a command's arguments text that the caller hands over; nothing when it is not valid
 * JSON. The text is freed before this returns. When it is at least `seuil` bytes, the top-level
 * string members of at least `seuilChaine` bytes are decoded in the text's own buffer, by pieces
 * of about `morceau` bytes each checked by the JSON parser, and the largest one takes that
 * buffer: a snapshot sent as one argument is held once while it is read, never beside a copy.
 */
std::optional<nlohmann::json> lireArgumentsEnPrenant(std::string texte, std::size_t seuil = 4u << 20,
                                                     std::size_t seuilChaine = 64u << 10,
                                                     std::size_t morceau = 1u << 20);

class RegistreCommandes {
 public:
  void enregistrer(std::string nom, std::vector<DescriptionArgument> arguments,
                   GestionnaireCommande gestionnaire);
  bool existe(std::string_view nom) const;
  /** Checks the arguments text against the declaration, then runs the command. */
  ReponseCommande executer(std::string_view nom, std::string_view argumentsJson) const;
  /**
   * The same with a text the registry takes: it is freed as soon as it is parsed, before the
   * command runs, so that a large argument (a whole store's snapshot) is not held twice.
   */
  ReponseCommande executerEnPrenant(std::string_view nom, std::string argumentsJson) const;

  /** Arguments from this size on are large enough for the freed memory to be handed back after the command. */
  static constexpr std::size_t kOctetsRendreMemoire = 4u << 20;

 private:
  // `aLiberer`, when given, holds the text of `argumentsJson` and is freed once it is parsed.
  ReponseCommande executerArguments(std::string_view nom, std::string_view argumentsJson, std::string* aLiberer) const;
  ReponseCommande executerPuisRendre(std::string_view nom, std::string_view argumentsJson, std::string* aLiberer) const;
  struct Entree {
    std::vector<DescriptionArgument> arguments;
    GestionnaireCommande gestionnaire;
  };
  std::map<std::string, Entree, std::less<>> commandes_;
};

}  // namespace talmek
