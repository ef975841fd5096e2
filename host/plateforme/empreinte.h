#pragma once
// SHA-256 (FIPS 180-4) of a file, read in blocks.
#include <stdexcept>
#include <string>

namespace talmek {

struct ErreurEmpreinte : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/** 64 lower-case hexadecimal digits. Throws ErreurEmpreinte (the system's cause) when the file
 *  cannot be read. POSIX: OpenSSL's libcrypto; Windows (port): BCrypt. */
std::string sha256FichierHex(const std::string& chemin);

}  // namespace talmek
