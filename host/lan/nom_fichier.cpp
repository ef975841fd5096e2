#include "nom_fichier.h"

#include <cstdint>

namespace talmek {

namespace {

bool estPermis(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
         c == '_' || c == '-' || c == '.';
}

// Length of the UTF-8 sequence starting at s[i] when it is well formed, else 1 (the byte alone).
std::size_t longueurCaractere(std::string_view s, std::size_t i) {
  auto octet = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  std::uint8_t b = octet(i);
  std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (n <= 1 || i + n > s.size()) return 1;
  for (std::size_t k = 1; k < n; ++k)
    if ((octet(i + k) & 0xC0) != 0x80) return 1;
  return n;
}

bool estEspace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

std::string nettoyerNom(std::string_view nom, std::string_view repli) {
  std::string resultat;
  resultat.reserve(nom.size());
  for (std::size_t i = 0; i < nom.size();) {
    std::size_t n = longueurCaractere(nom, i);
    char c = nom[i];
    resultat.push_back(n == 1 && estPermis(static_cast<unsigned char>(c)) ? c : '_');
    i += n;
  }
  // Spaces and dots are taken off both ends together, so that a name made only of them
  // (" . . ") comes out empty rather than as a lone space.
  std::size_t debut = 0, fin = resultat.size();
  while (debut < fin && (estEspace(resultat[debut]) || resultat[debut] == '.')) ++debut;
  while (fin > debut && (estEspace(resultat[fin - 1]) || resultat[fin - 1] == '.')) --fin;
  std::string propre = resultat.substr(debut, fin - debut);
  if (propre.empty() || propre.find("..") != std::string::npos) return std::string(repli);
  return propre;
}

}  // namespace talmek
