#pragma once
// The application description the host is started with: identity, the window, the
// content-security policy and the embedded content.
#include <span>
#include <string>
#include <vector>

#include "actifs.h"

namespace talmek {

struct DescriptionFenetre {
  std::string libelle;   // "main"
  std::string contenu;   // path in the asset table, "/index.html"
  std::string titre;
  int largeur = 0;
  int hauteur = 0;
  int largeurMinimale = 0;
  int hauteurMinimale = 0;
  bool redimensionnable = true;
};

struct DescriptionApplication {
  std::string nomProduit;
  std::string version;
  std::string identifiant;
  std::string auteurs;
  std::string descriptionPaquet;
  std::string nomPaquet;
  std::string adresseDeveloppement;  // development builds only
  std::string dossierContenu;        // "../dist", for the LAN server's fallback
  std::vector<DescriptionFenetre> fenetres;
  std::string politiqueSecurite;     // sent with every HTML document served to the window
  std::span<const Actif> actifs;
  std::span<const Actif> icones;     // window icon, smallest first
};

/** Builds and checks the description; throws std::runtime_error with a one-line cause. */
DescriptionApplication construireDescription();

}  // namespace talmek
