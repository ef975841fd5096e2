// libFuzzer target: the request reader and the decoders it relies on.
// The first byte chooses how the network splits the rest into reads.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lan/http.h"

namespace {

void verifier(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
  using namespace talmek::lan;
  if (taille == 0) return 0;
  const std::size_t morceau = (donnees[0] % 64) * 67 + 1;
  const std::string_view flux(reinterpret_cast<const char*>(donnees + 1), taille - 1);
  std::size_t lu = 0;
  SourceOctets source = [&](char* tampon, std::size_t n) -> long {
    std::size_t k = std::min({n, morceau, flux.size() - lu});
    if (k == 0) return 0;
    flux.copy(tampon, k, lu);
    lu += k;
    return static_cast<long>(k);
  };
  auto requete = lireRequete(source);
  verifier(lu <= flux.size());
  if (requete) {
    verifier(!requete->methode.empty());
    verifier(utf8Valide(requete->chemin) == requete->chemin);
    verifier(requete->longueurContenu <= kLimiteCorps);
    verifier(requete->corps.size() <= requete->longueurContenu);
    verifier(requete->jeton == rognerAscii(requete->jeton));
    auto identifiant = parametreRequete(requete->requete, "identifiant");
    if (identifiant) verifier(utf8Valide(*identifiant) == *identifiant);
    (void)typeContenuChemin(requete->chemin);
    std::string serialisee = serialiserReponse({200, "text/plain", requete->corps});
    verifier(serialisee.size() >= requete->corps.size());
  }
  const std::string valide = utf8Valide(flux);
  verifier(utf8Valide(valide) == valide);
  verifier(decoderPourcent(flux) == utf8Valide(decoderPourcent(flux)));
  return 0;
}
