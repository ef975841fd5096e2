/*
 * Tests dossiersApplication and dossierDocuments as functions of a system kind and an injected
 * environment reader, so each case supplies its own variable map and the process environment is
 * never touched. Table-driven cases cover which variables win, which fallbacks apply, and when the
 * data and cache folders are refused with ErreurDossiers.
 */
#include "plateforme/dossiers.h"

#include <gtest/gtest.h>

#include <map>

namespace talmek {
namespace {

using Env = std::map<std::string, std::string, std::less<>>;

// The lambda keeps its own copy of the map, so the reader stays valid after the table is gone;
// std::less<> lets find take the string_view name directly, and an absent name reads as
// std::nullopt.
LectureEnvironnement lecture(const Env& env) {
  return [env](std::string_view nom) -> std::optional<std::string> {
    const auto it = env.find(nom);
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
}

// One case for the application folders; when donnees is null the call must throw, and cache is
// then not checked.
struct CasDossiers {
  const char* nom;
  Systeme systeme;
  Env env;
  const char* donnees;  // nullptr: refused
  const char* cache;
};

// A relative XDG value falls back to HOME, and a trailing slash is dropped ("/c/" gives
// "/c/TALMEK"). With only XDG_DATA_HOME set and no HOME, the cache has no base and the whole call
// is refused.
TEST(Folders, ApplicationDataAndCache) {
  const CasDossiers cas[] = {
      {"XDG défini", Systeme::Posix, {{"HOME", "/home/a"}, {"XDG_DATA_HOME", "/d"}, {"XDG_CACHE_HOME", "/c/"}},
       "/d/TALMEK", "/c/TALMEK"},
      {"défauts XDG sous HOME", Systeme::Posix, {{"HOME", "/home/a"}}, "/home/a/.local/share/TALMEK",
       "/home/a/.cache/TALMEK"},
      {"XDG relatif ignoré", Systeme::Posix, {{"HOME", "/home/a"}, {"XDG_DATA_HOME", "rel"}},
       "/home/a/.local/share/TALMEK", "/home/a/.cache/TALMEK"},
      {"XDG sans HOME", Systeme::Posix, {{"XDG_DATA_HOME", "/d"}, {"XDG_CACHE_HOME", "/c"}}, "/d/TALMEK",
       "/c/TALMEK"},
      {"ni XDG ni HOME", Systeme::Posix, {{"TMPDIR", "/tmp"}}, nullptr, nullptr},
      {"cache sans base", Systeme::Posix, {{"XDG_DATA_HOME", "/d"}}, nullptr, nullptr},
      {"Windows LOCALAPPDATA", Systeme::Windows,
       {{"LOCALAPPDATA", "C:\\Users\\Awa\\AppData\\Local"}, {"USERPROFILE", "C:\\Users\\Awa"}},
       "C:\\Users\\Awa\\AppData\\Local\\TALMEK", "C:\\Users\\Awa\\AppData\\Local\\TALMEK\\Cache"},
      {"Windows USERPROFILE seul", Systeme::Windows, {{"USERPROFILE", "D:\\Profils\\Awa\\"}},
       "D:\\Profils\\Awa\\AppData\\Local\\TALMEK", "D:\\Profils\\Awa\\AppData\\Local\\TALMEK\\Cache"},
      {"Windows sans dossier utilisateur (jamais TEMP)", Systeme::Windows, {{"TEMP", "C:\\Temp"}}, nullptr,
       nullptr},
  };
  for (const auto& c : cas) {
    // Labels any failure with the case name, since the loop shares one test.
    SCOPED_TRACE(c.nom);
    if (c.donnees == nullptr) {
      EXPECT_THROW(dossiersApplication(c.systeme, lecture(c.env)), ErreurDossiers);
      continue;
    }
    const auto d = dossiersApplication(c.systeme, lecture(c.env));
    EXPECT_EQ(d.donnees, c.donnees);
    EXPECT_EQ(d.cache, c.cache);
  }
}

TEST(Folders, DocumentsFolder) {
  const struct {
    const char* nom;
    Systeme systeme;
    Env env;
    const char* attendu;
  } cas[] = {
      {"USERPROFILE d'abord", Systeme::Windows,
       {{"USERPROFILE", "C:\\Users\\Awa"}, {"LOCALAPPDATA", "C:\\Users\\Awa\\AppData\\Local"}},
       "C:\\Users\\Awa\\Documents"},
      {"puis LOCALAPPDATA", Systeme::Windows, {{"LOCALAPPDATA", "C:\\L"}}, "C:\\L"},
      {"puis le dossier temporaire", Systeme::Windows, {}, "C:\\Temp"},
      {"POSIX : HOME/Documents", Systeme::Posix, {{"HOME", "/home/a"}}, "/home/a/Documents"},
      {"POSIX : puis XDG_DATA_HOME", Systeme::Posix, {{"XDG_DATA_HOME", "/d"}}, "/d"},
      {"POSIX : HOME relatif ignoré", Systeme::Posix, {{"HOME", "maison"}}, "/tmp"},
      {"POSIX sans HOME", Systeme::Posix, {}, "/tmp"},
  };
  for (const auto& c : cas) {
    // The temporary folder is passed in, so the last-resort cases are predictable: HOME "maison"
    // is relative, is ignored, and gives "/tmp".
    const char* temporaire = c.systeme == Systeme::Windows ? "C:\\Temp" : "/tmp";
    EXPECT_EQ(dossierDocuments(c.systeme, lecture(c.env), temporaire), c.attendu) << c.nom;
  }
}

}  // namespace
}  // namespace talmek
