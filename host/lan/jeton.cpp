#include "jeton.h"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include <stdexcept>
#include <vector>

namespace talmek::lan {

namespace {

std::string enHex(const unsigned char* octets, std::size_t n) {
  static constexpr char kChiffres[] = "0123456789abcdef";
  std::string r(n * 2, '0');
  for (std::size_t i = 0; i < n; ++i) {
    r[2 * i] = kChiffres[octets[i] >> 4];
    r[2 * i + 1] = kChiffres[octets[i] & 0xF];
  }
  return r;
}

}  // namespace

std::string aleatoireHex(std::size_t octets) {
  std::vector<unsigned char> tampon(octets);
  if (octets > 0 && RAND_bytes(tampon.data(), static_cast<int>(octets)) != 1)
    throw std::runtime_error("Source aléatoire du système indisponible.");
  return enHex(tampon.data(), tampon.size());
}

std::string nouveauJeton() { return aleatoireHex(32); }

std::string sha256Hex(std::string_view texte) {
  unsigned char condensat[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(texte.data()), texte.size(), condensat);
  return enHex(condensat, sizeof condensat);
}

bool egalTempsConstant(std::string_view a, std::string_view b) {
  // The length is not secret (always 64 for tokens and hashes); the contents are.
  if (a.size() != b.size()) return false;
  volatile unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    difference = difference | static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

}  // namespace talmek::lan
