/*
 * Table tests for nettoyerNom, which turns arbitrary text into a file name or returns the fallback
 * it is given. Ends are stripped of dots and spaces. Slashes, controls, shell characters and
 * non-ASCII bytes each become "_". Any ".." and any Windows device name yields the fallback.
 */
#include "nom.h"

#include <gtest/gtest.h>

namespace talmek {
namespace {

struct CasNom {
  const char* nom;
  const char* entree;
  const char* attendu;
};

TEST(NameCleaning, Table) {
  const char* repli = "document-talmek.pdf";
  // A well-formed multi-byte character gives one "_". Invalid, truncated or overlong sequences
  // give one "_" per byte, so "a\xC0\xAF" "b" becomes "a__b". A device name is rejected when it is
  // the whole part before the first dot after trimming, even with a trailing space as in "Aux
  // .csv". Longer stems such as CONSOLE or COM10 are kept.
  const CasNom cas[] = {
      {"nom simple gardé", "rapport-2026_01.pdf", "rapport-2026_01.pdf"},
      {"espaces internes gardés", "TALMEK Flotix", "TALMEK Flotix"},
      {"espaces aux bouts retirés", "  bilan.csv  ", "bilan.csv"},
      {"points aux bouts retirés", "..bilan.csv.", "bilan.csv"},
      {"points et espaces mêlés aux bouts", " . bilan . ", "bilan"},
      {"seulement des points et des espaces", " . . . ", repli},
      {"seulement des points", "...", repli},
      {"vide", "", repli},
      {"deux points de suite au milieu", "a..b.pdf", repli},
      {"remontée de dossier", "../../etc/passwd", repli},
      {"barre oblique", "a/b.pdf", "a_b.pdf"},
      {"barre oblique inverse", "a\\b.pdf", "a_b.pdf"},
      {"lettre accentuée : un seul _", "Réception.pdf", "R_ception.pdf"},
      {"caractère sur 3 octets", "a\xE2\x82\xAC.txt", "a_.txt"},       // U+20AC
      {"caractère sur 4 octets", "a\xF0\x9F\x9A\x8C.txt", "a_.txt"},   // U+1F68C
      {"décomposé : lettre puis accent", "e\xCC\x81t\xC3\xA9", "e_t_"},  // e + U+0301, then é
      {"octet isolé invalide", "a\xFF" "b", "a_b"},
      {"séquence tronquée : octet par octet", "a\xC3", "a_"},
      {"forme trop longue : octet par octet", "a\xC0\xAF" "b", "a__b"},
      {"tabulation et saut de ligne deviennent _", "\tnom\n", "_nom_"},
      {"caractères de commande", "a&b|c;d$(e)`f`", "a_b_c_d__e__f_"},
      {"deux points seulement aux bouts puis vide", ". .", repli},
      // Windows device names, in any case, with or without an extension.
      {"périphérique CON", "CON", repli},
      {"périphérique en minuscules", "nul", repli},
      {"périphérique avec extension", "NUL.pdf", repli},
      {"port série avec extension", "COM1.txt", repli},
      {"port parallèle, deux extensions", "lpt9.tar.gz", repli},
      {"port numéro 0", "Com0", repli},
      {"espace avant l'extension", "Aux .csv", repli},
      {"points et espaces aux bouts retirés d'abord", " prn. ", repli},
      {"nom qui commence comme un périphérique", "CONSOLE.pdf", "CONSOLE.pdf"},
      {"port à deux chiffres", "COM10.txt", "COM10.txt"},
      {"périphérique au milieu du nom", "x CON.pdf", "x CON.pdf"},
      {"extension seule qui ressemble", "rapport.con", "rapport.con"},
  };
  for (const CasNom& c : cas) EXPECT_EQ(nettoyerNom(c.entree, repli), c.attendu) << c.nom;
}

// The fallback is returned as given, dots included, not cleaned. "é" gives "_" rather than the
// fallback, because the cleaned result is not empty.
TEST(NameCleaning, FallbackReturnedAsIs) {
  EXPECT_EQ(nettoyerNom("", "TALMEK"), "TALMEK");
  EXPECT_EQ(nettoyerNom("é", "TALMEK"), "_");
  EXPECT_EQ(nettoyerNom(" ", "com.talmek.app"), "com.talmek.app");
}

}  // namespace
}  // namespace talmek
