/*
 * Reads and writes HTTP/1.1 messages for a server that answers one request per connection.
 * lireRequete pulls blocks from a SourceOctets until the blank line, hands the head to
 * analyserTete, then reads the body up to the capped Content-Length. analyserTete splits the head
 * into lines, takes method and target from the first one, decodes the path through decoderPourcent
 * and utf8Valide, and keeps the first occurrence of most headers while joining all Accept-Encoding
 * fields for accepteGzip. On the way out, enteteReponse writes the status line and headers from a
 * ReponseHttp, and serialiserReponse appends its body text and shared pieces.
 */
#include "http.h"

#include <algorithm>
#include <array>
#include <vector>

namespace talmek::lan {

namespace {

bool estEspaceAscii(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

int valeurHex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Unsigned decimal without sign or spaces, fitting in 64 bits.
std::optional<std::uint64_t> entierNonSigne(std::string_view texte) {
  if (texte.empty()) return std::nullopt;
  std::uint64_t valeur = 0;
  for (char c : texte) {
    if (c < '0' || c > '9') return std::nullopt;
    auto chiffre = static_cast<std::uint64_t>(c - '0');
    // valeur * 10 + chiffre fits in 64 bits exactly when valeur is at most (UINT64_MAX - chiffre)
    // / 10, so this test rejects overflow before it happens; "18446744073709551616" is refused.
    if (valeur > (UINT64_MAX - chiffre) / 10) return std::nullopt;
    valeur = valeur * 10 + chiffre;
  }
  return valeur;
}

bool finitPar(std::string_view s, std::string_view fin) {
  // The size test comes first so the offset given to substr cannot wrap around.
  return s.size() >= fin.size() && s.substr(s.size() - fin.size()) == fin;
}

}  // namespace

std::string enMinusculesAscii(std::string_view texte) {
  std::string r(texte);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

std::string_view rognerAscii(std::string_view texte) {
  while (!texte.empty() && estEspaceAscii(texte.front())) texte.remove_prefix(1);
  while (!texte.empty() && estEspaceAscii(texte.back())) texte.remove_suffix(1);
  return texte;
}

std::string utf8Valide(std::string_view s) {
  static constexpr std::string_view kRemplacement = "\xEF\xBF\xBD";
  std::string r;
  r.reserve(s.size());
  std::size_t i = 0;
  const std::size_t n = s.size();
  // Reading each byte as unsigned makes the comparisons with 0x80 and above work whether char is
  // signed or not.
  auto o = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  while (i < n) {
    unsigned char b = o(i);
    if (b < 0x80) {
      r.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    // Expected length and the allowed range of the second byte (Unicode table 3-7).
    std::size_t longueur = 0;
    unsigned char bas = 0x80, haut = 0xBF;
    // C0, C1 and F5 to FF match no branch and keep a length of 0, so they are replaced on their
    // own.
    if (b >= 0xC2 && b <= 0xDF) longueur = 2;
    else if (b == 0xE0) { longueur = 3; bas = 0xA0; }
    else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) longueur = 3;
    else if (b == 0xED) { longueur = 3; haut = 0x9F; }
    else if (b == 0xF0) { longueur = 4; bas = 0x90; }
    else if (b >= 0xF1 && b <= 0xF3) longueur = 4;
    else if (b == 0xF4) { longueur = 4; haut = 0x8F; }
    // A stray continuation byte or a refused lead byte becomes one U+FFFD and advances by a single
    // byte.
    if (longueur == 0) {
      r += kRemplacement;
      ++i;
      continue;
    }
    std::size_t k = 1;
    for (; k < longueur; ++k) {
      // A sequence cut off by the end of the text stops here with k below longueur and is
      // replaced.
      if (i + k >= n) break;
      unsigned char c = o(i + k);
      // Only the second byte has a narrowed range: after E0 it must be A0 to BF, which refuses
      // overlong forms, and after ED at most 9F, which refuses surrogates.
      unsigned char min = k == 1 ? bas : 0x80, max = k == 1 ? haut : 0xBF;
      if (c < min || c > max) break;
    }
    if (k == longueur) {
      r.append(s.substr(i, longueur));
    } else {
      r += kRemplacement;
    }
    // Example: E2 82 41 stops at k = 2 on 0x41, emits one U+FFFD, moves i by 2, and 'A' is then
    // copied normally.
    i += k;  // the maximal well-formed prefix counts as one replaced character
  }
  return r;
}

std::string decoderPourcent(std::string_view texte) {
  std::string octets;
  octets.reserve(texte.size());
  for (std::size_t i = 0; i < texte.size(); ++i) {
    char c = texte[i];
    // A '%' needs two characters after it; with fewer, or with non-hex digits, it is kept as a
    // literal '%'.
    if (c == '%' && i + 2 < texte.size()) {
      int h = valeurHex(texte[i + 1]), l = valeurHex(texte[i + 2]);
      if (h >= 0 && l >= 0) {
        octets.push_back(static_cast<char>(h * 16 + l));
        i += 2;
        continue;
      }
    }
    // Only a literal '+' becomes a space; "%2B" was handled above and yields '+'.
    octets.push_back(c == '+' ? ' ' : c);
  }
  // Decoded bytes may form any sequence, so the result goes through utf8Valide before use.
  return utf8Valide(octets);
}

// Keys are compared undecoded and the first matching pair wins; a pair without '=' gives an empty
// string, and an empty name matches an empty key.
std::optional<std::string> parametreRequete(std::string_view requete, std::string_view nom) {
  while (true) {
    std::size_t fin = requete.find('&');
    std::string_view paire = requete.substr(0, fin);
    std::size_t egal = paire.find('=');
    std::string_view cle = paire.substr(0, egal);
    if (cle == nom)
      return decoderPourcent(egal == std::string_view::npos ? std::string_view{} : paire.substr(egal + 1));
    if (fin == std::string_view::npos) return std::nullopt;
    requete.remove_prefix(fin + 1);
  }
}

std::optional<RequeteHttp> analyserTete(std::string_view teteBrute, std::uint64_t limiteCorps) {
  // Validating the whole head first means the path and every header value kept below are valid
  // UTF-8.
  std::string tete = utf8Valide(teteBrute);
  std::vector<std::string_view> lignes;
  std::string_view reste = tete;
  while (!reste.empty()) {
    std::size_t lf = reste.find('\n');
    std::string_view ligne = reste.substr(0, lf);
    // Both CR LF and a bare LF end a line.
    if (!ligne.empty() && ligne.back() == '\r') ligne.remove_suffix(1);
    lignes.push_back(ligne);
    // A last fragment without LF is still kept as a line; blank lines have no colon and are
    // skipped later.
    if (lf == std::string_view::npos) break;
    reste.remove_prefix(lf + 1);
  }
  if (lignes.empty()) return std::nullopt;

  // Request line: tokens separated by white space.
  std::array<std::string_view, 2> jetons;
  std::size_t nbJetons = 0;
  std::string_view ligne = lignes[0];
  // Only method and target are taken; the protocol version and anything after it are ignored.
  while (nbJetons < 2) {
    while (!ligne.empty() && estEspaceAscii(ligne.front())) ligne.remove_prefix(1);
    if (ligne.empty()) break;
    std::size_t fin = 0;
    while (fin < ligne.size() && !estEspaceAscii(ligne[fin])) ++fin;
    jetons[nbJetons++] = ligne.substr(0, fin);
    ligne.remove_prefix(fin);
  }
  if (nbJetons < 2) return std::nullopt;

  RequeteHttp r;
  r.methode = std::string(jetons[0]);
  for (char& c : r.methode)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  std::string_view cible = jetons[1];
  std::size_t q = cible.find('?');
  // The path is decoded here, while the query stays raw so parametreRequete can split it on '&'
  // before decoding.
  r.chemin = decoderPourcent(cible.substr(0, q));
  if (q != std::string_view::npos) r.requete = std::string(cible.substr(q + 1));

  bool longueurVue = false, autorisationVue = false, etiquetteVue = false;
  std::string encodages;
  for (std::size_t i = 1; i < lignes.size(); ++i) {
    std::size_t deuxPoints = lignes[i].find(':');
    if (deuxPoints == std::string_view::npos) continue;
    std::string nom = enMinusculesAscii(rognerAscii(lignes[i].substr(0, deuxPoints)));
    std::string_view valeur = rognerAscii(lignes[i].substr(deuxPoints + 1));
    if (nom == "content-length" && !longueurVue) {
      longueurVue = true;
      // An empty, non-numeric or overflowing length counts as 0. Example with the 4,194,304 limit:
      // 5,000,000 gives longueurContenu 4,194,304 and corpsTronque true.
      const std::uint64_t annoncee = entierNonSigne(valeur).value_or(0);
      r.longueurContenu = std::min(annoncee, limiteCorps);
      r.corpsTronque = annoncee > limiteCorps;
    } else if (nom == "authorization" && !autorisationVue) {
      autorisationVue = true;
      // Only these two spellings of the scheme are recognised; 7 is the length of "Bearer ".
      if (valeur.starts_with("Bearer ") || valeur.starts_with("bearer "))
        r.jeton = std::string(rognerAscii(valeur.substr(7)));
    } else if (nom == "host" && !r.hotePresent) {
      r.hotePresent = true;
      r.hote = std::string(valeur);
    } else if (nom == "if-none-match" && !etiquetteVue) {
      etiquetteVue = true;
      r.siAucunCorrespond = std::string(valeur);
    } else if (nom == "accept-encoding") {
      // Repeated fields are one list.
      if (!encodages.empty()) encodages += ',';
      encodages += valeur;
    } else if (nom == "cookie" && r.cookie.empty()) {
      r.cookie = std::string(valeur);
    }
  }
  // Runs once on every Accept-Encoding value joined together, so a later field can override an
  // earlier one.
  r.accepteGzip = accepteGzip(encodages);
  return r;
}

std::optional<RequeteHttp> lireRequete(const SourceOctets& source, std::uint64_t limiteCorps) {
  std::string tampon;
  std::size_t finTete = std::string::npos;
  char bloc[kTailleBloc];
  while (true) {
    // Checked before each read, so the buffer may pass the limit by up to one block before the
    // request is refused.
    if (tampon.size() > kLimiteTete) return std::nullopt;
    long n = source(bloc, sizeof bloc);
    if (n <= 0) return std::nullopt;
    // The search restarts three bytes back so a CR LF CR LF split between two reads is still
    // found.
    std::size_t debutRecherche = tampon.size() >= 3 ? tampon.size() - 3 : 0;
    tampon.append(bloc, static_cast<std::size_t>(n));
    std::size_t p = tampon.find("\r\n\r\n", debutRecherche);
    if (p != std::string::npos) {
      finTete = p + 4;
      break;
    }
  }
  // Bytes already read past the blank line are not part of the head; they start the body below.
  auto requete = analyserTete(std::string_view(tampon).substr(0, finTete), limiteCorps);
  if (!requete) return std::nullopt;
  const std::uint64_t attendu = requete->longueurContenu;
  std::string corps = tampon.substr(finTete);
  // Bytes beyond the announced length are dropped.
  if (corps.size() > attendu) corps.resize(static_cast<std::size_t>(attendu));
  // The announced length (already within the limit) at once: growing by doubling would copy a
  // large body several times and briefly hold twice its size. Pages are only used as bytes arrive.
  corps.reserve(static_cast<std::size_t>(attendu));
  while (corps.size() < attendu) {
    std::size_t manque = static_cast<std::size_t>(attendu - corps.size());
    // Never asks for more than is missing, so nothing past the announced body is taken from the
    // source.
    long n = source(bloc, std::min(manque, sizeof bloc));
    // On end of stream or error the request is still returned, with the body read so far.
    if (n <= 0) break;
    corps.append(bloc, static_cast<std::size_t>(n));
  }
  requete->corps = std::move(corps);
  return requete;
}

bool accepteGzip(std::string_view liste) {
  bool gzip = false, etoile = false, gzipVu = false;
  while (!liste.empty()) {
    std::size_t virgule = liste.find(',');
    std::string_view element = liste.substr(0, virgule);
    // When no comma is left, the whole remainder is consumed as the last element.
    liste.remove_prefix(virgule == std::string_view::npos ? liste.size() : virgule + 1);
    std::size_t pointVirgule = element.find(';');
    const std::string codage = enMinusculesAscii(rognerAscii(element.substr(0, pointVirgule)));
    bool permis = true;
    if (pointVirgule != std::string_view::npos) {
      // A weight of 0 (0, 0.0, 0.000) refuses the coding.
      std::string_view parametre = rognerAscii(element.substr(pointVirgule + 1));
      if (parametre.size() >= 2 && (parametre[0] == 'q' || parametre[0] == 'Q') && parametre[1] == '=') {
        std::string_view poids = rognerAscii(parametre.substr(2));
        // The coding is refused when the weight is empty or made only of '0' and '.'; "q=0.5"
        // allows it because '5' remains.
        permis = !poids.empty() && poids.find_first_not_of("0.") != std::string_view::npos;
      }
    }
    if (codage == "gzip" || codage == "x-gzip") {
      gzipVu = true;
      gzip = permis;
    } else if (codage == "*") {
      etoile = permis;
    }
  }
  // A gzip entry, the last one seen, overrides "*": "*, gzip;q=0" gives false, while "*" alone
  // gives true.
  return gzipVu ? gzip : etoile;
}

bool etiquetteCorrespond(std::string_view liste, std::string_view etiquette) {
  auto faible = [](std::string_view e) {
    e = rognerAscii(e);
    // Stripping W/ from both sides makes the comparison weak: W/"a" matches "a".
    if (e.starts_with("W/")) e.remove_prefix(2);
    return e;
  };
  const std::string_view cible = faible(etiquette);
  // An empty validator never matches, not even "*".
  if (cible.empty()) return false;
  while (!liste.empty()) {
    std::size_t virgule = liste.find(',');
    std::string_view element = faible(liste.substr(0, virgule));
    if (element == "*" || element == cible) return true;
    liste.remove_prefix(virgule == std::string_view::npos ? liste.size() : virgule + 1);
  }
  return false;
}

std::string_view typeContenuChemin(std::string_view chemin) {
  if (chemin.size() < 3) return "application/octet-stream";
  // Lower-casing lets ".PNG" and ".Html" map like their lower-case forms.
  std::string c = enMinusculesAscii(chemin);
  if (finitPar(c, ".html")) return "text/html; charset=utf-8";
  if (finitPar(c, ".js") || finitPar(c, ".mjs")) return "application/javascript; charset=utf-8";
  if (finitPar(c, ".css")) return "text/css; charset=utf-8";
  if (finitPar(c, ".svg")) return "image/svg+xml";
  if (finitPar(c, ".png")) return "image/png";
  if (finitPar(c, ".jpg") || finitPar(c, ".jpeg")) return "image/jpeg";
  if (finitPar(c, ".json")) return "application/json; charset=utf-8";
  if (finitPar(c, ".woff2")) return "font/woff2";
  if (finitPar(c, ".ico")) return "image/x-icon";
  return "application/octet-stream";
}

std::string_view texteRaison(int code) {
  switch (code) {
    case 200: return "OK";
    case 204: return "No Content";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    // Any code not listed, for example 500 or 418, gets this reason text.
    default: return "Internal Server Error";
  }
}

std::size_t ReponseHttp::tailleCorps() const {
  // When pieces are present, corps is not counted.
  if (morceaux.empty()) return corps.size();
  std::size_t n = 0;
  for (const auto& m : morceaux) n += m->size();
  return n;
}

std::string enteteReponse(const ReponseHttp& reponse) {
  std::string s;
  s.reserve(160);
  s += "HTTP/1.1 ";
  s += std::to_string(reponse.code);
  s += ' ';
  s += texteRaison(reponse.code);
  // A 304 carries neither Content-Type nor Content-Length.
  if (reponse.code != 304) {
    s += "\r\nContent-Type: ";
    s += reponse.typeContenu;
    s += "\r\nContent-Length: ";
    s += std::to_string(reponse.tailleCorps());
  }
  if (!reponse.encodage.empty()) {
    s += "\r\nContent-Encoding: ";
    s += reponse.encodage;
  }
  if (!reponse.etiquette.empty()) {
    s += "\r\nETag: ";
    s += reponse.etiquette;
  }
  if (reponse.selonEncodage) s += "\r\nVary: Accept-Encoding";
  // Every response forbids caching and announces that the connection will close; extra headers
  // follow these without checks.
  s += "\r\nCache-Control: no-store\r\nConnection: close\r\n";
  for (const auto& [nom, valeur] : reponse.entetes) {
    s += nom;
    s += ": ";
    s += valeur;
    s += "\r\n";
  }
  s += "\r\n";
  return s;
}

std::string serialiserReponse(const ReponseHttp& reponse) {
  // The body is corps followed by every piece in order.
  std::string s = enteteReponse(reponse) + reponse.corps;
  for (const auto& m : reponse.morceaux) s += *m;
  return s;
}

}  // namespace talmek::lan
