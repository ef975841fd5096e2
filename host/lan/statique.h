#pragma once
// The web content served to collaborators' browsers: the embedded files, and the entry
// document (with the host marker) for every client-side address.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "http.h"

namespace talmek::lan {

/** Decompressed bytes of an embedded file by absolute path ("/index.html"), or nothing. */
using LecteurActifs = std::function<std::optional<std::string>(std::string_view chemin)>;

inline constexpr std::string_view kMarqueurHote = R"(<meta name="talmek-wifi-host" content="1" />)";

/** gzip forms of the embedded files, made on their first compressed request and kept. */
class CacheGzip {
 public:
  std::shared_ptr<const std::string> trouver(const std::string& cle);
  std::shared_ptr<const std::string> garder(const std::string& cle, std::string_view texte);

 private:
  std::mutex verrou_;
  std::map<std::string, std::shared_ptr<const std::string>, std::less<>> formes_;
};

struct SourceContenu {
  LecteurActifs actifs;
  /** Shared by the copies of this source. */
  std::shared_ptr<CacheGzip> gzip = std::make_shared<CacheGzip>();
  /** Folder read when a file is not embedded (development builds); none by default. */
  std::optional<std::filesystem::path> dossierSecours;
  /** The team server marks its entry document; the headless host serves it unmarked. */
  bool marquerEntree = true;
};

/**
 * GET or HEAD on a path that is not an API route. Text content (HTML, scripts, styles, SVG, JSON)
 * of the embedded files goes compressed to a client that accepts gzip (Vary: Accept-Encoding).
 */
ReponseHttp servirStatique(const RequeteHttp& requete, const SourceContenu& source);

/** Inserts the host marker before the first "</head>", or in front of the document. */
std::string marquerDocument(std::string document);

}  // namespace talmek::lan
