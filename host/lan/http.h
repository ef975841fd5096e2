#pragma once
// HTTP/1.1 as the team server speaks it: one request per connection, read with fixed
// limits, one response, then the connection is closed.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace talmek::lan {

inline constexpr std::size_t kTailleBloc = 4096;
/** No further read once the buffer holds more than this without the blank line. */
inline constexpr std::size_t kLimiteTete = 65535;
inline constexpr std::uint64_t kLimiteCorps = 4194304;  // 4 MiB

struct RequeteHttp {
  std::string methode;       // upper case
  std::string chemin;        // percent-decoded, valid UTF-8
  std::string requete;       // after the first "?", not decoded
  std::string jeton;         // bearer token, trimmed; empty when none
  std::string hote;          // Host header, trimmed; empty when none
  bool hotePresent = false;
  std::string siAucunCorrespond;  // If-None-Match, trimmed; empty when none
  bool accepteGzip = false;       // Accept-Encoding names gzip (or "*") with a weight above 0
  std::string cookie;        // first Cookie header, trimmed (read by the browser shell, not by the team server)
  std::uint64_t longueurContenu = 0;
  /** The announced length went beyond the limit: the rest of the body was left unread. */
  bool corpsTronque = false;
  std::string corps;
  // Filled in by the server, not by the parser.
  std::string adresseClient;  // dotted IPv4 of the peer
  std::string adresseLocale;  // dotted IPv4 the peer connected to
  std::uint16_t portLocal = 0;
};

/** Reads at most `taille` bytes: > 0 read, 0 end of stream, < 0 error or time-out. */
using SourceOctets = std::function<long(char* tampon, std::size_t taille)>;

/**
 * Reads one request: the head up to CR LF CR LF (no further read once more than 65,535
 * bytes are buffered), then the body up to the announced length (at most 4 MiB). Nothing
 * when the connection must be closed without an answer (end of stream, error or time-out
 * before the blank line, head too long, request line without method and target).
 */
std::optional<RequeteHttp> lireRequete(const SourceOctets& source, std::uint64_t limiteCorps = kLimiteCorps);

/** Parses a head (everything up to and including the blank line); the length is capped at `limiteCorps`. */
std::optional<RequeteHttp> analyserTete(std::string_view tete, std::uint64_t limiteCorps = kLimiteCorps);

/** "%XX" becomes the byte, "+" a space; the result is made valid UTF-8. */
std::string decoderPourcent(std::string_view texte);

/** Replaces every ill-formed UTF-8 sequence by U+FFFD (one per maximal ill-formed part). */
std::string utf8Valide(std::string_view octets);

/** Value of the query parameter named exactly `nom`, percent-decoded; nothing when absent. */
std::optional<std::string> parametreRequete(std::string_view requete, std::string_view nom);

/** Content type by path ending (compared on the ASCII-lower-cased path). */
std::string_view typeContenuChemin(std::string_view chemin);

std::string_view texteRaison(int code);

inline constexpr std::string_view kTypeJson = "application/json; charset=utf-8";
inline constexpr std::string_view kTypeTexte = "text/plain";

struct ReponseHttp {
  ReponseHttp() = default;
  ReponseHttp(int code, std::string typeContenu, std::string corps = {})
      : code(code), typeContenu(std::move(typeContenu)), corps(std::move(corps)) {}

  int code = 200;
  std::string typeContenu{kTypeTexte};
  std::string corps;
  /** When not empty, the body is these pieces one after the other instead (shared, never copied). */
  std::vector<std::shared_ptr<const std::string>> morceaux;
  /** ETag (quoted), when the answer has a validator. */
  std::string etiquette;
  /** Content-Encoding ("gzip") when the body is compressed. */
  std::string encodage;
  /** The answer depends on Accept-Encoding (Vary). */
  bool selonEncodage = false;
  /** Further headers, after the fixed ones (the browser shell's; the team server sends none). */
  std::vector<std::pair<std::string, std::string>> entetes;

  std::size_t tailleCorps() const;
};

/** True when Accept-Encoding accepts gzip: "gzip", "x-gzip" or "*" with a weight above 0. */
bool accepteGzip(std::string_view acceptEncoding);

/** True when an If-None-Match value names the validator (weak comparison; "*" names any). */
bool etiquetteCorrespond(std::string_view siAucunCorrespond, std::string_view etiquette);

/**
 * Status line and headers (type, length, no-store, close, and ETag, Content-Encoding, Vary when
 * set) and the blank line; a 304 carries no type nor length.
 */
std::string enteteReponse(const ReponseHttp& reponse);
/** The head followed by the body. */
std::string serialiserReponse(const ReponseHttp& reponse);

std::string enMinusculesAscii(std::string_view texte);
std::string_view rognerAscii(std::string_view texte);

}  // namespace talmek::lan
