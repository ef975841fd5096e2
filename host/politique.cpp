#include "politique.h"

namespace talmek {
namespace {

std::string sourcesConnexion() {
  const std::string site(kSiteEditeur);
  const std::string origine(kOrigineContenu);
  return "connect-src 'self' https://" + site + " https://www." + site + " " + origine +
         " http://talmek.localhost https://talmek.localhost http://127.0.0.1:* http://localhost:*";
}

std::string directivesCommunes() {
  return "default-src 'self' 'unsafe-inline' 'unsafe-eval' data: blob:; img-src 'self' data: blob:; "
         "font-src 'self' data:; ";
}

}  // namespace

std::string politiqueFenetre() { return directivesCommunes() + sourcesConnexion(); }

std::string politiqueDocument() {
  return directivesCommunes() + sourcesConnexion() + " ws://127.0.0.1:* ws://localhost:*";
}

}  // namespace talmek
