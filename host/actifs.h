#pragma once
// The web content embedded in the executable: absolute path -> Brotli-compressed bytes.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace talmek {

struct Actif {
  std::string_view chemin;          // "/index.html", "/assets/index-xxxx.js", ...
  const unsigned char* compresse;   // Brotli stream
  std::size_t tailleCompressee;
  std::size_t tailleOriginale;
};

/** Every embedded file, sorted by path. */
std::span<const Actif> tableActifs();

/** The decompressed bytes of one embedded file, or nothing when the path is absent. */
std::optional<std::string> lireActif(std::string_view chemin);

/** Content type by file ending ("text/html; charset=utf-8", "image/png", ...). */
std::string_view typeContenu(std::string_view chemin);

/** The decompressed bytes of one entry (throws std::runtime_error when the stream is corrupt). */
std::string decompresserActif(const Actif& actif);

/** The window icons ("/icons/128x128.png", "/icons/128x128@2x.png"), kept apart from the web
 *  content; an icon missing at build time is absent from this table. */
std::span<const Actif> tableIcones();
std::optional<std::string> lireIcone(std::string_view chemin);

}  // namespace talmek
