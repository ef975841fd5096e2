// A stand-in for the browser of the browser shell, for the start-up test where no real browser can
// run (Windows under Wine). Started by the host exactly as Edge or Chromium would be, it does what
// the browser and its page do on the loopback port (the name mapping, the one-time address, the
// cookie, the page, host commands through the bridge's path) and what another local process would
// try, and writes what it saw as JSON into the file named by TALMEK_FAUX_NAVIGATEUR_RAPPORT. It
// then stays open, as a window would, until the file "<report>.fin" exists (at most 120 s), and
// exits with status 0.
//
// A second start while a report exists writes "<report>.second" instead: the test checks that a
// second start of the application never opened a second browser.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "lan/http.h"
#include "plateforme/chemins.h"
#include "plateforme/reseau.h"

#if defined(_WIN32)
#include <windows.h>
#include <shellapi.h>

#include "plateforme/unicode_windows.h"
#endif

namespace {

namespace fs = std::filesystem;
namespace pf = talmek::plateforme;
using nlohmann::json;

struct Reponse {
  int code = 0;
  std::map<std::string, std::string> entetes;  // lower-case names
  std::string corps;
};

std::uint16_t port = 0;

Reponse envoyer(const std::string& requete) {
  Reponse r;
  std::string cause;
  pf::Socket s = pf::connecterTcp({0x7F000001u, port}, std::nullopt, cause);
  if (!s.valide()) return r;
  pf::definirDelais(s, 30000, 30000);
  pf::envoyerTout(s, requete);
  std::string brut;
  char tampon[16384];
  for (long n; (n = pf::recevoir(s, tampon, sizeof tampon)) > 0;) brut.append(tampon, static_cast<std::size_t>(n));
  const std::size_t fin = brut.find("\r\n\r\n");
  if (!brut.starts_with("HTTP/1.1 ") || fin == std::string::npos) return r;
  r.code = std::atoi(brut.substr(9, 3).c_str());
  std::size_t debut = brut.find("\r\n") + 2;
  while (debut < fin) {
    const std::size_t suivante = brut.find("\r\n", debut);
    const std::string ligne = brut.substr(debut, suivante - debut);
    const std::size_t dp = ligne.find(':');
    if (dp != std::string::npos)
      r.entetes[talmek::lan::enMinusculesAscii(ligne.substr(0, dp))] = std::string(talmek::lan::rognerAscii(ligne.substr(dp + 1)));
    debut = suivante + 2;
  }
  r.corps = brut.substr(fin + 4);
  return r;
}

std::string requete(const std::string& methode, const std::string& chemin, const std::string& hote,
                    const std::string& cookie = "", const std::string& corps = "") {
  std::string t = methode + " " + chemin + " HTTP/1.1\r\nHost: " + hote + "\r\nConnection: close\r\n";
  if (!cookie.empty()) t += "Cookie: " + cookie + "\r\n";
  if (!corps.empty()) t += "Content-Type: application/json\r\n";
  t += "Content-Length: " + std::to_string(corps.size()) + "\r\n\r\n" + corps;
  return t;
}

std::vector<std::string> arguments([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
  std::vector<std::string> a;
#if defined(_WIN32)
  int n = 0;
  wchar_t** larges = ::CommandLineToArgvW(::GetCommandLineW(), &n);
  for (int i = 0; i < n; ++i) a.push_back(pf::utf8(larges[i]));
  ::LocalFree(larges);
#else
  a.assign(argv, argv + argc);
#endif
  return a;
}

std::optional<std::string> variable(const char* nom) {
#if defined(_WIN32)
  const std::wstring large = pf::large(nom);
  const DWORD n = ::GetEnvironmentVariableW(large.c_str(), nullptr, 0);
  if (n == 0) return std::nullopt;
  std::wstring valeur(n, L'\0');
  valeur.resize(::GetEnvironmentVariableW(large.c_str(), valeur.data(), n));
  return pf::utf8(valeur);
#else
  const char* v = std::getenv(nom);
  if (v == nullptr) return std::nullopt;
  return std::string(v);
#endif
}

json invoquer(const std::string& commande, const json& args, const std::string& cookie) {
  const Reponse r = envoyer(requete("POST", "/__hote/invoquer/" + commande, "talmek.localhost", cookie, args.dump()));
  json j = json::parse(r.corps, nullptr, false);
  return {{"code", r.code}, {"reponse", j.is_discarded() ? json(r.corps) : j}};
}

}  // namespace

int main(int argc, char** argv) {
  const auto rapportTexte = variable("TALMEK_FAUX_NAVIGATEUR_RAPPORT");
  if (!rapportTexte) return 2;
  const fs::path rapport = talmek::cheminUtf8(*rapportTexte);
  std::error_code e;
  if (fs::exists(rapport, e)) {
    std::ofstream(fs::path(rapport).concat(".second")) << "second navigateur";
    return 0;
  }

  json r;
  std::string app;
  r["arguments"] = json::array();
  for (const std::string& a : arguments(argc, argv)) {
    r["arguments"].push_back(a);
    if (a.starts_with("--app=")) app = a.substr(6);
    if (a.starts_with("--host-resolver-rules=MAP talmek.localhost 127.0.0.1:"))
      port = static_cast<std::uint16_t>(std::atoi(a.substr(a.rfind(':') + 1).c_str()));
  }
  std::string cause;
  if (!pf::initialiserReseau(cause)) return 3;

  const std::string prefixe = "http://talmek.localhost";
  const std::string entree = app.starts_with(prefixe) ? app.substr(prefixe.size()) : app;
  if (port != 0 && !entree.empty()) {
    // What another local process would try first: nothing answers without the session.
    r["sansCookie"] = envoyer(requete("GET", "/", "talmek.localhost")).code;
    r["hoteEtranger"] = envoyer(requete("GET", entree, "127.0.0.1:" + std::to_string(port))).code;
    r["commandeSansCookie"] = invoquer("essai_rapport", {{"rapport", "intrus"}}, "")["code"];

    // The browser: the one-time address, then the page with the cookie.
    const Reponse echange = envoyer(requete("GET", entree, "talmek.localhost"));
    r["entree"] = {{"code", echange.code},
                   {"location", echange.entetes.contains("location") ? echange.entetes.at("location") : ""},
                   {"setCookie", echange.entetes.contains("set-cookie") ? echange.entetes.at("set-cookie") : ""}};
    const std::string setCookie = r["entree"]["setCookie"];
    const std::string cookie = setCookie.substr(0, setCookie.find(';'));
    r["entreeReutilisee"] = envoyer(requete("GET", entree, "talmek.localhost")).code;

    const Reponse page = envoyer(requete("GET", "/", "talmek.localhost", cookie));
    const std::size_t t0 = page.corps.find("<title>");
    const std::size_t t1 = t0 == std::string::npos ? t0 : page.corps.find("</title>", t0);
    r["page"] = {{"code", page.code},
                 {"politique", page.entetes.contains("content-security-policy") ? page.entetes.at("content-security-policy") : ""},
                 {"titre", t1 == std::string::npos ? "" : page.corps.substr(t0 + 7, t1 - t0 - 7)},
                 // The bridge comes as the page's injected-scripts file, which the page names.
                 {"pont", page.corps.find("<script src=\"/__talmek/scripts.js\">") != std::string::npos &&
                              envoyer(requete("GET", "/__talmek/scripts.js", "talmek.localhost", cookie))
                                      .corps.find("__TALMEK_HOTE__") != std::string::npos}};

    // The page's bridge: the same commands, arguments and errors as in the other window.
    r["echo"] = invoquer("essai_rapport", {{"rapport", "aller-retour é ✓"}}, cookie);
    r["fichier"] = invoquer("enregistrer_fichier_local",
                            {{"dossierApp", "TALMEK Flotix"},
                             {"nomFichier", "essai coquille.txt"},
                             {"contenuBase64", "Y29udGVudSBkZSBsJ2Vzc2Fp"},  // "contenu de l'essai"
                             {"ouvrirApres", false}},
                            cookie);
    r["inconnue"] = invoquer("essai_absente", json::object(), cookie);
    r["manquant"] = invoquer("essai_rapport", json::object(), cookie);
  }

  {
    const fs::path provisoire = fs::path(rapport).concat(".tmp");
    std::ofstream(provisoire, std::ios::binary | std::ios::trunc) << r.dump(2);
    fs::rename(provisoire, rapport, e);
  }
  // Open "as a window" until the test closes it.
  const fs::path fin = fs::path(rapport).concat(".fin");
  for (int i = 0; i < 1200 && !fs::exists(fin, e); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return 0;
}
