// Routing and static content through a real socket: one table of requests.
#include <gtest/gtest.h>

#include <fstream>

#include "lan/statique.h"
#include "outils.h"

namespace talmek::lan::essais {
namespace {

// Sends a table of raw HTTP requests through the test server's socket and checks each reply's
// status, content type, body fragment and its exact set of headers. CasRoute holds one row of that
// table, remplacerPort fills a row's Host template with the bound port, and the Routing fixture
// starts the server and gives port_. Two further tests call marquerDocument and servirStatique
// directly, without a socket, to check where the host marker goes, what a missing index gives and
// how files come from a fallback folder.
struct CasRoute {
  std::string methode, cible;
  std::optional<std::string> hote;  // "{port}" is replaced; nullopt: 127.0.0.1:port; "" : no Host line
  // Expected status code of the reply.
  int code;
  // Expected Content-Type, compared in full, charset included.
  std::string type;
  std::string corpsContient;  // empty: body must be empty
};

// Replaces only the first "{port}" (6 characters); a string without it comes back unchanged. For
// example "localhost:{port}" with port 5000 gives "localhost:5000".
std::string remplacerPort(std::string s, std::uint16_t port) {
  auto p = s.find("{port}");
  if (p != std::string::npos) s.replace(p, 6, std::to_string(port));
  return s;
}

// Empty subclass so the table test gets the fixture's demarrer() and port_.
class Routing : public ServeurEssai {};

TEST_F(Routing, RequestTable) {
  demarrer();
  const std::string html = "text/html; charset=utf-8";
  // Index pages must hold the marker right before the closing head tag, not just anywhere.
  const std::string marque = std::string(kMarqueurHote) + "</head>";
  // File names are looked up with their own case, any path holding "..", plain or percent-encoded,
  // gives 404, and routes without a file (/, /rejoindre-equipe, /modules/flotte, a GET on an API
  // path) get the marked index page; the method is matched in any case, and a Host without the
  // port, with another port or missing is refused.
  const std::vector<CasRoute> cas{
      {"GET", "/", {}, 200, html, marque},
      {"GET", "/rejoindre-equipe?invite=123456", {}, 200, html, marque},
      {"GET", "/rejoindre-equipe/", {}, 200, html, marque},
      {"GET", "/modules/flotte", {}, 200, html, marque},
      {"GET", "/api/wifi/mutate", {}, 200, html, marque},  // API path, other method: static
      {"GET", "/icones/camion.svg", {}, 200, "image/svg+xml", "<svg"},
      {"HEAD", "/icones/camion.svg", {}, 200, "image/svg+xml", "<svg"},
      {"GET", "/Logo.PNG", {}, 200, "image/png", "png-octets"},
      {"GET", "/logo.png", {}, 404, "text/plain", "Not Found"},  // looked up with its own case
      {"GET", "/assets/index-abc.js", {}, 200, "application/javascript; charset=utf-8", "console.log"},
      {"GET", "/TALMEK_GATE_PASS.json", {}, 200, "application/json; charset=utf-8", "{}"},
      {"GET", "/assets/../index.html", {}, 404, "text/plain", "Not Found"},
      {"GET", "/a..b.js", {}, 404, "text/plain", "Not Found"},
      {"GET", "/%2e%2e/etc/passwd.txt", {}, 404, "text/plain", "Not Found"},
      {"GET", "/absent.js", {}, 404, "text/plain", "Not Found"},
      {"DELETE", "/", {}, 405, "text/plain", "Method Not Allowed"},
      {"POST", "/inconnu", {}, 405, "text/plain", "Method Not Allowed"},
      {"PUT", "/api/wifi/mutate", {}, 405, "text/plain", "Method Not Allowed"},
      {"OPTIONS", "/api/wifi/mutate", {}, 204, "text/plain", ""},
      {"GET", "/api/wifi/info", {}, 200, "application/json; charset=utf-8", "\"mode_principal\":true"},
      {"get", "/api/wifi/info", {}, 200, "application/json; charset=utf-8", "\"mode_principal\":true"},
      // Only this server's own names are answered (no DNS rebinding).
      {"GET", "/api/wifi/info", "localhost:{port}", 200, "application/json; charset=utf-8", "mode_principal"},
      {"GET", "/", "LOCALHOST:{port}", 200, html, marque},
      {"GET", "/api/wifi/info", "evil.example:{port}", 403, "application/json; charset=utf-8", "\"ok\":false"},
      {"GET", "/", "evil.example:{port}", 403, "text/plain", "refus"},
      {"OPTIONS", "/api/wifi/mutate", "evil.example", 403, "application/json; charset=utf-8", "refus"},
      {"GET", "/api/wifi/info", "127.0.0.1", 403, "application/json; charset=utf-8", "erreur"},
      {"GET", "/api/wifi/info", "127.0.0.1:1", 403, "application/json; charset=utf-8", "erreur"},
      {"GET", "/api/wifi/info", "", 403, "application/json; charset=utf-8", "erreur"},
  };
  for (const CasRoute& c : cas) {
    std::string requete = c.methode + " " + c.cible + " HTTP/1.1\r\n";
    // nullopt sends the server's own loopback name and port; an empty string sends no Host line at
    // all.
    if (!c.hote) requete += "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n";
    else if (!c.hote->empty()) requete += "Host: " + remplacerPort(*c.hote, port_) + "\r\n";
    requete += "\r\n";
    ReponseBrute r = envoyerBrut(port_, requete);
    // Names the row in any failure below, since one test covers every row of the table.
    SCOPED_TRACE(c.methode + " " + c.cible + " " + c.hote.value_or(""));
    // Without a reply nothing else can be checked, so the whole test stops here.
    ASSERT_TRUE(r.recue);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.entetes["content-type"], c.type);
    // Content-Length must equal the bytes actually read; the HEAD row expects the SVG body as
    // well.
    EXPECT_EQ(r.entetes["content-length"], std::to_string(r.corps.size()));
    EXPECT_EQ(r.entetes["cache-control"], "no-store");
    EXPECT_EQ(r.entetes["connection"], "close");
    // Text content that may go compressed says so (Vary); nothing else is added.
    const bool texte = c.code == 200 && (c.type.starts_with("text/html") || c.type.starts_with("application/javascript") ||
                                         c.type == "image/svg+xml" || c.cible == "/TALMEK_GATE_PASS.json");
    EXPECT_EQ(r.entetes.count("vary"), texte ? 1u : 0u);
    if (texte) EXPECT_EQ(r.entetes["vary"], "Accept-Encoding");
    // Four headers always (content-type, content-length, cache-control, connection), five with
    // vary; any other header fails the row.
    EXPECT_EQ(r.entetes.size(), texte ? 5u : 4u) << "no other header";
    // An empty fragment demands an empty body, as for the OPTIONS row's 204.
    if (c.corpsContient.empty()) EXPECT_TRUE(r.corps.empty());
    else EXPECT_NE(r.corps.find(c.corpsContient), std::string::npos) << r.corps;
  }
}

TEST(StaticContent, MarkerWithoutHeadAndMissingDocument) {
  // With no head tag, the marker goes at the very start of the document.
  EXPECT_EQ(marquerDocument("<p>x</p>"), std::string(kMarqueurHote) + "<p>x</p>");
  // With several head tags, only the first is marked, right after its opening tag.
  EXPECT_EQ(marquerDocument("<head></head><head></head>"),
            "<head>" + std::string(kMarqueurHote) + "</head><head></head>");
  SourceContenu vide;
  // No asset is ever found and no fallback folder is set, so the index itself is missing.
  vide.actifs = [](std::string_view) { return std::optional<std::string>{}; };
  RequeteHttp r;
  r.methode = "GET";
  r.chemin = "/";
  ReponseHttp rep = servirStatique(r, vide);
  EXPECT_EQ(rep.code, 404);
  // The 404 body names the missing index rather than the generic Not Found.
  EXPECT_EQ(rep.corps, "index.html introuvable");
}

TEST(StaticContent, FallbackFolderForFilesNotEmbedded) {
  DossierTemporaire dossier;
  std::filesystem::create_directories(dossier.chemin() / "assets");
  { std::ofstream(dossier.chemin() / "assets" / "x.css") << "a{}"; }
  { std::ofstream(dossier.chemin() / "index.html") << "<html><head></head></html>"; }
  SourceContenu source;
  // No actifs callback is set, so every file is read from this folder.
  source.dossierSecours = dossier.chemin();
  RequeteHttp r;
  r.methode = "GET";
  r.chemin = "/assets/x.css";
  EXPECT_EQ(servirStatique(r, source).corps, "a{}");
  r.chemin = "/";
  // With marquerEntree at its default, the index read from the folder is marked like an embedded
  // one.
  EXPECT_NE(servirStatique(r, source).corps.find(kMarqueurHote), std::string::npos);
  source.marquerEntree = false;  // the headless host serves it as the window gets it
  EXPECT_EQ(servirStatique(r, source).corps, "<html><head></head></html>");
  r.chemin = "/assets/x.css:flux";  // names with a drive or stream separator are never opened
  EXPECT_EQ(servirStatique(r, source).code, 404);
}

}  // namespace
}  // namespace talmek::lan::essais
