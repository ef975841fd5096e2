#include "politique.h"

namespace talmek {
namespace {

// What the built application uses, and nothing more: its own module scripts, style sheet and
// worker; inline styles (style attributes set by the print frame and the layout code); images of
// its own or as data addresses (the organisation's logo); requests to its own origin only (host
// commands and update checks go through the bridge, not through the page).
std::string directivesCommunes() {
  return "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
         "font-src 'self'; worker-src 'self'; object-src 'none'; base-uri 'none'; ";
}

std::string sourcesConnexion() { return "connect-src 'self'"; }

}  // namespace

std::string politiqueFenetre() { return directivesCommunes() + sourcesConnexion(); }

std::string politiqueDocument() {
  return directivesCommunes() + sourcesConnexion() + " ws://127.0.0.1:* ws://localhost:*";
}

}  // namespace talmek
