/*
 * Checks SHA-256 against known digests, both in one call through sha256 and streamed through a
 * Sha256 object with ajouter then terminer. It also checks that octetsAleatoires gives distinct
 * 32-byte draws and accepts an empty span, and that enHexadecimal writes two lowercase digits per
 * byte.
 */
#include "plateforme/crypto.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace talmek::plateforme {
namespace {

std::string hex(const Condensat256& c) { return enHexadecimal(c); }

// FIPS 180-4 example vectors.
TEST(Sha256, VecteursDeReference) {
  EXPECT_EQ(hex(sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hex(sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(hex(sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  // One million "a", fed in pieces that straddle the 64-byte blocks.
  Sha256 h;
  // Pieces of 999 bytes never line up with 64-byte blocks, so buffered bytes carry across calls;
  // 1001 pieces make 999,999 bytes, and the last loop pass feeds a single byte.
  const std::string morceau(999, 'a');
  std::size_t fait = 0;
  while (fait < 1'000'000) {
    const std::size_t n = std::min<std::size_t>(morceau.size(), 1'000'000 - fait);
    h.ajouter(std::string_view(morceau).substr(0, n));
    fait += n;
  }
  EXPECT_EQ(hex(h.terminer()), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  // Bytes that are not text (digest from Python's hashlib).
  EXPECT_EQ(hex(sha256(std::string("\0\xff\x80", 3))), "f742b965f156c10374bc23aea96e3a8aff8facd6fc079defeaa30219ad86f211");
}

TEST(Aleatoire, OctetsDifferentsAChaqueTirage) {
  std::set<std::string> vus;
  for (int i = 0; i < 50; ++i) {
    unsigned char octets[32];
    octetsAleatoires(octets);
    vus.insert(enHexadecimal(octets));
  }
  // Fifty distinct hex strings means no 32-byte draw repeated.
  EXPECT_EQ(vus.size(), 50u);
  unsigned char vide[1];
  // A zero-length span over a one-byte buffer must be accepted without throwing.
  EXPECT_NO_THROW(octetsAleatoires(std::span<unsigned char>(vide, 0)));
}

TEST(Hexadecimal, MinusculesDeuxChiffresParOctet) {
  const unsigned char octets[] = {0x00, 0x0f, 0xa0, 0xff};
  EXPECT_EQ(enHexadecimal(octets), "000fa0ff");
}

}  // namespace
}  // namespace talmek::plateforme
