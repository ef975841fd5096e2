/*
 * Finds embedded files by path, decompresses them, and gives a content type by file ending.
 * lireActif and lireIcone share one binary search, which needs a table sorted by path;
 * construireDescription checks that order at start-up. A found entry is Brotli-decoded into a
 * buffer of its recorded size. A decoding error or a size mismatch throws.
 */
#include "actifs.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

#include <brotli/decode.h>

namespace talmek {
namespace {

// lower_bound returns the first entry not below the path, so only an exact match counts. For
// example, "/a.js" against a table holding "/a.json" lands on that entry, fails the comparison and
// gives nullopt.
std::optional<std::string> lireDans(std::span<const Actif> table, std::string_view chemin) {
  const auto it = std::lower_bound(table.begin(), table.end(), chemin,
                                   [](const Actif& a, std::string_view c) { return a.chemin < c; });
  if (it == table.end() || it->chemin != chemin) return std::nullopt;
  return decompresserActif(*it);
}

// ASCII only: other bytes, including UTF-8 sequences, pass through unchanged and no locale is
// consulted.
char minuscule(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only the text side is lowered, and the endings in the table are all lowercase, so "LOGO.PNG"
// matches ".png".
bool finitPar(std::string_view texte, std::string_view fin) {
  if (texte.size() < fin.size()) return false;
  return std::equal(fin.begin(), fin.end(), texte.end() - static_cast<std::ptrdiff_t>(fin.size()),
                    [](char a, char b) { return a == minuscule(b); });
}

}  // namespace

std::string decompresserActif(const Actif& actif) {
  // The buffer has exactly the recorded size. A stream that decodes to more bytes fails with an
  // error result, and one that decodes to fewer is caught by the size check.
  std::string sortie(actif.tailleOriginale, '\0');
  std::size_t taille = sortie.size();
  const auto resultat = BrotliDecoderDecompress(actif.tailleCompressee, actif.compresse, &taille,
                                                reinterpret_cast<std::uint8_t*>(sortie.data()));
  if (resultat != BROTLI_DECODER_RESULT_SUCCESS || taille != actif.tailleOriginale)
    throw std::runtime_error("actif embarqué corrompu : " + std::string(actif.chemin));
  return sortie;
}

std::optional<std::string> lireActif(std::string_view chemin) { return lireDans(tableActifs(), chemin); }

std::optional<std::string> lireIcone(std::string_view chemin) { return lireDans(tableIcones(), chemin); }

std::string_view typeContenu(std::string_view chemin) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> types{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".txt", "text/plain; charset=utf-8"},
      {".webmanifest", "application/manifest+json"},
  }};
  // Only the last path segment carries the ending.
  const auto segment = chemin.substr(chemin.find_last_of('/') == std::string_view::npos ? 0 : chemin.find_last_of('/') + 1);
  for (const auto& [fin, type] : types)
    if (finitPar(segment, fin)) return type;
  // Used for unknown endings, for names without an ending, and for a path ending in '/', whose
  // last segment is empty.
  return "application/octet-stream";
}

}  // namespace talmek
