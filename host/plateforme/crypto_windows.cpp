/*
 * BCrypt backend: one process-wide SHA-256 provider handle is opened lazily and each Sha256
 * creates its own hash object from it, destroyed by Etat; random bytes come from the
 * system-preferred generator.
 */
#include <windows.h>
#include <bcrypt.h>

#include <algorithm>

#include "crypto.h"

namespace talmek::plateforme {

namespace {

// Same test as NT_SUCCESS: a non-negative status is success.
bool reussi(NTSTATUS s) { return s >= 0; }

/** The SHA-256 provider, opened once and kept for the life of the process. */
BCRYPT_ALG_HANDLE fournisseurSha256() {
  // Opened on first use through thread-safe static initialisation; a failed open is kept as null,
  // so every later constructor throws.
  static const BCRYPT_ALG_HANDLE fournisseur = [] {
    BCRYPT_ALG_HANDLE h = nullptr;
    if (!reussi(::BCryptOpenAlgorithmProvider(&h, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) h = nullptr;
    return h;
  }();
  return fournisseur;
}

}  // namespace

struct Sha256::Etat {
  BCRYPT_HASH_HANDLE hachage = nullptr;
  ~Etat() {
    if (hachage != nullptr) ::BCryptDestroyHash(hachage);
  }
};

void octetsAleatoires(std::span<unsigned char> octets) {
  while (!octets.empty()) {
    // BCrypt takes a ULONG length, so large spans are filled in chunks of at most 2^30 bytes: a 3
    // GiB span takes three calls.
    const ULONG n = static_cast<ULONG>(std::min<std::size_t>(octets.size(), 1u << 30));
    if (!reussi(::BCryptGenRandom(nullptr, octets.data(), n, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
      throw ErreurCrypto("Source aléatoire du système indisponible.");
    octets = octets.subspan(n);
  }
}

Sha256::Sha256() : etat_(std::make_unique<Etat>()) {
  const BCRYPT_ALG_HANDLE fournisseur = fournisseurSha256();
  if (fournisseur == nullptr ||
      !reussi(::BCryptCreateHash(fournisseur, &etat_->hachage, nullptr, 0, nullptr, 0, 0)))
    throw ErreurCrypto("SHA-256 indisponible.");
}

Sha256::~Sha256() = default;

void Sha256::ajouter(std::string_view octets) {
  while (!octets.empty()) {
    // Same 2^30-byte chunking as the random source, since the length parameter is a ULONG.
    const ULONG n = static_cast<ULONG>(std::min<std::size_t>(octets.size(), 1u << 30));
    if (!reussi(::BCryptHashData(etat_->hachage, reinterpret_cast<PUCHAR>(const_cast<char*>(octets.data())), n, 0)))
      throw ErreurCrypto("SHA-256 indisponible.");
    octets.remove_prefix(n);
  }
}

Condensat256 Sha256::terminer() {
  Condensat256 c{};
  // The output size passed must be exactly 32, the SHA-256 digest length.
  if (!reussi(::BCryptFinishHash(etat_->hachage, c.data(), static_cast<ULONG>(c.size()), 0)))
    throw ErreurCrypto("SHA-256 indisponible.");
  return c;
}

}  // namespace talmek::plateforme
