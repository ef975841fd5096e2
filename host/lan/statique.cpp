/*
 * Answers browser requests for web content: paths that look like client-side routes get the entry
 * document, others a file by relative path. Files come from the embedded assets first, then from
 * an optional folder. Compressible text from the embedded assets is gzipped once per cache key and
 * kept in `CacheGzip`, so later requests reuse the shared bytes without reading or compressing
 * again.
 */
#include "statique.h"

#include <fstream>
#include <sstream>

#include "../plateforme/chemins.h"
#include "compression.h"

namespace talmek::lan {

namespace {

bool estDocumentEntree(std::string_view chemin) {
  // A last segment without a dot is treated as an in-app route, e.g. "/equipe/membres" gets the
  // entry document while "/app.js" does not.
  if (chemin == "/" || chemin == "/rejoindre-equipe" || chemin == "/rejoindre-equipe/") return true;
  std::size_t barre = chemin.rfind('/');
  std::string_view dernier = barre == std::string_view::npos ? chemin : chemin.substr(barre + 1);
  return dernier.find('.') == std::string_view::npos;
}

std::optional<std::string> lireSecours(const std::optional<std::filesystem::path>& dossier, std::string_view relatif) {
  if (!dossier) return std::nullopt;
  // Only plain relative names below the folder: no drive, no backslash, no NUL.
  if (relatif.empty() || relatif.find_first_of(std::string_view(":\\\0", 3)) != std::string_view::npos)
    return std::nullopt;
  std::filesystem::path chemin = *dossier / cheminUtf8(relatif);
  std::error_code erreur;
  if (!std::filesystem::is_regular_file(chemin, erreur)) return std::nullopt;
  std::ifstream fichier(chemin, std::ios::binary);
  if (!fichier) return std::nullopt;
  std::ostringstream contenu;
  contenu << fichier.rdbuf();
  return contenu.str();
}

// The file's bytes, and whether they are the embedded ones (which never change while running).
std::optional<std::string> lireFichier(const SourceContenu& source, std::string_view relatif, bool* embarque = nullptr) {
  if (source.actifs)
    if (auto octets = source.actifs("/" + std::string(relatif))) {
      if (embarque) *embarque = true;
      return octets;
    }
  // Falling back to the folder marks the bytes as not embedded, which keeps them out of the gzip
  // cache.
  if (embarque) *embarque = false;
  return lireSecours(source.dossierSecours, relatif);
}

bool compressible(std::string_view type) {
  return type.starts_with("text/") || type.starts_with("application/javascript") ||
         type.starts_with("application/json") || type == "image/svg+xml";
}

// Below this size compression gains nothing worth its header.
constexpr std::size_t kTailleMinGzip = 256;

// A text answer, compressed for a client that accepts it when the bytes are the embedded ones.
ReponseHttp repondre(const RequeteHttp& requete, const SourceContenu& source, const std::string& cle,
                     std::string type, std::string corps, bool embarque) {
  ReponseHttp r(200, type, std::move(corps));
  if (!compressible(type)) return r;
  // Set for every compressible type, compressed or not, so both forms of the answer vary by
  // encoding.
  r.selonEncodage = true;
  // Only embedded bytes are cached, since they never change while running; folder files could
  // change under the same key.
  if (!requete.accepteGzip || !embarque || !source.gzip || r.corps.size() < kTailleMinGzip) return r;
  // The body moves into a shared chunk held by the cache; `corps` is cleared so it is not sent
  // twice.
  r.morceaux = {source.gzip->garder(cle, r.corps)};
  r.corps.clear();
  r.encodage = "gzip";
  return r;
}

ReponseHttp texte(int code, std::string corps) { return {code, std::string(kTypeTexte), std::move(corps)}; }

}  // namespace

std::string marquerDocument(std::string document) {
  std::size_t p = document.find("</head>");
  if (p == std::string::npos) return std::string(kMarqueurHote) + document;
  document.insert(p, kMarqueurHote);
  return document;
}

std::shared_ptr<const std::string> CacheGzip::trouver(const std::string& cle) {
  std::lock_guard verrou(verrou_);
  auto it = formes_.find(cle);
  return it == formes_.end() ? nullptr : it->second;
}

// Compression runs outside the lock, so two threads may both compress; `emplace` keeps the first
// form stored and returns it, so every caller shares one copy.
std::shared_ptr<const std::string> CacheGzip::garder(const std::string& cle, std::string_view texte) {
  if (auto forme = trouver(cle)) return forme;
  auto forme = std::make_shared<const std::string>(gzipTexte(texte));  // outside the lock
  std::lock_guard verrou(verrou_);
  return formes_.emplace(cle, forme).first->second;
}

ReponseHttp servirStatique(const RequeteHttp& requete, const SourceContenu& source) {
  if (estDocumentEntree(requete.chemin)) {
    bool embarque = false;
    auto document = lireFichier(source, "index.html", &embarque);
    if (!document) return texte(404, "index.html introuvable");
    std::string html = utf8Valide(*document);
    if (source.marquerEntree) html = marquerDocument(std::move(html));
    // The marked and unmarked entry documents use different keys so their gzip forms never mix.
    return repondre(requete, source, source.marquerEntree ? "/index.html#marque" : "/index.html",
                    "text/html; charset=utf-8", std::move(html), embarque);
  }
  std::string_view relatif = requete.chemin;
  while (!relatif.empty() && relatif.front() == '/') relatif.remove_prefix(1);
  // Any "..", even inside a name such as "a..b", is refused to keep paths below the folder.
  if (relatif.find("..") != std::string_view::npos) return texte(404, "Not Found");
  const std::string type(typeContenuChemin(requete.chemin));
  const std::string cle = "/" + std::string(relatif);
  // An embedded file already compressed is not read again.
  if (requete.accepteGzip && compressible(type) && source.gzip)
    if (auto forme = source.gzip->trouver(cle)) {
      ReponseHttp r(200, type);
      r.morceaux = {forme};
      r.encodage = "gzip";
      r.selonEncodage = true;
      return r;
    }
  bool embarque = false;
  auto octets = lireFichier(source, relatif, &embarque);
  if (!octets) return texte(404, "Not Found");
  return repondre(requete, source, cle, type, std::move(*octets), embarque);
}

}  // namespace talmek::lan
