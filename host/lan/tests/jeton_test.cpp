/*
 * Checks that nouveauJeton gives 64 lowercase hex digits with no repeat over 1000 draws, that
 * aleatoireHex(n) gives 2n characters, that SHA-256 hex digests match fixed values, and that
 * comparison treats different lengths and empty strings correctly.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "lan/jeton.h"

namespace talmek::lan {
namespace {

TEST(Token, Random256BitsInHex) {
  std::set<std::string> vus;
  for (int i = 0; i < 1000; ++i) {
    std::string j = nouveauJeton();
    ASSERT_TRUE(std::regex_match(j, std::regex("[0-9a-f]{64}"))) << j;
    vus.insert(j);
  }
  EXPECT_EQ(vus.size(), 1000u);
  EXPECT_EQ(aleatoireHex(3).size(), 6u);
}

TEST(Token, Sha256Digest) {
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Token, ConstantTimeComparison) {
  struct Cas {
    std::string a, b;
    bool egal;
  };
  for (const Cas& c : {Cas{"abc", "abc", true}, Cas{"abc", "abd", false}, Cas{"xbc", "abc", false},
                       Cas{"abc", "abcd", false}, Cas{"", "", true}, Cas{"", "a", false}})
    EXPECT_EQ(egalTempsConstant(c.a, c.b), c.egal) << c.a << " / " << c.b;
}

}  // namespace
}  // namespace talmek::lan
