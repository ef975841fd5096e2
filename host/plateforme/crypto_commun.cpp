/*
 * One-shot SHA-256 built on the Sha256 class, and lower-case hex text of bytes, shared by both
 * backends.
 */
#include "crypto.h"

namespace talmek::plateforme {

Condensat256 sha256(std::string_view octets) {
  Sha256 h;
  h.ajouter(octets);
  return h.terminer();
}

std::string enHexadecimal(std::span<const unsigned char> octets) {
  static constexpr char kChiffres[] = "0123456789abcdef";
  std::string r(octets.size() * 2, '0');
  for (std::size_t i = 0; i < octets.size(); ++i) {
    // High nibble first: 0xA7 gives "a7".
    r[2 * i] = kChiffres[octets[i] >> 4];
    r[2 * i + 1] = kChiffres[octets[i] & 0xF];
  }
  return r;
}

}  // namespace talmek::plateforme
