#include "nom.h"

#include <cstdint>
#include <string>

namespace talmek {
namespace {

bool estPermis(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '_' ||
         c == '-' || c == '.';
}

/** Length of the well-formed UTF-8 sequence starting at s[i], else 1 (the byte alone). */
std::size_t longueurCaractere(std::string_view s, std::size_t i) {
  const auto octet = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  const std::uint8_t b = octet(i);
  std::size_t n = 1;
  std::uint32_t point = 0;
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
    point = b & 0x1Fu;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    point = b & 0x0Fu;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    point = b & 0x07u;
  } else {
    return 1;
  }
  if (i + n > s.size()) return 1;
  for (std::size_t k = 1; k < n; ++k) {
    if ((octet(i + k) & 0xC0) != 0x80) return 1;
    point = (point << 6) | (octet(i + k) & 0x3Fu);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not characters: byte by byte.
  const bool tropLong = (n == 3 && point < 0x800) || (n == 4 && point < 0x10000);
  if (tropLong || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF) return 1;
  return n;
}

// Names Windows gives to devices (CON, NUL, COM1, ...), with or without an extension: a file of
// such a name cannot be written, or writes to the device.
bool estNomDePeripherique(std::string_view nom) {
  std::string_view base = nom.substr(0, nom.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  std::string majuscules;
  for (char c : base) majuscules.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  for (std::string_view p : {"CON", "PRN", "AUX", "NUL"})
    if (majuscules == p) return true;
  return majuscules.size() == 4 && (majuscules.starts_with("COM") || majuscules.starts_with("LPT")) &&
         majuscules[3] >= '0' && majuscules[3] <= '9';
}

}  // namespace

std::string nettoyerNom(std::string_view nom, std::string_view repli) {
  std::string resultat;
  resultat.reserve(nom.size());
  for (std::size_t i = 0; i < nom.size();) {
    const std::size_t n = longueurCaractere(nom, i);
    resultat.push_back(n == 1 && estPermis(nom[i]) ? nom[i] : '_');
    i += n;
  }
  // Only the space survives as white space. Spaces and dots come off the ends together, so that
  // a name made only of them (". .") ends empty rather than as a lone space.
  std::size_t debut = 0;
  std::size_t fin = resultat.size();
  while (debut < fin && (resultat[debut] == ' ' || resultat[debut] == '.')) ++debut;
  while (fin > debut && (resultat[fin - 1] == ' ' || resultat[fin - 1] == '.')) --fin;
  std::string propre = resultat.substr(debut, fin - debut);
  if (propre.empty() || propre.find("..") != std::string::npos || estNomDePeripherique(propre))
    return std::string(repli);
  return propre;
}

}  // namespace talmek
