#include "statique.h"

#include <fstream>
#include <sstream>

#include "../plateforme/chemins.h"

namespace talmek::lan {

namespace {

bool estDocumentEntree(std::string_view chemin) {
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

std::optional<std::string> lireFichier(const SourceContenu& source, std::string_view relatif) {
  if (source.actifs)
    if (auto octets = source.actifs("/" + std::string(relatif))) return octets;
  return lireSecours(source.dossierSecours, relatif);
}

ReponseHttp texte(int code, std::string corps) { return {code, std::string(kTypeTexte), std::move(corps)}; }

}  // namespace

std::string marquerDocument(std::string document) {
  std::size_t p = document.find("</head>");
  if (p == std::string::npos) return std::string(kMarqueurHote) + document;
  document.insert(p, kMarqueurHote);
  return document;
}

ReponseHttp servirStatique(const RequeteHttp& requete, const SourceContenu& source) {
  if (estDocumentEntree(requete.chemin)) {
    auto document = lireFichier(source, "index.html");
    if (!document) return texte(404, "index.html introuvable");
    std::string html = utf8Valide(*document);
    if (source.marquerEntree) html = marquerDocument(std::move(html));
    return {200, "text/html; charset=utf-8", std::move(html)};
  }
  std::string_view relatif = requete.chemin;
  while (!relatif.empty() && relatif.front() == '/') relatif.remove_prefix(1);
  if (relatif.find("..") != std::string_view::npos) return texte(404, "Not Found");
  auto octets = lireFichier(source, relatif);
  if (!octets) return texte(404, "Not Found");
  return {200, std::string(typeContenuChemin(requete.chemin)), std::move(*octets)};
}

}  // namespace talmek::lan
