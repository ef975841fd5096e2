/*
 * Builds the application's fixed identity, its single window and its security policy, then checks
 * the embedded tables before returning. Both tables need non-empty paths starting with '/',
 * non-null data and strictly increasing paths. Each window's content path must also appear in the
 * asset table. Every failure throws std::runtime_error with a one-line cause naming the table, the
 * entry or the window.
 */
#include "application.h"

#include <algorithm>
#include <stdexcept>

#include "politique.h"

namespace talmek {
namespace {

void verifierTable(std::span<const Actif> table, const char* nom) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    const Actif& a = table[i];
    if (a.chemin.empty() || a.chemin.front() != '/' || a.compresse == nullptr)
      throw std::runtime_error(std::string("table ") + nom + " : entrée invalide n° " + std::to_string(i));
    // Requiring `prev < cur` rejects duplicates as well as out-of-order paths. For example, "/a"
    // followed by "/a" fails here, which keeps the binary search in actifs.cpp unambiguous.
    if (i > 0 && !(table[i - 1].chemin < a.chemin))
      throw std::runtime_error(std::string("table ") + nom + " : chemins non triés à " + std::string(a.chemin));
  }
}

}  // namespace

DescriptionApplication construireDescription() {
  DescriptionApplication d;
  d.nomProduit = "TALMEK Flotix";
  d.version = "2.1.0";
  d.identifiant = "com.talmek.flotix";
  d.auteurs = "TALMEK";
  d.descriptionPaquet = "TALMEK Flotix — Application hors ligne Windows";
  d.nomPaquet = "talmek-flotix";
  d.adresseDeveloppement = "http://localhost:5173/";
  d.dossierContenu = "../dist";
  d.fenetres.push_back(DescriptionFenetre{
      .libelle = "main",
      .contenu = "/index.html",
      .titre = "TALMEK Flotix",
      .largeur = 1200,
      .hauteur = 800,
      .largeurMinimale = 360,
      .hauteurMinimale = 560,
      .redimensionnable = true,
  });
  d.politiqueSecurite = politiqueFenetre();
  d.actifs = tableActifs();
  d.icones = tableIcones();

  verifierTable(d.actifs, "des actifs");
  verifierTable(d.icones, "des icônes");
  // An exact path comparison, the same one lireActif's search ends with, so a window whose content
  // passes here can be read at start.
  for (const auto& f : d.fenetres) {
    const bool present = std::any_of(d.actifs.begin(), d.actifs.end(),
                                     [&](const Actif& a) { return a.chemin == f.contenu; });
    if (!present) throw std::runtime_error("contenu de la fenêtre " + f.libelle + " absent des actifs : " + f.contenu);
  }
  return d;
}

}  // namespace talmek
