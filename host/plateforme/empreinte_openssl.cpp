/*
 * Hashes a file with OpenSSL by streaming it through an EVP SHA-256 context in 64 KiB reads, then
 * writes the 32-byte digest as 64 lower-case hex digits.
 */
#include "empreinte.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace talmek {

std::string sha256FichierHex(const std::string& chemin) {
  // fclose runs on every exit path, the throws below included.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(chemin.c_str(), "rb"), std::fclose);
  if (!f) throw ErreurEmpreinte(std::strerror(errno));
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) throw ErreurEmpreinte("SHA-256 indisponible");
  unsigned char tampon[65536];
  for (;;) {
    const std::size_t n = std::fread(tampon, 1, sizeof tampon, f.get());
    if (n > 0 && EVP_DigestUpdate(ctx.get(), tampon, n) != 1) throw ErreurEmpreinte("SHA-256 indisponible");
    // A short read means end of file or an error, and ferror tells which; an empty file ends at
    // once and yields the hash of no bytes.
    if (n < sizeof tampon) {
      // errno may be zero here, in which case EIO supplies the message.
      if (std::ferror(f.get())) throw ErreurEmpreinte(std::strerror(errno != 0 ? errno : EIO));
      break;
    }
  }
  unsigned char condensat[EVP_MAX_MD_SIZE];
  unsigned int taille = 0;
  if (EVP_DigestFinal_ex(ctx.get(), condensat, &taille) != 1 || taille != 32) throw ErreurEmpreinte("SHA-256 indisponible");
  static const char* kChiffres = "0123456789abcdef";
  std::string hex(64, '0');
  for (unsigned int i = 0; i < 32; ++i) {
    hex[2 * i] = kChiffres[condensat[i] >> 4];
    hex[2 * i + 1] = kChiffres[condensat[i] & 15];
  }
  return hex;
}

}  // namespace talmek
