#pragma once
// The host's file and link commands:
//   enregistrer_fichier_local (dossierApp, nomFichier, contenuBase64, ouvrirApres) -> full path
//   ouvrir_url_externe (url) -> nothing
#include <string>
#include <string_view>

#include "commandes.h"
#include "plateforme/dossiers.h"
#include "plateforme/lanceur.h"

namespace talmek {

/** The application's folder in the user's documents (the product name, as the page names it). */
inline constexpr std::string_view kDossierApplication = "TALMEK Flotix";
inline constexpr std::string_view kRepliDossier = "TALMEK";
inline constexpr std::string_view kRepliFichier = "document-talmek.pdf";
inline constexpr std::string_view kLienWhatsapp = "https://wa.me/";

/** Refusal of a link outside the allow-list. */
inline constexpr std::string_view kMessageLienRefuse =
    "Seuls les liens ouverts volontairement par l'utilisateur vers WhatsApp ou vers les pages officielles "
    "de l'éditeur sont autorisés.";

/** Where the commands take the user's folders from and how they open things (replaced by tests). */
struct OptionsFichiers {
  Systeme systeme = systemeCourant();
  LectureEnvironnement environnement = environnementProcessus();
  std::string temporaire;  // empty: the system's temporary folder
  Ouvreur ouvrir = ouvreurSysteme();
};

/** Standard Base64: ASCII white space removed, stops at the first "=", any other character
 *  outside A-Z a-z 0-9 + / throws ErreurCommande("Caractère base64 invalide"). */
std::string decoderBase64(std::string_view texte);

/** True when the link begins, byte for byte, with "https://wa.me/" or "https://www.<site>/". */
bool lienAutorise(std::string_view url);

/** Writes the file into <documents>/<dossierApp>/<nomFichier>, both names cleaned, replacing
 *  any file of that name; returns the full path. The folder is the application's own: any name
 *  other than it or the fallback stands for it. Opening afterwards is best effort. */
std::string enregistrerFichierLocal(const OptionsFichiers& options, std::string_view dossierApp,
                                    std::string_view nomFichier, std::string_view contenuBase64, bool ouvrirApres);

/** Opens an allowed link with the system's opener. Throws ErreurCommande. */
void ouvrirUrlExterne(const OptionsFichiers& options, const std::string& url);

void enregistrerCommandesFichiers(RegistreCommandes& registre, OptionsFichiers options = {});

}  // namespace talmek
