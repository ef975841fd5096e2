/*
 * OpenSSL backend: random bytes come from RAND_bytes, and each Sha256 owns an EVP digest context
 * through Etat that the constructor initialises, ajouter feeds and terminer reads.
 */
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "crypto.h"

namespace talmek::plateforme {

struct Sha256::Etat {
  EVP_MD_CTX* contexte = EVP_MD_CTX_new();
  ~Etat() { EVP_MD_CTX_free(contexte); }
};

void octetsAleatoires(std::span<unsigned char> octets) {
  // An empty span skips the call entirely; otherwise the size is cast to int for RAND_bytes.
  if (!octets.empty() && RAND_bytes(octets.data(), static_cast<int>(octets.size())) != 1)
    throw ErreurCrypto("Source aléatoire du système indisponible.");
}

Sha256::Sha256() : etat_(std::make_unique<Etat>()) {
  if (etat_->contexte == nullptr || EVP_DigestInit_ex(etat_->contexte, EVP_sha256(), nullptr) != 1)
    throw ErreurCrypto("SHA-256 indisponible.");
}

Sha256::~Sha256() = default;

void Sha256::ajouter(std::string_view octets) {
  if (EVP_DigestUpdate(etat_->contexte, octets.data(), octets.size()) != 1) throw ErreurCrypto("SHA-256 indisponible.");
}

Condensat256 Sha256::terminer() {
  Condensat256 c{};
  unsigned int taille = 0;
  // A digest length other than 32 bytes is treated as a failure.
  if (EVP_DigestFinal_ex(etat_->contexte, c.data(), &taille) != 1 || taille != c.size())
    throw ErreurCrypto("SHA-256 indisponible.");
  return c;
}

}  // namespace talmek::plateforme
