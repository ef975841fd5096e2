// Address text helpers shared by every system's sockets.
#include "reseau.h"

namespace talmek::plateforme {

std::string texteIPv4(std::uint32_t hote) {
  return std::to_string((hote >> 24) & 0xFF) + "." + std::to_string((hote >> 16) & 0xFF) + "." +
         std::to_string((hote >> 8) & 0xFF) + "." + std::to_string(hote & 0xFF);
}

std::optional<std::uint32_t> analyserIPv4(std::string_view texte) {
  std::uint32_t resultat = 0;
  int octets = 0;
  std::size_t i = 0;
  while (octets < 4) {
    if (i >= texte.size() || texte[i] < '0' || texte[i] > '9') return std::nullopt;
    unsigned valeur = 0;
    std::size_t chiffres = 0;
    while (i < texte.size() && texte[i] >= '0' && texte[i] <= '9' && chiffres < 4) {
      valeur = valeur * 10 + static_cast<unsigned>(texte[i] - '0');
      ++i;
      ++chiffres;
    }
    if (chiffres > 3 || valeur > 255) return std::nullopt;
    resultat = (resultat << 8) | valeur;
    ++octets;
    if (octets < 4) {
      if (i >= texte.size() || texte[i] != '.') return std::nullopt;
      ++i;
    }
  }
  if (i != texte.size()) return std::nullopt;
  return resultat;
}

}  // namespace talmek::plateforme
