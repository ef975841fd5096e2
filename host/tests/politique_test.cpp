/*
 * Checks the Content-Security-Policy strings: the exact window header, sources both policies must
 * never allow, the document policy as the window policy plus local WebSockets, and the built
 * index.html meta element matching the document policy.
 */
#include "politique.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

namespace talmek {
namespace {

TEST(Policy, WindowHeader) {
  EXPECT_EQ(politiqueFenetre(),
            "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
            "font-src 'self'; worker-src 'self'; object-src 'none'; base-uri 'none'; connect-src 'self'");
}

// No inline or evaluated script, and no script, worker or request from anywhere but the origin.
TEST(Policy, NoScriptFromElsewhere) {
  for (const std::string& politique : {politiqueFenetre(), politiqueDocument()}) {
    // Plain substring search: "http:" also catches any http source, and "*." catches wildcard
    // hosts.
    for (const char* interdit : {"'unsafe-eval'", "blob:", "https:", "http:", "*.", "'unsafe-hashes'"})
      EXPECT_EQ(politique.find(interdit), std::string::npos) << interdit;
    std::smatch m;
    // The capture stops at the first ';', so the directive's whole value must be exactly 'self'.
    ASSERT_TRUE(std::regex_search(politique, m, std::regex("script-src ([^;]*)")));
    EXPECT_EQ(m[1].str(), "'self'");
    ASSERT_TRUE(std::regex_search(politique, m, std::regex("default-src ([^;]*)")));
    EXPECT_EQ(m[1].str(), "'self'");
  }
}

TEST(Policy, DocumentAddsLocalWebSockets) {
  // connect-src is the last directive, so appending the two ws sources extends it without touching
  // the others.
  EXPECT_EQ(politiqueDocument(), politiqueFenetre() + " ws://127.0.0.1:* ws://localhost:*");
  EXPECT_EQ(politiqueFenetre().find("ws:"), std::string::npos);
}

// The entry document carries the same directives in its meta element.
TEST(Policy, BuiltDocumentMetaIdentical) {
  // TALMEK_DIST is the built front-end folder. If the file is missing, the text is empty and the
  // regex assertion fails.
  std::ifstream f(std::string(TALMEK_DIST) + "/index.html");
  std::ostringstream html;
  html << f.rdbuf();
  std::smatch m;
  const std::string texte = html.str();
  // Captures the content attribute up to the next double quote.
  ASSERT_TRUE(std::regex_search(texte, m, std::regex(R"(http-equiv="Content-Security-Policy"\s+content="([^"]*)\")")));
  EXPECT_EQ(m[1].str(), politiqueDocument());
}

}  // namespace
}  // namespace talmek
