#include "jeton.h"

#include <stdexcept>
#include <vector>

#include "../plateforme/crypto.h"

namespace talmek::lan {

std::string aleatoireHex(std::size_t octets) {
  std::vector<unsigned char> tampon(octets);
  plateforme::octetsAleatoires(tampon);  // throws (a std::runtime_error) when unavailable
  return plateforme::enHexadecimal(tampon);
}

std::string nouveauJeton() { return aleatoireHex(32); }

std::string sha256Hex(std::string_view texte) { return plateforme::enHexadecimal(plateforme::sha256(texte)); }

bool egalTempsConstant(std::string_view a, std::string_view b) {
  // The length is not secret (always 64 for tokens and hashes); the contents are.
  if (a.size() != b.size()) return false;
  volatile unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    difference = difference | static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

}  // namespace talmek::lan
