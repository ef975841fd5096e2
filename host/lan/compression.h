#pragma once
// gzip answers built from pieces compressed once: each piece is a raw deflate segment that ends
// on a byte boundary without closing the stream, so that segments made at different times
// (a table's blocks of rows, the per-account head) follow one another in a single valid stream.
// The gzip check value of the whole is combined from the segments' own.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace talmek::lan {

struct SegmentDeflate {
  std::string octets;       // raw deflate, sync-flushed, not final
  std::uint32_t crc = 0;    // CRC-32 of the uncompressed bytes
  std::uint64_t taille = 0; // uncompressed length
};

/** Compresses texts given one after the other as one segment. */
class CompresseurDeflate {
 public:
  CompresseurDeflate();
  ~CompresseurDeflate();
  CompresseurDeflate(const CompresseurDeflate&) = delete;
  CompresseurDeflate& operator=(const CompresseurDeflate&) = delete;
  void ajouter(std::string_view texte);
  std::shared_ptr<const SegmentDeflate> terminer();

 private:
  void pousser(std::string_view texte, int mode);
  struct Flux;
  std::unique_ptr<Flux> flux_;
  std::shared_ptr<SegmentDeflate> segment_;
};

std::shared_ptr<const SegmentDeflate> compresserSegment(std::string_view texte);

/** A gzip member made of the segments in order: header, segments, final block, trailer. */
std::vector<std::shared_ptr<const std::string>> gzipDepuisSegments(
    const std::vector<std::shared_ptr<const SegmentDeflate>>& segments);

/** A whole text as one gzip member. */
std::string gzipTexte(std::string_view texte);

}  // namespace talmek::lan
