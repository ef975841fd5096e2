#include "navigateur.h"

#include <filesystem>

#include "plateforme/chemins.h"

namespace talmek {

namespace {

constexpr std::string_view kAppPaths = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\msedge.exe";
constexpr std::string_view kSousChemin = "\\Microsoft\\Edge\\Application\\msedge.exe";

std::string sansGuillemets(std::string t) {
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.erase(t.begin());
  if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
  return t;
}

}  // namespace

std::vector<std::string> argumentsNavigateur(const ParametresNavigateur& p) {
  std::vector<std::string> a{
      p.executable,
      "--app=" + p.adresse,
      "--user-data-dir=" + p.profil,
      "--window-size=" + std::to_string(p.largeur) + "," + std::to_string(p.hauteur),
      // The page's name leads to the host's loopback port, and never through a proxy.
      "--host-resolver-rules=MAP " + std::string(HOTE_NAVIGATEUR) + " 127.0.0.1:" + std::to_string(p.port),
      "--no-proxy-server",
      "--lang=fr",
      // The name mapping above is a flag the browser warns about in a bar over the page; this
      // keeps that bar away (it changes nothing else the page can see).
      "--test-type",
      // Nothing but the application's window.
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-sync",
      "--hide-crash-restore-bubble",
      "--disable-background-mode",
      "--edge-skip-compat-layer-relaunch",
      // No request of the browser's own: the application works offline.
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-domain-reliability",
  };
  if (p.systeme == Systeme::Posix) {
    a.push_back("--password-store=basic");  // no keyring prompt
    a.push_back("--class=talmek-flotix");     // the window's class, as the desktop entry names it
  }
  return a;
}

std::optional<std::string> trouverEdge(const LectureRegistre& registre, const LectureEnvironnement& env,
                                       const ExistenceFichier& existe) {
  for (std::string_view racine : {"HKCU", "HKLM", "HKLM32"}) {
    if (auto v = registre(racine, kAppPaths)) {
      std::string chemin = sansGuillemets(*v);
      if (!chemin.empty() && existe(chemin)) return chemin;
    }
  }
  for (std::string_view variable : {"ProgramFiles(x86)", "ProgramFiles", "LOCALAPPDATA"}) {
    if (auto dossier = env(variable)) {
      std::string base = *dossier;
      while (!base.empty() && (base.back() == '\\' || base.back() == '/')) base.pop_back();
      if (base.empty()) continue;
      std::string chemin = base + std::string(kSousChemin);
      if (existe(chemin)) return chemin;
    }
  }
  return std::nullopt;
}

ExistenceFichier existenceSysteme() {
  return [](const std::string& chemin) {
    std::error_code e;
    return std::filesystem::is_regular_file(cheminUtf8(chemin), e);
  };
}

std::optional<std::string> choisirNavigateur(const std::optional<std::string>& option, const LectureEnvironnement& env,
                                             Systeme systeme, const LectureRegistre& registre, const ExistenceFichier& existe) {
  std::optional<std::string> choisi = option;
  if (!choisi || choisi->empty()) choisi = env(VARIABLE_NAVIGATEUR);
  if (choisi && !choisi->empty()) return choisi;
  if (systeme == Systeme::Windows) {
    if (auto edge = trouverEdge(registre, env, existe)) return edge;
    throw ErreurNavigateur(std::string(MESSAGE_SANS_NAVIGATEUR));
  }
  return std::nullopt;
}

}  // namespace talmek
