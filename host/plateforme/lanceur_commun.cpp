// Parts of the launcher that are the same on every system (and tested on every system).
#include <algorithm>
#include <array>

#include "lanceur.h"

namespace talmek {

namespace {

bool aQuoter(std::string_view a) {
  return a.empty() || a.find_first_of(" \t\n\v\"") != std::string_view::npos;
}

void ajouterArgument(std::string& ligne, std::string_view a) {
  if (!aQuoter(a)) {
    ligne.append(a);
    return;
  }
  ligne.push_back('"');
  std::size_t barres = 0;
  for (char c : a) {
    if (c == '\\') {
      ++barres;
      continue;
    }
    if (c == '"') {
      ligne.append(barres * 2 + 1, '\\');  // the backslashes before it doubled, then \"
    } else {
      ligne.append(barres, '\\');  // not before a quote: taken literally
    }
    barres = 0;
    ligne.push_back(c);
  }
  ligne.append(barres * 2, '\\');  // before the closing quote: doubled
  ligne.push_back('"');
}

}  // namespace

std::string ligneCommandeWindows(const std::vector<std::string>& argv) {
  if (argv.empty()) throw ErreurLancement("aucun programme");
  const std::string& programme = argv.front();
  // The program name is read up to the next quote when it starts with one, else up to the first
  // space or tab; backslashes have no special meaning in it.
  if (programme.empty() || programme.find('"') != std::string::npos)
    throw ErreurLancement("nom de programme invalide");
  std::string ligne;
  if (programme.find_first_of(" \t") != std::string::npos) {
    ligne = "\"" + programme + "\"";
  } else {
    ligne = programme;
  }
  for (std::size_t i = 1; i < argv.size(); ++i) {
    ligne.push_back(' ');
    ajouterArgument(ligne, argv[i]);
  }
  return ligne;
}

bool estTypeExecutableWindows(std::string_view nom) {
  // Trailing dots and spaces are dropped by Windows when it opens a file: "a.exe." is "a.exe".
  while (!nom.empty() && (nom.back() == '.' || nom.back() == ' ')) nom.remove_suffix(1);
  const std::size_t separateur = nom.find_last_of("/\\");
  if (separateur != std::string_view::npos) nom.remove_prefix(separateur + 1);
  const std::size_t point = nom.rfind('.');
  if (point == std::string_view::npos) return false;
  std::string extension(nom.substr(point + 1));
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  static constexpr std::array<std::string_view, 32> kExecutables{
      "exe", "com", "bat", "cmd", "scr", "pif", "cpl", "msi", "msp", "mst", "msc", "lnk", "url", "reg", "hta",  "jar",
      "js",  "jse", "vbs", "vbe", "wsf", "wsh", "ws",  "ps1", "psm1", "application", "appref-ms", "gadget",
      "inf", "scf", "settingcontent-ms", "library-ms"};
  return std::find(kExecutables.begin(), kExecutables.end(), extension) != kExecutables.end();
}

}  // namespace talmek
