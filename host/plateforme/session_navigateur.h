#pragma once
// What the browser shell's loopback server lets through. The page is served under the name
// http://talmek.localhost/ (mapped by the browser to the loopback port); nothing answers
// without the session:
// - the one-time address "/__talmek/entree/<token>" is exchanged, once, for an HttpOnly,
//   SameSite=Strict session cookie and a redirection to "/"; used again, it is refused;
// - every other request (content and host commands alike) needs that cookie;
// - the Host header must name the page's host; any refusal is the same bare 403;
// - the entry document gets the bridge and the start-up scripts before its own scripts, the
//   window's title, and the content-security policy as a header;
// - "/__talmek/premier-plan", with the activation secret, brings the window to the front (a
//   second start of the application asks for it).
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "lan/http.h"

namespace talmek {

inline constexpr std::string_view kCheminEntree = "/__talmek/entree/";
inline constexpr std::string_view kCheminPremierPlan = "/__talmek/premier-plan";
// The injected scripts, served as one file of the page's origin: the policy's "script-src 'self'"
// allows it, where it would block inline scripts.
inline constexpr std::string_view kCheminScripts = "/__talmek/scripts.js";
inline constexpr std::string_view kNomCookie = "talmek_session";

struct ReglesSession {
  std::string politique;             // content-security policy of HTML documents
  std::string titre;                 // the window's title
  std::vector<std::string> scripts;  // bridge first, then the start-up scripts
  std::function<void()> premierPlan;  // brings the window to the front
};

class SessionNavigateur {
 public:
  /** Draws the one-time token, the session value and the activation secret (256 bits each). */
  explicit SessionNavigateur(ReglesSession regles);

  /** The one-time address's path. */
  std::string cheminEntree() const { return std::string(kCheminEntree) + jetonEntree_; }
  const std::string& secretActivation() const { return secretActivation_; }

  using Suite = std::function<lan::ReponseHttp(lan::RequeteHttp&)>;
  /** One request: answered here (refusals, the exchange, activation) or handed to `suite` (the
   *  command bridge, authenticated with `secretPont`, or the content) and completed. */
  lan::ReponseHttp filtrer(lan::RequeteHttp& requete, const Suite& suite, const std::string& secretPont);

  /** The entry document with the scripts inserted right after "<head>" and the title replaced. */
  std::string preparerDocument(std::string document) const;

 private:
  bool cookieValide(std::string_view entete) const;

  ReglesSession regles_;
  std::string jetonEntree_;
  std::string valeurSession_;
  std::string secretActivation_;
  std::atomic<bool> entreeUtilisee_{false};
};

/** The page side of the bridge in the browser shell: window.__TALMEK_HOTE__.invoke posts the
 *  command to the loopback server (same results and errors as in the WebKitGTK window). */
extern const char* const SCRIPT_PONT_NAVIGATEUR;

}  // namespace talmek
