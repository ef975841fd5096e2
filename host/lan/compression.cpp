#include "compression.h"

#include <zlib.h>

#include <stdexcept>

namespace talmek::lan {

struct CompresseurDeflate::Flux {
  z_stream z{};
};

CompresseurDeflate::CompresseurDeflate() : flux_(std::make_unique<Flux>()), segment_(std::make_shared<SegmentDeflate>()) {
  // Raw deflate (negative window bits): the gzip wrapper is written once around all segments.
  if (deflateInit2(&flux_->z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  segment_->crc = static_cast<std::uint32_t>(crc32(0L, Z_NULL, 0));
}

CompresseurDeflate::~CompresseurDeflate() { deflateEnd(&flux_->z); }

void CompresseurDeflate::pousser(std::string_view texte, int mode) {
  z_stream& z = flux_->z;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(texte.data()));
  z.avail_in = static_cast<uInt>(texte.size());
  unsigned char tampon[16384];
  do {
    z.next_out = tampon;
    z.avail_out = sizeof tampon;
    deflate(&z, mode);
    segment_->octets.append(reinterpret_cast<const char*>(tampon), sizeof tampon - z.avail_out);
  } while (z.avail_out == 0 || z.avail_in > 0);
}

void CompresseurDeflate::ajouter(std::string_view texte) {
  // zlib takes at most 4 GiB at a time; texts here are far smaller, but the loop keeps it true.
  while (!texte.empty()) {
    std::string_view part = texte.substr(0, 1u << 30);
    segment_->crc = static_cast<std::uint32_t>(
        crc32(segment_->crc, reinterpret_cast<const Bytef*>(part.data()), static_cast<uInt>(part.size())));
    segment_->taille += part.size();
    pousser(part, Z_NO_FLUSH);
    texte.remove_prefix(part.size());
  }
}

std::shared_ptr<const SegmentDeflate> CompresseurDeflate::terminer() {
  pousser({}, Z_SYNC_FLUSH);  // ends on a byte boundary, the stream left open
  return std::move(segment_);
}

std::shared_ptr<const SegmentDeflate> compresserSegment(std::string_view texte) {
  CompresseurDeflate c;
  c.ajouter(texte);
  return c.terminer();
}

namespace {

// The last block of every stream: empty, final (fixed Huffman codes, end of block).
const std::string kBlocFinal("\x03\x00", 2);
const std::string kEnteteGzip("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);

void ajouterLe32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

std::vector<std::shared_ptr<const std::string>> gzipDepuisSegments(
    const std::vector<std::shared_ptr<const SegmentDeflate>>& segments) {
  static const auto entete = std::make_shared<const std::string>(kEnteteGzip);
  std::vector<std::shared_ptr<const std::string>> morceaux;
  morceaux.reserve(segments.size() + 2);
  morceaux.push_back(entete);
  uLong crc = crc32(0L, Z_NULL, 0);
  std::uint64_t taille = 0;
  for (const auto& s : segments) {
    // Aliasing pointer: the piece shares the segment's ownership.
    morceaux.push_back(std::shared_ptr<const std::string>(s, &s->octets));
    crc = crc32_combine(crc, s->crc, static_cast<z_off_t>(s->taille));
    taille += s->taille;
  }
  std::string fin = kBlocFinal;
  ajouterLe32(fin, static_cast<std::uint32_t>(crc));
  ajouterLe32(fin, static_cast<std::uint32_t>(taille & 0xFFFFFFFFu));
  morceaux.push_back(std::make_shared<const std::string>(std::move(fin)));
  return morceaux;
}

std::string gzipTexte(std::string_view texte) {
  std::string s;
  for (const auto& m : gzipDepuisSegments({compresserSegment(texte)})) s += *m;
  return s;
}

}  // namespace talmek::lan
