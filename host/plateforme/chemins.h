#pragma once
// Paths travel through the host as UTF-8 text (JSON, environment, command results). These turn
// that text into a std::filesystem::path and back without going through the system's narrow
// code page, so that a folder such as "C:\Users\Aïcha\Documents" stays intact on Windows
// (where std::filesystem::path(std::string) would read the bytes in the ANSI code page).
#include <filesystem>
#include <string>
#include <string_view>

namespace talmek {

inline std::filesystem::path cheminUtf8(std::string_view texte) {
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(texte.data()), texte.size()));
}

inline std::string texteChemin(const std::filesystem::path& chemin) {
  const std::u8string u = chemin.u8string();
  return std::string(reinterpret_cast<const char*>(u.data()), u.size());
}

}  // namespace talmek
