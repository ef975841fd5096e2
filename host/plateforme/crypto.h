#pragma once
// The system's cryptographic services the host needs: a random source and SHA-256.
// OpenSSL's libcrypto on POSIX (crypto_openssl.cpp), BCrypt on Windows (crypto_windows.cpp).
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace talmek::plateforme {

struct ErreurCrypto : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/** Fills the bytes from the system's random source; throws ErreurCrypto when it is unavailable. */
void octetsAleatoires(std::span<unsigned char> octets);

using Condensat256 = std::array<unsigned char, 32>;

/** SHA-256 (FIPS 180-4), fed in pieces (large files are read in blocks). */
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void ajouter(std::string_view octets);
  /** The digest; the object cannot be fed again afterwards. */
  Condensat256 terminer();

 private:
  struct Etat;
  std::unique_ptr<Etat> etat_;
};

Condensat256 sha256(std::string_view octets);

/** Lower-case hexadecimal text of bytes. */
std::string enHexadecimal(std::span<const unsigned char> octets);

}  // namespace talmek::plateforme
