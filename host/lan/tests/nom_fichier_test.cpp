/*
 * Table-driven test of nettoyerNom. Each case gives a raw file name, a fallback and the exact
 * expected result.
 */
#include <gtest/gtest.h>

#include "lan/nom_fichier.h"

namespace {

struct CasNom {
  const char* nom;
  const char* repli;
  const char* attendu;
};

class NettoyerNom : public ::testing::TestWithParam<CasNom> {};

TEST_P(NettoyerNom, SuitLaRegle) {
  const CasNom& c = GetParam();
  EXPECT_EQ(talmek::nettoyerNom(c.nom, c.repli), c.attendu);
}

// The expected results show several rules. Slashes and backslashes become "_", and each non-ASCII
// character or stray byte becomes a single "_". Leading and trailing spaces and dots are trimmed
// while inner spaces are kept. A name that trims to nothing, or that contains "..", gives the
// fallback instead.
INSTANTIATE_TEST_SUITE_P(
    Cas, NettoyerNom,
    ::testing::Values(CasNom{"TALMEK Flotix", "TALMEK", "TALMEK Flotix"},
                      CasNom{"com.talmek.flotix", "com.talmek.app", "com.talmek.flotix"},
                      CasNom{"relevé été.pdf", "x", "relev_ _t_.pdf"},       // one "_" per accented letter
                      CasNom{"a/b\\c.pdf", "x", "a_b_c.pdf"},
                      CasNom{" . . ", "document-talmek.pdf", "document-talmek.pdf"},
                      CasNom{"...", "document-talmek.pdf", "document-talmek.pdf"},
                      CasNom{"rapport..final.pdf", "document-talmek.pdf", "document-talmek.pdf"},
                      CasNom{"", "TALMEK", "TALMEK"},
                      CasNom{"  .fiche.pdf.  ", "x", "fiche.pdf"},
                      CasNom{". rapport .pdf", "x", "rapport .pdf"},
                      CasNom{"\xF0\x9F\x9A\x95 taxi", "x", "_ taxi"},  // one character, one "_"
                      CasNom{"\xFF\xFEz", "x", "__z"}));              // stray bytes each become "_"

}  // namespace
