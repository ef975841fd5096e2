/*
 * Guards the browser shell's loopback server and adds the page-side command bridge. filtrer first
 * checks the Host header for every request. It then handles two paths itself: activation, and the
 * one-time entry exchange that sets the session cookie. Every other request must carry that
 * cookie. Such a request is rewritten to carry the bridge secret and the loopback Host before it
 * goes to the next handler, and HTML 200 answers are completed on the way back. The three secrets
 * are drawn once in the constructor, and an atomic flag makes the entry exchange single-use even
 * across threads.
 */
#include "session_navigateur.h"

#include "lan/jeton.h"
#include "plateforme/navigateur.h"

namespace talmek {

// Sends undefined or null arguments as "{}", and also sends "{}" when JSON.stringify yields no
// string. Sends cookies only to the same origin, which carries the session cookie. Reads the
// answer as {ok, valeur, erreur}: a body that is not JSON becomes an error naming the HTTP status,
// ok false throws erreur, and a missing valeur becomes null. The property is frozen, non-writable
// and non-configurable, so page scripts cannot replace invoke.
const char* const SCRIPT_PONT_NAVIGATEUR = R"JS((() => {
  const enErreur = (e) => new Error(e instanceof Error ? e.message : typeof e === 'string' ? e : String(e));
  const invoke = async (commande, args) => {
    let texte;
    try {
      texte = args === undefined || args === null ? '{}' : JSON.stringify(args);
    } catch (e) {
      throw enErreur(e);
    }
    if (typeof texte !== 'string') texte = '{}';
    let reponse;
    try {
      reponse = await fetch('/__hote/invoquer/' + encodeURIComponent(String(commande)), {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: texte,
        credentials: 'same-origin',
        cache: 'no-store',
      });
    } catch (e) {
      throw enErreur(e);
    }
    let resultat;
    try {
      resultat = await reponse.json();
    } catch (_) {
      throw new Error("Réponse invalide de l'hôte (" + reponse.status + ')');
    }
    if (!resultat.ok) throw new Error(String(resultat.erreur));
    return resultat.valeur === undefined ? null : resultat.valeur;
  };
  Object.defineProperty(window, '__TALMEK_HOTE__', {
    value: Object.freeze({ invoke }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
)JS";

namespace {

// Refusals carry none of the common headers and say nothing of which check failed.
lan::ReponseHttp refus() { return {403, std::string(lan::kTypeTexte), "Forbidden"}; }

// The name is compared case-insensitively and may carry ":80". A missing Host header, or any other
// name or port, is refused.
bool hoteDeLaPage(const lan::RequeteHttp& r) {
  if (!r.hotePresent) return false;
  const std::string hote = lan::enMinusculesAscii(r.hote);
  return hote == HOTE_NAVIGATEUR || hote == std::string(HOTE_NAVIGATEUR) + ":80";
}

// Used for the title, which goes into element text.
std::string echapperHtml(std::string_view texte) {
  std::string r;
  for (char c : texte) {
    switch (c) {
      case '&': r += "&amp;"; break;
      case '<': r += "&lt;"; break;
      case '>': r += "&gt;"; break;
      case '"': r += "&quot;"; break;
      default: r.push_back(c);
    }
  }
  return r;
}

/** Inside a script element nothing may close it early. */
void entetesCommuns(lan::ReponseHttp& r) {
  // Added to the redirection, the scripts file and every answer from the next handler, but not to
  // refusals or the 204 answer.
  r.entetes.emplace_back("X-Content-Type-Options", "nosniff");
  r.entetes.emplace_back("Referrer-Policy", "no-referrer");
}

}  // namespace

SessionNavigateur::SessionNavigateur(ReglesSession regles)
    : regles_(std::move(regles)),
      jetonEntree_(lan::nouveauJeton()),
      valeurSession_(lan::nouveauJeton()),
      secretActivation_(lan::nouveauJeton()) {}

// Splits the header on ';', trims each pair, and compares every pair named kNomCookie in constant
// time. One matching pair makes the header valid. An empty header is invalid.
bool SessionNavigateur::cookieValide(std::string_view entete) const {
  bool valide = false;
  while (!entete.empty()) {
    const std::size_t fin = entete.find(';');
    std::string_view paire = lan::rognerAscii(entete.substr(0, fin));
    entete = fin == std::string_view::npos ? std::string_view() : entete.substr(fin + 1);
    const std::size_t egal = paire.find('=');
    if (egal == std::string_view::npos || lan::rognerAscii(paire.substr(0, egal)) != kNomCookie) continue;
    if (lan::egalTempsConstant(lan::rognerAscii(paire.substr(egal + 1)), valeurSession_)) valide = true;
  }
  return valide;
}

std::string SessionNavigateur::preparerDocument(std::string document) const {
  const std::string scripts =
      regles_.scripts.empty() ? std::string() : "<script src=\"" + std::string(kCheminScripts) + "\"></script>";
  // Searches a lowered copy so that "<HEAD>" is also found, and applies the position to the
  // original. A tag with attributes is not matched, and the scripts then go at the very start of
  // the document.
  const std::size_t tete = lan::enMinusculesAscii(document).find("<head>");
  if (tete == std::string::npos) {
    document.insert(0, scripts);
  } else {
    document.insert(tete + 6, scripts);
  }
  // Lowered again because the insertion moved every later position.
  const std::string minuscules = lan::enMinusculesAscii(document);
  const std::size_t debut = minuscules.find("<title>");
  const std::size_t fin = debut == std::string::npos ? std::string::npos : minuscules.find("</title>", debut);
  // 7 is the length of "<title>". Only the text between the two tags is replaced, and only when
  // both tags are found.
  if (fin != std::string::npos) document.replace(debut + 7, fin - debut - 7, echapperHtml(regles_.titre));
  return document;
}

lan::ReponseHttp SessionNavigateur::filtrer(lan::RequeteHttp& r, const Suite& suite, const std::string& secretPont) {
  if (!hoteDeLaPage(r)) return refus();

  if (r.chemin == kCheminPremierPlan) {
    // Activation must be a POST whose token matches the activation secret; it needs no cookie.
    if (r.methode != "POST" || !lan::egalTempsConstant(r.jeton, secretActivation_)) return refus();
    if (regles_.premierPlan) regles_.premierPlan();
    return {204, std::string(lan::kTypeTexte), ""};
  }

  if (r.chemin.starts_with(kCheminEntree)) {
    // The token is the whole rest of the path after the entry prefix.
    const std::string_view jeton = std::string_view(r.chemin).substr(kCheminEntree.size());
    if ((r.methode != "GET" && r.methode != "HEAD") || !lan::egalTempsConstant(jeton, jetonEntree_)) return refus();
    // exchange returns the previous value, so only the first matching request, even among
    // concurrent ones, sees false and gets the cookie.
    if (entreeUtilisee_.exchange(true)) return refus();  // once only
    lan::ReponseHttp redirection{303, std::string(lan::kTypeTexte), ""};
    redirection.entetes.emplace_back("Location", "/");
    redirection.entetes.emplace_back("Set-Cookie",
                                     std::string(kNomCookie) + "=" + valeurSession_ + "; Path=/; HttpOnly; SameSite=Strict");
    entetesCommuns(redirection);
    return redirection;
  }

  if (!cookieValide(r.cookie)) return refus();
  // The bridge's own secret stands for the session the cookie proved, and its own Host check
  // (loopback address and port) for the name checked above.
  r.jeton = secretPont;
  // The next handler is served as if the request came straight to the loopback port, which its own
  // Host check accepts.
  r.hote = "127.0.0.1:" + std::to_string(r.portLocal);
  // Plain answers on the loopback: compressing gains nothing here, and the entry document is
  // rewritten below.
  r.accepteGzip = false;
  if (r.chemin == kCheminScripts) {
    if (r.methode != "GET" && r.methode != "HEAD") return refus();
    std::string corps;
    // The separator keeps a script that lacks a final semicolon, or ends in a line comment, from
    // running into the next one.
    for (const std::string& s : regles_.scripts) corps += s + "\n;\n";
    lan::ReponseHttp scripts{200, "text/javascript; charset=utf-8", std::move(corps)};
    scripts.entetes.emplace_back("Cache-Control", "no-store");
    entetesCommuns(scripts);
    return scripts;
  }
  lan::ReponseHttp reponse = suite(r);
  if (reponse.code == 200 && reponse.typeContenu.starts_with("text/html")) {
    // Only a body held whole in corps is rewritten; a document sent as pieces goes out unchanged,
    // though it still gets the policy header.
    if (reponse.morceaux.empty()) reponse.corps = preparerDocument(std::move(reponse.corps));
    reponse.entetes.emplace_back("Content-Security-Policy", regles_.politique);
  }
  entetesCommuns(reponse);
  return reponse;
}

}  // namespace talmek
