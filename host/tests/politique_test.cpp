#include "politique.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

namespace talmek {
namespace {

TEST(Policy, WindowHeader) {
  EXPECT_EQ(politiqueFenetre(),
            "default-src 'self' 'unsafe-inline' 'unsafe-eval' data: blob:; img-src 'self' data: blob:; "
            "font-src 'self' data:; connect-src 'self' https://talmek.com https://www.talmek.com talmek://app "
            "http://talmek.localhost https://talmek.localhost http://127.0.0.1:* http://localhost:*");
}

TEST(Policy, DocumentAddsLocalWebSockets) {
  EXPECT_EQ(politiqueDocument(), politiqueFenetre() + " ws://127.0.0.1:* ws://localhost:*");
  EXPECT_EQ(politiqueFenetre().find("ws:"), std::string::npos);
}

// The entry document carries the same directives in its meta element.
TEST(Policy, BuiltDocumentMetaIdentical) {
  std::ifstream f(std::string(TALMEK_DIST) + "/index.html");
  std::ostringstream html;
  html << f.rdbuf();
  std::smatch m;
  const std::string texte = html.str();
  ASSERT_TRUE(std::regex_search(texte, m, std::regex(R"(http-equiv="Content-Security-Policy"\s+content="([^"]*)\")")));
  EXPECT_EQ(m[1].str(), politiqueDocument());
}

}  // namespace
}  // namespace talmek
