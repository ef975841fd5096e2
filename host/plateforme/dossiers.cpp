/*
 * Works out the application's data, cache and documents folders from environment values read
 * through an injected lookup, so both the Windows and the POSIX rules can run on either system.
 * Each value goes through dossierAbsolu, which drops unset or relative paths, and sousDossier
 * appends relative parts with the target system's separator. environnementProcessus supplies the
 * real lookup, and dossierTemporaireSysteme the last fallback for documents.
 */
#include "dossiers.h"

#include <cstdlib>
#include <filesystem>

#include "chemins.h"

#if defined(_WIN32)
#include <windows.h>

#include "unicode_windows.h"
#else
#include <pwd.h>
#include <unistd.h>
#endif

namespace talmek {
namespace {

bool absolu(Systeme s, std::string_view p) {
  // Only a leading '/' counts; an empty value is not absolute.
  if (s == Systeme::Posix) return !p.empty() && p.front() == '/';
  // "C:\..." / "C:/..." or a UNC path "\\serveur\partage".
  const bool lecteur = p.size() >= 3 && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) &&
                       p[1] == ':' && (p[2] == '\\' || p[2] == '/');
  const bool unc = p.size() >= 3 && p[0] == '\\' && p[1] == '\\';
  return lecteur || unc;
}

std::optional<std::string> dossierAbsolu(Systeme s, const LectureEnvironnement& env, std::string_view nom) {
  auto v = env(nom);
  if (!v || !absolu(s, *v)) return std::nullopt;
  return v;
}

std::string joindre(Systeme s, std::string base, std::string_view suite) {
  const char sep = s == Systeme::Windows ? '\\' : '/';
  while (base.size() > 1 && (base.back() == '/' || (s == Systeme::Windows && base.back() == '\\'))) base.pop_back();
  for (char c : suite) {
    // Forward slashes in the appended part become the target separator: "AppData/Local" gives
    // "AppData\Local" on Windows.
    base.push_back(c == '/' ? sep : c);
  }
  return base;
}

std::string sousDossier(Systeme s, std::string base, std::string_view chemin) {
  std::string suite;
  suite.reserve(chemin.size() + 1);
  suite.push_back('/');
  suite.append(chemin);
  return joindre(s, std::move(base), suite);
}

}  // namespace

DossiersApplication dossiersApplication(Systeme s, const LectureEnvironnement& env) {
  const std::string nom(kNomDossierDonnees);
  if (s == Systeme::Windows) {
    std::optional<std::string> base = dossierAbsolu(s, env, "LOCALAPPDATA");
    if (!base) {
      if (auto profil = dossierAbsolu(s, env, "USERPROFILE")) base = sousDossier(s, *profil, "AppData/Local");
    }
    if (!base) throw ErreurDossiers("dossier utilisateur introuvable (LOCALAPPDATA et USERPROFILE absents)");
    const std::string donnees = sousDossier(s, *base, nom);
    // On Windows the cache sits inside the data folder, whereas on POSIX it has its own base.
    return {donnees, sousDossier(s, donnees, "Cache")};
  }

  const auto maison = dossierAbsolu(s, env, "HOME");
  auto baseDonnees = dossierAbsolu(s, env, "XDG_DATA_HOME");
  auto baseCache = dossierAbsolu(s, env, "XDG_CACHE_HOME");
  // Each XDG base falls back to HOME on its own, so XDG_DATA_HOME can be set while the cache still
  // comes from HOME.
  if (!baseDonnees && maison) baseDonnees = sousDossier(s, *maison, ".local/share");
  if (!baseCache && maison) baseCache = sousDossier(s, *maison, ".cache");
  // Both bases are required: without HOME, a single XDG variable on its own still throws.
  if (!baseDonnees || !baseCache) throw ErreurDossiers("dossier utilisateur introuvable (HOME absent)");
  return {sousDossier(s, *baseDonnees, nom), sousDossier(s, *baseCache, nom)};
}

std::string dossierDocuments(Systeme s, const LectureEnvironnement& env, std::string_view temporaire) {
  if (s == Systeme::Windows) {
    if (auto profil = dossierAbsolu(s, env, "USERPROFILE")) return sousDossier(s, *profil, "Documents");
    // Without a profile, the data base itself is returned, with no Documents part.
    if (auto local = dossierAbsolu(s, env, "LOCALAPPDATA")) return *local;
    return std::string(temporaire);
  }
  if (auto maison = dossierAbsolu(s, env, "HOME")) return sousDossier(s, *maison, "Documents");
  if (auto donnees = dossierAbsolu(s, env, "XDG_DATA_HOME")) return *donnees;
  return std::string(temporaire);
}

Systeme systemeCourant() {
#if defined(_WIN32)
  return Systeme::Windows;
#else
  return Systeme::Posix;
#endif
}

LectureEnvironnement environnementProcessus() {
#if defined(_WIN32)
  // The wide environment: values with accents arrive intact, whatever the ANSI code page.
  return [](std::string_view nom) -> std::optional<std::string> {
    const std::wstring n = plateforme::large(nom);
    std::wstring valeur(256, L'\0');
    for (;;) {
      const DWORD lu = ::GetEnvironmentVariableW(n.c_str(), valeur.data(), static_cast<DWORD>(valeur.size()));
      if (lu == 0) return std::nullopt;  // unset, or set to an empty text
      // A result below the buffer size is the length copied, without the terminator; otherwise it
      // is the size needed including the terminator, and the buffer is regrown and the call
      // retried.
      if (lu < valeur.size()) {
        valeur.resize(lu);
        return plateforme::utf8(valeur);
      }
      valeur.assign(lu, L'\0');
    }
  };
#else
  return [](std::string_view nom) -> std::optional<std::string> {
    const std::string n(nom);
    // An empty value is treated like an unset one, as the Windows reader does.
    if (const char* v = std::getenv(n.c_str()); v != nullptr && *v != '\0') return std::string(v);
    // HOME unset: the account's home folder.
    if (n == "HOME") {
      if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr && *pw->pw_dir != '\0')
        return std::string(pw->pw_dir);
    }
    return std::nullopt;
  };
#endif
}

std::string dossierTemporaireSysteme() {
  std::error_code erreur;
  std::filesystem::path p = std::filesystem::temp_directory_path(erreur);
  // When the library cannot give a folder, a fixed folder for the running system is used.
  if (erreur || p.empty()) return systemeCourant() == Systeme::Windows ? "C:\\Windows\\Temp" : "/tmp";
  std::string texte = texteChemin(p);
  // Trailing separators are dropped, but not the one after a drive colon nor a lone character:
  // "/tmp/" gives "/tmp", "C:\" stays "C:\".
  while (texte.size() > 1 && (texte.back() == '/' || texte.back() == '\\') && texte[texte.size() - 2] != ':')
    texte.pop_back();
  return texte;
}

}  // namespace talmek
