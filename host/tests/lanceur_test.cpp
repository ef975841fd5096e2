#include "plateforme/lanceur.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "commandes_fichiers.h"
#include "plateforme/chemins.h"

#if defined(_WIN32)
#include <windows.h>
#include <shellapi.h>

#include "plateforme/unicode_windows.h"
#else
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif
#endif

namespace talmek {
namespace {

namespace fs = std::filesystem;

std::string hex(std::string_view octets) {
  static const char* chiffres = "0123456789abcdef";
  std::string r;
  for (unsigned char c : octets) {
    r.push_back(chiffres[c >> 4]);
    r.push_back(chiffres[c & 15]);
  }
  return r;
}

/** Arguments that a careless quoting would split, join, unescape or hand to an interpreter. */
const std::vector<std::string>& argumentsPieges() {
  static const std::vector<std::string> a{
      "simple",
      "",
      "deux mots",
      "guillemet\"dedans",
      "\"entre guillemets\"",
      "C:\\dossier\\fichier.txt",
      "C:\\dossier avec espace\\",
      "barres\\\\\"puis guillemet",
      "fin par barres\\\\",
      "\\\\serveur\\partage\\",
      "tab\tulation",
      "ligne\nsuivante",
      "Aïcha Ndiaye — 25 000 FCFA",
      "a&b|c<d>e^f%PATH%!x!",
      "--max-time",
      "https://www.talmek.com/maj?version=2.1.0&canal=stable",
  };
  return a;
}

// ---- Windows command line (the rule is checked on every system) -------------------------------

TEST(LigneCommandeWindows, QuotageDesArguments) {
  struct Cas {
    std::string argument;
    std::string attendu;
  };
  const Cas cas[] = {
      {"a", "a"},
      {"", "\"\""},
      {"deux mots", "\"deux mots\""},
      {"a\"b", "\"a\\\"b\""},
      {"a\\b", "a\\b"},                                         // no space: as is, backslash literal
      {"a\\\\b c", "\"a\\\\b c\""},                             // backslashes not before a quote: literal
      {"C:\\avec espace\\", "\"C:\\avec espace\\\\\""},         // before the closing quote: doubled
      {"a\\\"b", "\"a\\\\\\\"b\""},                             // one backslash then a quote: 3 then \"
      {"\\\\\"", "\"\\\\\\\\\\\"\""},                           // two backslashes then a quote: 5 then \"
      {"tab\tx", "\"tab\tx\""},
      {"l\nm", "\"l\nm\""},
      {"v\vw", "\"v\vw\""},
      {"é", "é"},
      {"%PATH%^&|", "%PATH%^&|"},                               // no interpreter: nothing to escape
  };
  for (const Cas& c : cas) {
    EXPECT_EQ(ligneCommandeWindows({"prog", c.argument}), "prog " + c.attendu) << "[" << c.argument << "]";
  }
  EXPECT_EQ(ligneCommandeWindows({"C:\\Program Files\\curl.exe", "-s"}), "\"C:\\Program Files\\curl.exe\" -s");
  EXPECT_EQ(ligneCommandeWindows({"C:\\Windows\\System32\\curl.exe"}), "C:\\Windows\\System32\\curl.exe");
  EXPECT_THROW(ligneCommandeWindows({"a\"b.exe"}), ErreurLancement);
  EXPECT_THROW(ligneCommandeWindows({}), ErreurLancement);
}

#if defined(_WIN32)
// The system's own parser gives back exactly the vector.
TEST(LigneCommandeWindows, RelueParCommandLineToArgvW) {
  std::vector<std::string> vecteur{"C:\\Program Files\\TALMEK\\prog.exe"};
  for (const auto& a : argumentsPieges()) vecteur.push_back(a);
  const std::wstring ligne = plateforme::large(ligneCommandeWindows(vecteur));
  int n = 0;
  wchar_t** relus = ::CommandLineToArgvW(ligne.c_str(), &n);
  ASSERT_NE(relus, nullptr);
  ASSERT_EQ(static_cast<std::size_t>(n), vecteur.size());
  for (int i = 0; i < n; ++i) EXPECT_EQ(plateforme::utf8(relus[i]), vecteur[static_cast<std::size_t>(i)]) << i;
  ::LocalFree(relus);
}
#endif

TEST(TypeExecutableWindows, ExtensionsQueWindowsExecute) {
  for (const char* nom : {"x.exe", "C:\\Users\\a\\Documents\\TALMEK Flotix\\setup.EXE", "a.bat", "a.Cmd", "a.com", "a.scr",
                          "a.msi", "a.lnk", "a.url", "a.js", "a.vbs", "a.ps1", "a.hta", "a.exe.", "a.exe  ", "/tmp/b.reg"})
    EXPECT_TRUE(estTypeExecutableWindows(nom)) << nom;
  for (const char* nom : {"rapport.pdf", "export.csv", "fxt-sauvegarde-1.talmek.json", "exe", "dossier.exe\\note.txt",
                          "C:\\exe.d\\fichier", "a.exe.pdf", "a.txt"})
    EXPECT_FALSE(estTypeExecutableWindows(nom)) << nom;
}

// ---- A real program: arguments, captured outputs, exit status ---------------------------------

TEST(ExecuterProgramme, ArgumentsRecusUnAUnEtSortiesCapturees) {
  std::vector<std::string> vecteur{TALMEK_ECHO_ARGUMENTS};
  for (const auto& a : argumentsPieges()) vecteur.push_back(a);
  const ResultatExecution r = executerProgramme(vecteur);
  EXPECT_EQ(r.code, 7);
  EXPECT_FALSE(r.delaiDepasse);
  std::string attendu;
  for (const auto& a : argumentsPieges()) attendu += hex(a) + "\n";
  EXPECT_EQ(r.sortie, attendu);
  EXPECT_EQ(r.erreurs, "fin");
}

TEST(ExecuterProgramme, DeuxSortiesVolumineusesSansBlocage) {
  // 2 MiB on each output, written alternately: both pipes must be read at once.
  const ResultatExecution r = executerProgramme({TALMEK_ECHO_ARGUMENTS, "--volume", "2097152"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.sortie, std::string(2097152, 'o'));
  EXPECT_EQ(r.erreurs, std::string(2097152, 'e'));

  OptionsExecution limitee;
  limitee.limiteSortie = 1000;
  const ResultatExecution l = executerProgramme({TALMEK_ECHO_ARGUMENTS, "--volume", "300000"}, limitee);
  EXPECT_EQ(l.code, 0);
  EXPECT_EQ(l.sortie, std::string(1000, 'o'));
  EXPECT_EQ(l.erreurs, std::string(1000, 'e'));
}

TEST(ExecuterProgramme, DelaiDepasseArreteLeProgramme) {
  OptionsExecution options;
  options.delai = std::chrono::milliseconds(300);
  const ResultatExecution r = executerProgramme({TALMEK_ECHO_ARGUMENTS, "--dormir"}, options);
  EXPECT_TRUE(r.delaiDepasse);
  EXPECT_NE(r.code, 0);
}

TEST(ExecuterProgramme, ProgrammeAbsent) {
  EXPECT_THROW(executerProgramme({"talmek-programme-absent-de-ce-systeme"}), ErreurLancement);
  EXPECT_THROW(lancerProgramme({"talmek-programme-absent-de-ce-systeme"}), ErreurLancement);
  EXPECT_THROW(executerProgramme({}), ErreurLancement);
}

#if !defined(_WIN32)
// ---- POSIX opener -------------------------------------------------------------------------------

TEST(Launcher, ArgumentVector) {
  const std::string lien = "https://wa.me/1?text=a&b|c;d";
  EXPECT_EQ(argumentsOuverture(lien), (std::vector<std::string>{"xdg-open", lien}));
}

TEST(Launcher, MissingProgram) {
  try {
    lancerProgramme({"talmek-programme-absent-de-ce-systeme"});
    FAIL() << "aucune erreur";
  } catch (const ErreurLancement& e) {
    EXPECT_STREQ(e.what(), std::strerror(ENOENT));
  }
  OptionsFichiers options;
  options.ouvrir = [](const std::string&) { lancerProgramme({"talmek-programme-absent-de-ce-systeme"}); };
  try {
    ouvrirUrlExterne(options, "https://wa.me/1");
    FAIL() << "aucune erreur";
  } catch (const ErreurCommande& e) {
    EXPECT_EQ(std::string(e.what()), "Ouverture externe impossible : " + std::string(std::strerror(ENOENT)));
  }
}

// The real opener with a stand-in "xdg-open" first on PATH that records what it received: a link
// full of interpreter syntax arrives as one argument, and none of the commands inside it runs.
TEST(Launcher, TrappedLinkIsOneArgumentOnly) {
  const fs::path dossier = fs::path(::testing::TempDir()) / ("talmek-lanceur-" + std::to_string(::getpid()));
  fs::remove_all(dossier);
  fs::create_directories(dossier);
  const std::string d = dossier.string();
  {
    std::ofstream script(dossier / "xdg-open");
    script << "#!/bin/sh\n"
           << "printf '%s\\n%s' \"$#\" \"$1\" > '" << d << "/recu.tmp' && mv '" << d << "/recu.tmp' '" << d << "/recu'\n";
  }
  fs::permissions(dossier / "xdg-open", fs::perms::owner_all);
  const char* ancien = std::getenv("PATH");
  const std::string cheminAncien = ancien != nullptr ? ancien : "/usr/bin:/bin";
  ::setenv("PATH", (d + ":" + cheminAncien).c_str(), 1);

  const std::string lien = "https://wa.me/225?text=a&touch " + d + "/m1|touch " + d + "/m2;touch " + d +
                           "/m3 $(touch " + d + "/m4) `touch " + d + "/m5` %COMSPEC% ^& \"'";
  OptionsFichiers options;  // the system's opener
  ouvrirUrlExterne(options, lien);

  // Wait (bounded) for the stand-in to report; this is not a timing check.
  const fs::path recu = dossier / "recu";
  for (int i = 0; i < 200 && !fs::exists(recu); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ::setenv("PATH", cheminAncien.c_str(), 1);
  ASSERT_TRUE(fs::exists(recu));
  std::ifstream f(recu);
  std::ostringstream lu;
  lu << f.rdbuf();
  EXPECT_EQ(lu.str(), "1\n" + lien);
  for (const char* marque : {"m1", "m2", "m3", "m4", "m5"}) EXPECT_FALSE(fs::exists(dossier / marque)) << marque;
  fs::remove_all(dossier);
}

#if defined(__linux__)
// A followed program (the browser of the browser shell) ends when the host that started it ends
// without waiting for it (a crash, a kill): the host here is a forked child that exits at once;
// this process adopts the orphan (child subreaper) to read how it ended.
TEST(Launcher, FollowedProgramEndsWithItsHost) {
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  int tube[2];
  ASSERT_EQ(::pipe(tube), 0);
  const pid_t hote = ::fork();
  ASSERT_GE(hote, 0);
  if (hote == 0) {
    ::close(tube[0]);
    pid_t programme = -1;
    try {
      Processus p = demarrerProgramme({TALMEK_ECHO_ARGUMENTS, "--dormir"});
      programme = static_cast<pid_t>(p.identifiants().at(0));
      [[maybe_unused]] const ssize_t n = ::write(tube[1], &programme, sizeof programme);
      ::_exit(0);  // ends without waiting for its program
    } catch (...) {
      ::_exit(1);
    }
  }
  ::close(tube[1]);
  pid_t programme = -1;
  const ssize_t lu = ::read(tube[0], &programme, sizeof programme);
  ::close(tube[0]);
  int statut = 0;
  ASSERT_EQ(::waitpid(hote, &statut, 0), hote);
  ASSERT_EQ(lu, static_cast<ssize_t>(sizeof programme));
  // Without the request the program would sleep its 60 s and exit with status 0.
  ASSERT_EQ(::waitpid(programme, &statut, 0), programme);
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  ASSERT_TRUE(WIFSIGNALED(statut)) << "statut " << statut;
  EXPECT_EQ(WTERMSIG(statut), SIGTERM);
}

// A program that cannot be executed is reported by the call, as posix_spawnp would.
TEST(Launcher, FollowedProgramThatCannotStart) {
  try {
    demarrerProgramme({"talmek-programme-absent-de-ce-systeme"});
    FAIL() << "aucune erreur";
  } catch (const ErreurLancement& e) {
    EXPECT_STREQ(e.what(), std::strerror(ENOENT));
  }
  const fs::path dossier = fs::path(::testing::TempDir()) / ("talmek-non-executable-" + std::to_string(::getpid()));
  std::ofstream(dossier) << "pas un programme";
  fs::permissions(dossier, fs::perms::owner_all);
  try {
    demarrerProgramme({dossier.string()});
    FAIL() << "aucune erreur";
  } catch (const ErreurLancement& e) {
    EXPECT_STREQ(e.what(), std::strerror(ENOEXEC));
  }
  fs::remove(dossier);
}
#endif

#else
// ---- Windows program lookup and opener ------------------------------------------------------------

TEST(LanceurWindows, RechercheDansLeDossierSystemeJamaisLeDossierCourant) {
  // cmd.exe is in System32 on every Windows (and in Wine's).
  const std::wstring cmd = trouverProgrammeWindows("cmd");
  wchar_t systeme[MAX_PATH];
  const UINT t = ::GetSystemDirectoryW(systeme, MAX_PATH);
  EXPECT_EQ(_wcsicmp(cmd.c_str(), (std::wstring(systeme, t) + L"\\cmd.exe").c_str()), 0) << plateforme::utf8(cmd);

  // A program planted in the current folder is not found by its bare name.
  const fs::path dossier = fs::temp_directory_path() / ("talmek-plante-" + std::to_string(::GetCurrentProcessId()));
  fs::create_directories(dossier);
  fs::copy_file(TALMEK_ECHO_ARGUMENTS, dossier / "talmek-plante.exe", fs::copy_options::overwrite_existing);
  const fs::path courant = fs::current_path();
  fs::current_path(dossier);
  EXPECT_THROW(trouverProgrammeWindows("talmek-plante"), ErreurLancement);
  EXPECT_THROW(executerProgramme({"talmek-plante.exe", "x"}), ErreurLancement);
  fs::current_path(courant);
  // With its folder it is found and run.
  const ResultatExecution r = executerProgramme({texteChemin(dossier / "talmek-plante.exe"), "x"});
  EXPECT_EQ(r.code, 7);
  EXPECT_EQ(r.sortie, hex("x") + "\n");
  fs::remove_all(dossier);
}

TEST(LanceurWindows, ProgrammeDansUnDossierAccentue) {
  const fs::path dossier = fs::temp_directory_path() / cheminUtf8("talmek-é à ç-" + std::to_string(::GetCurrentProcessId()));
  fs::create_directories(dossier);
  const fs::path programme = dossier / cheminUtf8("écho arguments.exe");
  fs::copy_file(TALMEK_ECHO_ARGUMENTS, programme, fs::copy_options::overwrite_existing);
  const ResultatExecution r = executerProgramme({texteChemin(programme), "Aïcha", ""});
  EXPECT_EQ(r.code, 7);
  EXPECT_EQ(r.sortie, hex("Aïcha") + "\n\n");
  fs::remove_all(dossier);
}

TEST(LanceurWindows, OuvreurRefuseLesFichiersExecutables) {
  const Ouvreur ouvrir = ouvreurSysteme();
  for (const char* cible : {"C:\\Users\\a\\Documents\\TALMEK Flotix\\facture.exe", "C:\\x\\script.bat", "C:\\x\\lien.lnk"})
    EXPECT_THROW(ouvrir(cible), ErreurLancement) << cible;
}

TEST(LanceurWindows, ProgrammeAbsentMessageSysteme) {
  try {
    lancerProgramme({"talmek-programme-absent-de-ce-systeme"});
    FAIL() << "aucune erreur";
  } catch (const ErreurLancement& e) {
    EXPECT_EQ(std::string(e.what()), plateforme::messageSysteme(ERROR_FILE_NOT_FOUND));
  }
}
#endif

}  // namespace
}  // namespace talmek
