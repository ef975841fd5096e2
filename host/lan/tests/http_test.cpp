/*
 * Tests the HTTP helpers without any socket: request parsing from a pull-style byte source, UTF-8
 * repair, query parameter lookup, content type by file ending and response serialisation.
 * SourceTexte hands lireRequete a string in chunks of a chosen size and counts the bytes taken, so
 * a test can check both the parsed fields and how far reading went. The table-driven cases parse
 * each input at several chunk sizes, so the result must not depend on where the network splits the
 * data.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "lan/http.h"

namespace talmek::lan {
namespace {

// Serves a text in chunks of a given size, then end of stream; counts what was taken.
struct SourceTexte {
  // Bytes handed out so far. The limit tests compare it with the input size to see where reading
  // stopped.
  std::string donnees;
  std::size_t morceau = kTailleBloc;
  std::size_t lu = 0;
  // The closure captures this, so the SourceTexte must outlive every call of the returned
  // function.
  SourceOctets fonction() {
    return [this](char* tampon, std::size_t taille) -> long {
      // Each call gives at most the buffer size, the chunk size and what remains. Example: 10
      // bytes left, chunk 7 and buffer 4096 give 7, then 3, then 0, which signals end of stream.
      std::size_t n = std::min({taille, morceau, donnees.size() - lu});
      if (n == 0) return 0;
      // std::string::copy copies n bytes starting at offset lu into the buffer.
      donnees.copy(tampon, n, lu);
      lu += n;
      return static_cast<long>(n);
    };
  }
};

// The source is a local that dies on return, which is only sound because lireRequete has finished
// with the closure by then.
std::optional<RequeteHttp> lire(std::string texte, std::size_t morceau = kTailleBloc) {
  SourceTexte s{std::move(texte), morceau};
  return lireRequete(s.fonction());
}

// jeton is the expected bearer token, and longueur is the expected longueurContenu after
// validation. It can differ from the length of corps.
struct CasRequete {
  const char* nom;
  std::string octets;
  bool lue;
  std::string methode, chemin, requete, jeton;
  std::uint64_t longueur;
  std::string corps;
};

class RequestReading : public ::testing::TestWithParam<CasRequete> {};

TEST_P(RequestReading, ExtractsFields) {
  const CasRequete& c = GetParam();
  // Same result whatever the size of the pieces the network delivers.
  for (std::size_t morceau : {std::size_t{1}, std::size_t{7}, kTailleBloc}) {
    auto r = lire(c.octets, morceau);
    ASSERT_EQ(r.has_value(), c.lue) << c.nom << " / morceaux de " << morceau;
    // A case expected to fail has been checked for absence; there are no fields to compare.
    if (!r) continue;
    EXPECT_EQ(r->methode, c.methode) << c.nom;
    EXPECT_EQ(r->chemin, c.chemin) << c.nom;
    EXPECT_EQ(r->requete, c.requete) << c.nom;
    EXPECT_EQ(r->jeton, c.jeton) << c.nom;
    EXPECT_EQ(r->longueurContenu, c.longueur) << c.nom;
    EXPECT_EQ(r->corps, c.corps) << c.nom;
  }
}

// The rules shown by the table: the method is upper-cased, the path is percent-decoded with '+'
// read as space, the query string is kept raw, and header names are trimmed and compared without
// case. The bearer token is trimmed, and the body is cut at Content-Length. A non-numeric,
// negative or over-64-bit Content-Length becomes 0 and the body is dropped. A shorter body than
// announced keeps the announced length. Test names come from the case index.
INSTANTIATE_TEST_SUITE_P(
    Cases, RequestReading,
    ::testing::Values(
        CasRequete{"simple", "GET /icones/camion.svg HTTP/1.1\r\nHost: x\r\n\r\n", true, "GET", "/icones/camion.svg", "", "", 0, ""},
        CasRequete{"methode en minuscules, chemin encode, requete brute",
                   "get /a%20b+c%C3%A9?identifiant=%41l+i&x HTTP/1.1\r\n\r\n", true, "GET", "/a b c\xC3\xA9",
                   "identifiant=%41l+i&x", "", 0, ""},
        CasRequete{"pourcent invalide et octet hors UTF-8", "GET /%zz%4/%FF HTTP/1.1\r\n\r\n", true, "GET",
                   "/%zz%4/\xEF\xBF\xBD", "", "", 0, ""},
        CasRequete{"jeton Bearer rogne", "POST /api/wifi/logout HTTP/1.1\r\nAuthorization:  Bearer   abc123  \r\n\r\n",
                   true, "POST", "/api/wifi/logout", "", "abc123", 0, ""},
        CasRequete{"jeton bearer minuscule", "GET / HTTP/1.1\r\nauthorization: bearer t\r\n\r\n", true, "GET", "/", "", "t", 0, ""},
        CasRequete{"autre schema sans jeton", "GET / HTTP/1.1\r\nAuthorization: Basic YTpi\r\n\r\n", true, "GET", "/", "", "", 0, ""},
        CasRequete{"nom d'en-tete rogne et casse ignoree, corps coupe a la longueur",
                   "POST /x HTTP/1.1\r\n  CONTENT-length :  5 \r\n\r\nhello world", true, "POST", "/x", "", "", 5, "hello"},
        CasRequete{"longueur invalide : 0", "POST /x HTTP/1.1\r\nContent-Length: 5a\r\n\r\nhello", true, "POST", "/x", "", "", 0, ""},
        CasRequete{"longueur negative : 0", "POST /x HTTP/1.1\r\nContent-Length: -1\r\n\r\nhello", true, "POST", "/x", "", "", 0, ""},
        CasRequete{"longueur hors 64 bits : 0", "POST /x HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\nab",
                   true, "POST", "/x", "", "", 0, ""},
        CasRequete{"corps plus court que annonce", "POST /x HTTP/1.1\r\nContent-Length: 10\r\n\r\nabcd", true, "POST", "/x",
                   "", "", 10, "abcd"},
        CasRequete{"lignes sans deux-points ignorees, fins LF seules", "GET /p HTTP/1.1\nbizarre\nHost: h\r\n\r\n", true,
                   "GET", "/p", "", "", 0, ""},
        CasRequete{"ligne de requete sans cible", "GET\r\nHost: x\r\n\r\n", false, "", "", "", "", 0, ""},
        CasRequete{"tete vide", "\r\n\r\n", false, "", "", "", "", 0, ""},
        CasRequete{"fin de flux avant la ligne vide", "GET / HTTP/1.1\r\nHost: x\r\n", false, "", "", "", "", 0, ""}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// The head never ends, so the parser must give up. lu may exceed kLimiteTete by at most one block,
// the size of a single read.
TEST(RequestReading, HeadWithoutBlankLineBeyondLimit) {
  SourceTexte s{"GET / HTTP/1.1\r\nX: " + std::string(70000, 'a')};
  EXPECT_FALSE(lireRequete(s.fonction()).has_value());
  // No read once more than 65,535 bytes are held.
  EXPECT_LE(s.lu, kLimiteTete + kTailleBloc);
}

TEST(RequestReading, HeadJustUnderLimitAccepted) {
  std::string tete = "GET / HTTP/1.1\r\nX: ";
  // The request line plus header fill 65000 bytes, and the final line ending makes 65004, which is
  // still accepted.
  tete += std::string(65000 - tete.size(), 'a');
  auto r = lire(tete + "\r\n\r\n");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->chemin, "/");
}

// An announced 10,000,000 is capped to 4,194,304 in both the recorded length and the body. lu
// below the input size shows that the surplus is neither drained nor buffered.
TEST(RequestReading, BodyCappedAt4MiB) {
  std::string octets = "POST /api/wifi/mutate HTTP/1.1\r\nContent-Length: 10000000\r\n\r\n";
  octets += std::string(5'000'000, 'x');
  SourceTexte s{octets};
  auto r = lireRequete(s.fonction());
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->longueurContenu, 4194304u);
  EXPECT_EQ(r->corps.size(), 4194304u);
  EXPECT_LT(s.lu, octets.size());  // the rest is never read
}

TEST(RequestReading, HostHeaderKept) {
  // The header name is matched without case and its value is trimmed. hotePresent tells an absent
  // Host header apart from an empty one.
  auto r = lire("GET / HTTP/1.1\r\nHOST:  192.168.1.5:47820 \r\n\r\n");
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(r->hotePresent);
  EXPECT_EQ(r->hote, "192.168.1.5:47820");
  auto sans = lire("GET / HTTP/1.1\r\n\r\n");
  ASSERT_TRUE(sans.has_value());
  EXPECT_FALSE(sans->hotePresent);
}

TEST(ValidUtf8, ReplacesIllFormedSequences) {
  struct Cas {
    std::string entree, attendu;
  };
  const std::string R = "\xEF\xBF\xBD";
  // A truncated but valid prefix yields one replacement, as in "\xE2\x82x". Bytes that cannot
  // begin a valid prefix, such as a surrogate lead, an overlong C0 or F5, are replaced one by one,
  // so "\xF5\x80" gives two.
  for (const Cas& c : {Cas{"abc", "abc"}, Cas{"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"}, Cas{"a\xC3", "a" + R},
                       Cas{"\xE2\x82x", R + "x"},                    // truncated 3-byte sequence: one replacement
                       Cas{"\xED\xA0\x80", R + R + R},              // surrogate: not a valid prefix
                       Cas{"\xF0\x9F\x98!", R + "!"}, Cas{"\xC0\xAF", R + R},  // overlong form
                       Cas{"\xF0\x9F\x9A\x95", "\xF0\x9F\x9A\x95"}, Cas{"\xF5\x80", R + R}})
    EXPECT_EQ(utf8Valide(c.entree), c.attendu) << c.entree;
}

TEST(QueryParameter, DecodedValueOfExactName) {
  // Names match exactly and with case, so "identifiantx" and "Identifiant" do not match. A name
  // without '=' gives an empty value, an absent name gives nullopt, and values are percent- and
  // plus-decoded.
  EXPECT_EQ(parametreRequete("identifiant=Alice%20B&x=1", "identifiant"), "Alice B");
  EXPECT_EQ(parametreRequete("x=1&identifiant=%C3%A9+e", "identifiant"), "\xC3\xA9 e");
  EXPECT_EQ(parametreRequete("x=1&identifiant", "identifiant"), "");
  EXPECT_EQ(parametreRequete("identifiantx=1&Identifiant=2", "identifiant"), std::nullopt);
  EXPECT_EQ(parametreRequete("", "identifiant"), std::nullopt);
}

TEST(ContentType, ByLowerCasedPathEnding) {
  struct Cas {
    const char* chemin;
    const char* type;
  };
  // The ending is compared after lower-casing. An unknown ending, no ending, or "js" without a dot
  // all fall back on application/octet-stream.
  for (const Cas& c : {Cas{"/index.html", "text/html; charset=utf-8"},
                       Cas{"/assets/A.JS", "application/javascript; charset=utf-8"},
                       Cas{"/m.mjs", "application/javascript; charset=utf-8"}, Cas{"/s.css", "text/css; charset=utf-8"},
                       Cas{"/icones/camion.svg", "image/svg+xml"}, Cas{"/Logo.PNG", "image/png"},
                       Cas{"/p.jpg", "image/jpeg"}, Cas{"/p.JPEG", "image/jpeg"},
                       Cas{"/TALMEK_GATE_PASS.json", "application/json; charset=utf-8"}, Cas{"/f.woff2", "font/woff2"},
                       Cas{"/favicon.ico", "image/x-icon"}, Cas{"/notes.txt", "application/octet-stream"},
                       Cas{"/a", "application/octet-stream"}, Cas{"js", "application/octet-stream"}})
    EXPECT_EQ(typeContenuChemin(c.chemin), c.type) << c.chemin;
}

TEST(Response, FixedHeadersThenBody) {
  // Content-Length counts the body bytes, 9 for "Not Found", and every response carries no-store
  // and Connection: close. A code without a known reason, such as 418, gets the 500 reason text.
  EXPECT_EQ(serialiserReponse({404, "text/plain", "Not Found"}),
            "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 9\r\n"
            "Cache-Control: no-store\r\nConnection: close\r\n\r\nNot Found");
  for (auto [code, raison] : {std::pair{200, "OK"}, {204, "No Content"}, {400, "Bad Request"}, {401, "Unauthorized"},
                              {403, "Forbidden"}, {405, "Method Not Allowed"}, {409, "Conflict"},
                              {429, "Too Many Requests"}, {500, "Internal Server Error"}, {418, "Internal Server Error"}})
    EXPECT_EQ(texteRaison(code), raison) << code;
}

}  // namespace
}  // namespace talmek::lan
