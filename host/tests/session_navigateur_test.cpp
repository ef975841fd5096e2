// The browser shell's loopback server as the browser and another local process see it: the
// headless host's bridge behind the session rules, over real sockets.
#include "plateforme/session_navigateur.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>

#include "plateforme/reseau.h"
#include "sansfenetre/pont.h"

namespace talmek {
namespace {

namespace pf = talmek::plateforme;
using nlohmann::json;

struct Reponse {
  int code = 0;
  std::map<std::string, std::string> entetes;  // lower-case names
  std::string corps;
};

// Sends one raw request on a fresh TCP connection and parses whatever comes back; a missing or
// malformed reply yields code 0 with no headers and an empty body.
Reponse envoyer(std::uint16_t port, const std::string& requete) {
  std::string cause;
  pf::Socket s = pf::connecterTcp({0x7F000001u, port}, std::nullopt, cause);
  EXPECT_TRUE(s.valide()) << cause;
  // Ten-second send and receive timeouts keep a server that never closes the connection from
  // hanging the test forever.
  pf::definirDelais(s, 10000, 10000);
  pf::envoyerTout(s, requete);
  std::string brut;
  char tampon[8192];
  // Reads until recevoir returns zero or an error, so the whole reply is collected only once the
  // server closes the connection; Content-Length is not consulted.
  for (long n; (n = pf::recevoir(s, tampon, sizeof tampon)) > 0;) brut.append(tampon, static_cast<std::size_t>(n));
  Reponse r;
  const std::size_t fin = brut.find("\r\n\r\n");
  if (!brut.starts_with("HTTP/1.1 ") || fin == std::string::npos) return r;
  // The status sits at offsets 9 to 11, right after "HTTP/1.1 ", e.g. "HTTP/1.1 303 See Other"
  // gives 303.
  r.code = std::stoi(brut.substr(9, 3));
  // Skips the status line; header parsing starts on the line after it and stops at the blank line
  // found above.
  std::size_t debut = brut.find("\r\n") + 2;
  while (debut < fin) {
    const std::size_t suivante = brut.find("\r\n", debut);
    const std::string ligne = brut.substr(debut, suivante - debut);
    const std::size_t dp = ligne.find(':');
    // Names are lower-cased so tests can look up "set-cookie" whatever case the server used; a
    // repeated header keeps only its last value.
    std::string nom = lan::enMinusculesAscii(ligne.substr(0, dp));
    r.entetes[nom] = std::string(lan::rognerAscii(ligne.substr(dp + 1)));
    debut = suivante + 2;
  }
  // The body is everything after the blank line, four bytes past its start.
  r.corps = brut.substr(fin + 4);
  return r;
}

// Builds a minimal HTTP/1.1 request; the Cookie and Authorization headers are added only when
// their argument is non-empty.
std::string requete(std::string_view methode, std::string_view chemin, std::string_view hote, std::string_view cookie = "",
                    std::string_view corps = "", std::string_view jeton = "") {
  std::string t = std::string(methode) + " " + std::string(chemin) + " HTTP/1.1\r\nHost: " + std::string(hote) + "\r\n";
  if (!cookie.empty()) t += "Cookie: " + std::string(cookie) + "\r\n";
  if (!jeton.empty()) t += "Authorization: Bearer " + std::string(jeton) + "\r\n";
  // Content-Length is always sent, as 0 for an empty body, so POSTs without a body are still well
  // formed.
  t += "Content-Length: " + std::to_string(corps.size()) + "\r\n\r\n" + std::string(corps);
  return t;
}

// Each test gets a fresh registry, session and bridge on a new port, so one-time addresses and
// cookies never carry over between tests.
class SessionNavigateurTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // "echo" returns its text argument unchanged, letting tests check that UTF-8 survives the
    // round trip through the bridge.
    registre_.enregistrer("echo", {{"texte", TypeArgument::Texte}},
                          [](const json& a) -> ResultatCommande { return a.at("texte").get<std::string>(); });
    // "refus" always throws, to check that a command error comes back as an ok:false body rather
    // than an HTTP failure.
    registre_.enregistrer("refus", {}, [](const json&) -> ResultatCommande { throw ErreurCommande("Refusé : essai"); });
    lan::SourceContenu contenu;
    // Only these two paths exist; any other asset lookup returns nullopt, which the bridge answers
    // with 404.
    contenu.actifs = [](std::string_view chemin) -> std::optional<std::string> {
      if (chemin == "/index.html")
        return "<!doctype html><html><head><meta charset=\"utf-8\"><title>TALMEK Flotix — Application hors ligne TALMEK</title>"
               "<script type=\"module\" src=\"./assets/app.js\"></script></head><body><div id=\"root\"></div></body></html>";
      // The "</script>" inside the JavaScript checks that plain assets are served byte for byte,
      // not rewritten.
      if (chemin == "/assets/app.js") return "console.log('</script>')";
      return std::nullopt;
    };
    contenu.marquerEntree = false;
    // The injected scripts also contain "</script>", which would break out of an inline tag; the
    // callback counts foreground activations.
    ReglesSession regles{"default-src 'self'", "TALMEK Flotix", {"window.a = '</script>';", "window.b = 2;"},
                         [this] { ++activations_; }};
    session_ = std::make_unique<SessionNavigateur>(std::move(regles));
    pont_ = std::make_unique<sansfenetre::PontHote>(registre_, contenu);
    // Every request passes through the session filter before the bridge sees it; the filter
    // receives the bridge's secret and calls suite to let the request through.
    pont_->filtrer([this](lan::RequeteHttp& r, const sansfenetre::PontHote::Suite& suite) {
      return session_->filtrer(r, suite, pont_->secret());
    });
    // Port 0 lets the system pick a free port, and the chosen one is kept for all requests.
    port_ = pont_->demarrer(0);
  }
  void TearDown() override { pont_->arreter(); }

  /** Exchanges the one-time address and returns "talmek_session=<value>". */
  std::string ouvrirSession() {
    // The one-time entry path is valid only with the talmek.localhost Host and only once.
    const Reponse r = envoyer(port_, requete("GET", session_->cheminEntree(), "talmek.localhost"));
    EXPECT_EQ(r.code, 303);
    const std::string cookie = r.entetes.count("set-cookie") ? r.entetes.at("set-cookie") : "";
    // Keeps "name=value" up to the first ';', dropping the cookie attributes; empty if no cookie
    // was set.
    return cookie.substr(0, cookie.find(';'));
  }

  RegistreCommandes registre_;
  std::unique_ptr<SessionNavigateur> session_;
  std::unique_ptr<sansfenetre::PontHote> pont_;
  std::uint16_t port_ = 0;
  // Atomic because the activation callback runs on the server's thread while the test reads it.
  std::atomic<int> activations_{0};
};

// Every request without a valid session, including forged cookies, empty or wrong entry paths and
// the bridge secret as bearer, gets the identical 403 body.
TEST_F(SessionNavigateurTest, RienSansLaSession) {
  const Reponse reference = envoyer(port_, requete("GET", "/", "talmek.localhost"));
  EXPECT_EQ(reference.code, 403);
  EXPECT_EQ(reference.corps, "Forbidden");
  for (const std::string& r :
       {requete("GET", "/index.html", "talmek.localhost"), requete("GET", "/assets/app.js", "talmek.localhost"),
        requete("POST", "/__hote/invoquer/echo", "talmek.localhost", "", R"({"texte":"x"})"),
        // the bridge's own secret is not a way in either
        requete("POST", "/__hote/invoquer/echo", "talmek.localhost", "", R"({"texte":"x"})", pont_->secret()),
        requete("GET", "/", "talmek.localhost", "talmek_session=" + std::string(64, '0')),
        requete("GET", "/", "talmek.localhost", "autre=1"), requete("GET", "/__talmek/entree/", "talmek.localhost"),
        requete("GET", "/__talmek/entree/" + std::string(64, 'a'), "talmek.localhost"),
        requete("POST", "/__talmek/premier-plan", "talmek.localhost"),
        requete("GET", "/__talmek/scripts.js", "talmek.localhost")}) {
    const Reponse x = envoyer(port_, r);
    EXPECT_EQ(x.code, 403) << r;
    EXPECT_EQ(x.corps, "Forbidden") << "the same bare refusal for every request";
  }
  EXPECT_EQ(activations_.load(), 0);
}

TEST_F(SessionNavigateurTest, AdresseUniqueEchangeeUneSeuleFoisContreUnCookie) {
  // A foreign Host does not consume it.
  EXPECT_EQ(envoyer(port_, requete("GET", session_->cheminEntree(), "127.0.0.1:" + std::to_string(port_))).code, 403);
  const Reponse r = envoyer(port_, requete("GET", session_->cheminEntree(), "talmek.localhost"));
  ASSERT_EQ(r.code, 303);
  EXPECT_EQ(r.entetes.at("location"), "/");
  const std::string cookie = r.entetes.at("set-cookie");
  EXPECT_TRUE(cookie.starts_with("talmek_session=")) << cookie;
  EXPECT_NE(cookie.find("; HttpOnly"), std::string::npos) << cookie;
  EXPECT_NE(cookie.find("; SameSite=Strict"), std::string::npos) << cookie;
  EXPECT_NE(cookie.find("; Path=/"), std::string::npos) << cookie;
  // 15 is the length of "talmek_session=", so this measures the cookie value alone: 64 characters.
  EXPECT_EQ(cookie.substr(15, cookie.find(';') - 15).size(), 64u);
  // A second use of the same address is refused even with the right Host.
  EXPECT_EQ(envoyer(port_, requete("GET", session_->cheminEntree(), "talmek.localhost")).code, 403) << "used twice";
  EXPECT_EQ(envoyer(port_, requete("GET", "/", "talmek.localhost", cookie.substr(0, cookie.find(';')))).code, 200);
}

TEST_F(SessionNavigateurTest, DocumentAvecPontScriptsTitreEtPolitique) {
  const std::string cookie = ouvrirSession();
  // Host matching ignores case and an explicit port 80, and the session cookie is found among
  // other cookies.
  const Reponse r = envoyer(port_, requete("GET", "/", "TALMEK.localhost:80", "x=1; " + cookie + "; y=2"));
  ASSERT_EQ(r.code, 200);
  EXPECT_EQ(r.entetes.at("content-type"), "text/html; charset=utf-8");
  EXPECT_EQ(r.entetes.at("content-security-policy"), "default-src 'self'");
  EXPECT_EQ(r.entetes.at("x-content-type-options"), "nosniff");
  EXPECT_EQ(r.entetes.at("cache-control"), "no-store");
  // Right after <head>, before the page's own script, as one file of the page's origin (the
  // policy refuses inline scripts).
  EXPECT_TRUE(r.corps.starts_with("<!doctype html><html><head><script src=\"/__talmek/scripts.js\"></script><meta charset=\"utf-8\">"))
      << r.corps;
  // The injected code is not inlined in the page; it is served only from scripts.js.
  EXPECT_EQ(r.corps.find("window.a"), std::string::npos);
  const Reponse injectes = envoyer(port_, requete("GET", "/__talmek/scripts.js", "talmek.localhost", cookie));
  ASSERT_EQ(injectes.code, 200);
  EXPECT_EQ(injectes.entetes.at("content-type"), "text/javascript; charset=utf-8");
  EXPECT_EQ(injectes.entetes.at("cache-control"), "no-store");
  // Each configured script is followed by "\n;\n", so a script lacking a final semicolon cannot
  // merge with the next.
  EXPECT_EQ(injectes.corps, "window.a = '</script>';\n;\nwindow.b = 2;\n;\n");
  EXPECT_NE(r.corps.find("<title>TALMEK Flotix</title>"), std::string::npos);
  // Other files unchanged and without the policy.
  const Reponse js = envoyer(port_, requete("GET", "/assets/app.js", "talmek.localhost", cookie));
  EXPECT_EQ(js.code, 200);
  EXPECT_EQ(js.corps, "console.log('</script>')");
  EXPECT_EQ(js.entetes.count("content-security-policy"), 0u);
  // A missing asset with a valid session is 404, not 403.
  EXPECT_EQ(envoyer(port_, requete("GET", "/absent.png", "talmek.localhost", cookie)).code, 404);
}

// With the session cookie, command outcomes are reported in the JSON body as ok/valeur or
// ok/erreur, each with status 200.
TEST_F(SessionNavigateurTest, CommandesParLePontAvecLeCookie) {
  const std::string cookie = ouvrirSession();
  const Reponse ok = envoyer(port_, requete("POST", "/__hote/invoquer/echo", "talmek.localhost", cookie, R"({"texte":"é ✓"})"));
  ASSERT_EQ(ok.code, 200);
  EXPECT_EQ(json::parse(ok.corps), (json{{"ok", true}, {"valeur", "é ✓"}}));
  EXPECT_EQ(json::parse(envoyer(port_, requete("POST", "/__hote/invoquer/refus", "talmek.localhost", cookie, "{}")).corps),
            (json{{"ok", false}, {"erreur", "Refusé : essai"}}));
  // An empty object lacks the required argument, and the registry's message is passed through as
  // erreur.
  EXPECT_EQ(json::parse(envoyer(port_, requete("POST", "/__hote/invoquer/echo", "talmek.localhost", cookie, "{}")).corps),
            (json{{"ok", false}, {"erreur", "Argument manquant : texte"}}));
  // A foreign Host is refused even with the cookie (another name pointed at this port).
  for (const std::string& hote : std::vector<std::string>{"evil.example", "127.0.0.1:" + std::to_string(port_), "localhost:" + std::to_string(port_),
                                 std::string("talmek.localhost:81")})
    EXPECT_EQ(envoyer(port_, requete("POST", "/__hote/invoquer/echo", hote, cookie, R"({"texte":"x"})")).code, 403) << hote;
}

// Activation needs no cookie, only the activation secret as a bearer token on a POST.
TEST_F(SessionNavigateurTest, PremierPlanAvecLeSecretDActivation) {
  // A well-formed but wrong 64-character token is refused.
  EXPECT_EQ(envoyer(port_, requete("POST", "/__talmek/premier-plan", "talmek.localhost", "", "", std::string(64, '1'))).code, 403);
  // The right secret with GET is refused; only POST is accepted.
  EXPECT_EQ(envoyer(port_, requete("GET", "/__talmek/premier-plan", "talmek.localhost", "", "", session_->secretActivation())).code,
            403);
  EXPECT_EQ(activations_.load(), 0);
  // The accepted request gets 204 with no body and calls the activation callback exactly once.
  EXPECT_EQ(envoyer(port_, requete("POST", "/__talmek/premier-plan", "talmek.localhost", "", "", session_->secretActivation())).code,
            204);
  EXPECT_EQ(activations_.load(), 1);
}

}  // namespace
}  // namespace talmek
