/*
 * Tests the browser launch helpers: the argument list built from ParametresNavigateur, its quoting
 * into one Windows command line, the search for msedge.exe, and the order in which
 * choisirNavigateur picks a browser. The search is driven through three injected callbacks
 * (registry read, environment read, file existence). Here they are lambdas over maps and sets, so
 * the same cases run on any system. Only the last test, built for Windows, writes a real per-user
 * registry key and file, and it removes both before its check.
 */
#include "plateforme/navigateur.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "plateforme/chemins.h"
#include "plateforme/lanceur.h"

#if defined(_WIN32)
#include <windows.h>
#include <shellapi.h>

#include "plateforme/unicode_windows.h"
#endif

namespace talmek {
namespace {

namespace fs = std::filesystem;

// The same settings serve both systems. The Windows profile path holds a space and an accented
// letter, so quoting and UTF-8 round trips are exercised. The port 49213 must reappear in the
// expected resolver rule.
ParametresNavigateur parametres(Systeme systeme) {
  ParametresNavigateur p;
  p.executable = systeme == Systeme::Windows ? "C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe"
                                             : "/usr/bin/chromium";
  p.adresse = "http://talmek.localhost/__talmek/entree/0123abcd";
  p.port = 49213;
  p.profil = systeme == Systeme::Windows ? "C:\\Users\\Aïcha Ndiaye\\AppData\\Local\\TALMEK\\navigateur"
                                         : "/home/aïcha/.local/share/TALMEK/navigateur";
  p.systeme = systeme;
  return p;
}

TEST(ArgumentsNavigateur, ModeApplicationProfilPropreEtRienDAutre) {
  for (Systeme systeme : {Systeme::Posix, Systeme::Windows}) {
    const ParametresNavigateur p = parametres(systeme);
    const std::vector<std::string> a = argumentsNavigateur(p);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a.front(), p.executable);
    // Flags after the executable go into a set, so their order is not checked and a count of 1
    // only proves presence.
    const std::set<std::string> ensemble(a.begin() + 1, a.end());
    const std::vector<std::string> attendus{"--app=http://talmek.localhost/__talmek/entree/0123abcd",
                                            "--user-data-dir=" + p.profil,
                                            "--window-size=1200,800",
                                            "--host-resolver-rules=MAP talmek.localhost 127.0.0.1:49213",
                                            "--no-proxy-server",
                                            "--no-first-run",
                                            "--no-default-browser-check",
                                            "--disable-sync",
                                            "--disable-background-mode",
                                            "--disable-background-networking"};
    for (const std::string& attendu : attendus)
      EXPECT_EQ(ensemble.count(attendu), 1u) << attendu;
    // The basic password store flag is expected on Posix only and must be absent from the Windows
    // list.
    EXPECT_EQ(ensemble.count("--password-store=basic"), systeme == Systeme::Posix ? 1u : 0u);
    // The scan covers every element, the executable included.
    for (const std::string& arg : a) {
      EXPECT_NE(arg, "--no-sandbox");
      EXPECT_FALSE(arg.starts_with("--remote-debugging")) << arg;
    }
  }
}

// The profile folder and the browser's own folder hold spaces and accents: quoted for Windows,
// they come back intact, one argument each.
TEST(ArgumentsNavigateur, LigneDeCommandeWindows) {
  const std::vector<std::string> a = argumentsNavigateur(parametres(Systeme::Windows));
  // Elements with spaces are quoted whole from their first character, the flag name included, as
  // the expected substrings show.
  const std::string ligne = ligneCommandeWindows(a);
  EXPECT_TRUE(ligne.starts_with("\"C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe\" --app="));
  EXPECT_NE(ligne.find(" \"--user-data-dir=C:\\Users\\Aïcha Ndiaye\\AppData\\Local\\TALMEK\\navigateur\""), std::string::npos);
  EXPECT_NE(ligne.find(" \"--host-resolver-rules=MAP talmek.localhost 127.0.0.1:49213\""), std::string::npos);
#if defined(_WIN32)
  int n = 0;
  // CommandLineToArgvW splits the line again by the Windows rules. The count must match, and each
  // piece converted back to UTF-8 must equal the original argument. LocalFree releases the array
  // that call allocates.
  wchar_t** relus = ::CommandLineToArgvW(plateforme::large(ligne).c_str(), &n);
  ASSERT_NE(relus, nullptr);
  ASSERT_EQ(static_cast<std::size_t>(n), a.size());
  for (int i = 0; i < n; ++i) EXPECT_EQ(plateforme::utf8(relus[i]), a[static_cast<std::size_t>(i)]);
  ::LocalFree(relus);
#endif
}

// ---- Finding Edge -------------------------------------------------------------------------------

struct Machine {
  // Keys are the root names the fake registry answers for: "HKCU", "HKLM" and "HKLM32" in the
  // cases below. Values are raw, possibly quoted or blank.
  std::map<std::string, std::string> registre;  // "HKCU" etc. -> value
  // Environment variables by name. A missing name reads as no value.
  std::map<std::string, std::string> env;
  // The paths that count as existing files.
  std::set<std::string> fichiers;
};

// Wires a Machine into trouverEdge's three callbacks. The registry lambda also fails the test if
// any lookup uses a key other than the App Paths entry for msedge.exe.
std::optional<std::string> chercher(const Machine& m) {
  return trouverEdge(
      [&](std::string_view racine, std::string_view cle) -> std::optional<std::string> {
        EXPECT_EQ(cle, "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\msedge.exe");
        auto it = m.registre.find(std::string(racine));
        if (it == m.registre.end()) return std::nullopt;
        return it->second;
      },
      [&](std::string_view nom) -> std::optional<std::string> {
        auto it = m.env.find(std::string(nom));
        if (it == m.env.end()) return std::nullopt;
        return it->second;
      },
      [&](const std::string& chemin) { return m.fichiers.count(chemin) > 0; });
}

TEST(TrouverEdge, CheminEnregistrePuisDossiersHabituels) {
  const std::string x86 = "C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe";
  const std::string x64 = "C:\\Program Files\\Microsoft\\Edge\\Application\\msedge.exe";
  const std::string utilisateur = "C:\\Users\\Aïcha\\AppData\\Local\\Microsoft\\Edge\\Application\\msedge.exe";
  // ProgramFiles ends with a backslash, yet the x64 case expects a single separator, so joining
  // must not double it.
  const std::map<std::string, std::string> env{{"ProgramFiles(x86)", "C:\\Program Files (x86)"},
                                               {"ProgramFiles", "C:\\Program Files\\"},
                                               {"LOCALAPPDATA", "C:\\Users\\Aïcha\\AppData\\Local"}};
  struct Cas {
    const char* nom;
    Machine machine;
    std::optional<std::string> attendu;
  };
  // The cases fix the order. The per-user value wins over HKLM and loses its quotes. A registered
  // path absent from disk falls through to the next source, and the 32-bit view is read too. Then
  // come ProgramFiles(x86), ProgramFiles and LOCALAPPDATA. A blank value is skipped. With no
  // variables set, x86 on disk is still not found, so the usual folders come only from the
  // environment.
  const Cas cas[] = {
      {"chemin enregistré pour l'utilisateur, entre guillemets", {{{"HKCU", "\"D:\\Edge\\msedge.exe\""}, {"HKLM", x86}}, env, {"D:\\Edge\\msedge.exe", x86}}, "D:\\Edge\\msedge.exe"},
      {"chemin enregistré absent du disque : le suivant", {{{"HKCU", "D:\\parti\\msedge.exe"}, {"HKLM", x86}}, env, {x86}}, x86},
      {"vue 32 bits du registre", {{{"HKLM32", x86}}, env, {x86}}, x86},
      {"rien d'enregistré : Program Files (x86)", {{}, env, {x86, x64}}, x86},
      {"puis Program Files", {{}, env, {x64}}, x64},
      {"puis l'installation de l'utilisateur", {{}, env, {utilisateur}}, utilisateur},
      {"valeur vide ignorée", {{{"HKCU", "  "}}, env, {x64}}, x64},
      {"aucun", {{}, env, {}}, std::nullopt},
      {"variables absentes", {{}, {}, {x86}}, std::nullopt},
  };
  for (const Cas& c : cas) EXPECT_EQ(chercher(c.machine), c.attendu) << c.nom;
}

// The option beats TALMEK_NAVIGATEUR, and the variable beats the search. On Windows the search
// finds the file under ProgramFiles. With nothing found on Windows, an ErreurNavigateur is thrown
// instead of returning nullopt.
TEST(ChoisirNavigateur, OptionPuisVariablePuisEdge) {
  const auto rien = [](std::string_view, std::string_view) -> std::optional<std::string> { return std::nullopt; };
  const auto aucunFichier = [](const std::string&) { return false; };
  // Copies the map into the returned closure, so the reader outlives the temporary argument.
  const auto env = [](std::map<std::string, std::string> valeurs) -> LectureEnvironnement {
    return [valeurs](std::string_view nom) -> std::optional<std::string> {
      auto it = valeurs.find(std::string(nom));
      if (it == valeurs.end()) return std::nullopt;
      return it->second;
    };
  };
  EXPECT_EQ(choisirNavigateur("/opt/chrome", env({{"TALMEK_NAVIGATEUR", "/usr/bin/chromium"}}), Systeme::Posix, rien, aucunFichier),
            "/opt/chrome");
  EXPECT_EQ(choisirNavigateur(std::nullopt, env({{"TALMEK_NAVIGATEUR", "/usr/bin/chromium"}}), Systeme::Posix, rien, aucunFichier),
            "/usr/bin/chromium");
  EXPECT_EQ(choisirNavigateur(std::nullopt, env({}), Systeme::Posix, rien, aucunFichier), std::nullopt)
      << "Linux without a choice: the WebKitGTK window";
  const std::string edge = "C:\\Program Files\\Microsoft\\Edge\\Application\\msedge.exe";
  EXPECT_EQ(choisirNavigateur(std::nullopt, env({{"ProgramFiles", "C:\\Program Files"}}), Systeme::Windows, rien,
                              [&](const std::string& c) { return c == edge; }),
            edge);
  try {
    choisirNavigateur(std::nullopt, env({}), Systeme::Windows, rien, aucunFichier);
    // Reached only when the call returns without throwing.
    FAIL() << "aucune erreur";
  } catch (const ErreurNavigateur& e) {
    EXPECT_EQ(std::string(e.what()), MESSAGE_SANS_NAVIGATEUR);
  }
}

#if defined(_WIN32)
// The real registry: a per-user "App Paths" entry (as Edge's installer writes it) is found.
TEST(TrouverEdge, RegistreDuSysteme) {
  // The folder name holds an accented letter and the process id, so path conversion is tested and
  // parallel runs do not collide.
  const fs::path dossier = fs::temp_directory_path() / cheminUtf8("talmek-édge-" + std::to_string(::GetCurrentProcessId()));
  fs::create_directories(dossier);
  const fs::path programme = dossier / "msedge.exe";
  // A tiny file is written so that the registered path exists on disk.
  std::ofstream(programme) << "MZ";
  const std::wstring cle = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\msedge.exe";
  const std::wstring valeur = programme.wstring();
  // A null subkey writes the key's default value. The byte size includes the terminating wide
  // null.
  ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, cle.c_str(), nullptr, REG_SZ, valeur.c_str(),
                              static_cast<DWORD>((valeur.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  // The environment callback yields nothing, so only the registry can lead to the file.
  const auto trouve = trouverEdge(registreSysteme(), [](std::string_view) { return std::optional<std::string>(); },
                                  existenceSysteme());
  ::RegDeleteKeyW(HKEY_CURRENT_USER, cle.c_str());
  fs::remove_all(dossier);
  // The result is compared with texteChemin of the path, the text form the finder returns.
  EXPECT_EQ(trouve, texteChemin(programme));
}
#endif

}  // namespace
}  // namespace talmek
