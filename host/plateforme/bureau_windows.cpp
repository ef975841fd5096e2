/*
 * Windows versions of the desktop helpers: an instance lock, bringing a set of processes' windows
 * forward, granting the foreground right, the current process id, and a registry string reader.
 * The lock is an open file handle held inside VerrouInstance and closed by its destructor. A move
 * leaves -1 in the source, so only one object ever closes a given handle. Registry values come
 * back as UTF-8.
 */
#include <windows.h>

#include <algorithm>

#include "bureau.h"
#include "navigateur.h"
#include "unicode_windows.h"

namespace talmek {

// OPEN_ALWAYS creates the file when it is absent. If the open fails, for instance because another
// process holds the file, the result is nullopt.
std::optional<VerrouInstance> VerrouInstance::prendre(const std::filesystem::path& fichier) {
  // Opened without sharing: a second process cannot open it while this handle lives.
  HANDLE h = ::CreateFileW(fichier.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  ::SetHandleInformation(h, HANDLE_FLAG_INHERIT, 0);
  // Only a valid handle gets here, so the stored value never equals the -1 that the destructor
  // treats as empty.
  return VerrouInstance(reinterpret_cast<std::intptr_t>(h));
}

// The source keeps -1, so its destructor skips CloseHandle.
VerrouInstance::VerrouInstance(VerrouInstance&& autre) noexcept : natif_(autre.natif_) { autre.natif_ = -1; }

VerrouInstance::~VerrouInstance() {
  if (natif_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(natif_));
}

namespace {

struct Recherche {
  const std::vector<unsigned long>* processus;
  std::vector<HWND> fenetres;
};

// Keeps visible, unowned top-level windows whose process is in the list. Returning TRUE continues
// the enumeration over every window.
BOOL CALLBACK examiner(HWND fenetre, LPARAM donnees) {
  auto* r = reinterpret_cast<Recherche*>(donnees);
  DWORD pid = 0;
  ::GetWindowThreadProcessId(fenetre, &pid);
  if (::IsWindowVisible(fenetre) && ::GetWindow(fenetre, GW_OWNER) == nullptr &&
      std::find(r->processus->begin(), r->processus->end(), pid) != r->processus->end())
    r->fenetres.push_back(fenetre);
  return TRUE;
}

}  // namespace

void mettreAuPremierPlan(const std::vector<unsigned long>& processus) {
  Recherche r{&processus, {}};
  ::EnumWindows(examiner, reinterpret_cast<LPARAM>(&r));
  for (HWND f : r.fenetres) {
    // Minimized windows are restored first so that the foreground switch shows them.
    if (::IsIconic(f)) ::ShowWindow(f, SW_RESTORE);
    ::SetForegroundWindow(f);
  }
}

void autoriserPremierPlan(unsigned long processus) { ::AllowSetForegroundWindow(static_cast<DWORD>(processus)); }

unsigned long identifiantProcessus() { return static_cast<unsigned long>(::GetCurrentProcessId()); }

LectureRegistre registreSysteme() {
  return [](std::string_view racine, std::string_view cle) -> std::optional<std::string> {
    // "HKCU" selects the current user and any other root selects the local machine. "HKLM32"
    // forces the 32-bit view, "HKLM" the 64-bit view, and every other root uses the default view.
    HKEY base = racine == "HKCU" ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    const DWORD vue = racine == "HKLM32" ? KEY_WOW64_32KEY : (racine == "HKLM" ? KEY_WOW64_64KEY : 0);
    const std::wstring chemin = plateforme::large(cle);
    HKEY ouverte = nullptr;
    if (::RegOpenKeyExW(base, chemin.c_str(), 0, KEY_QUERY_VALUE | vue, &ouverte) != ERROR_SUCCESS) return std::nullopt;
    DWORD taille = 0;
    std::wstring valeur;
    // The first call passes no buffer and gets the size in bytes; the second call fills the
    // buffer.
    if (::RegGetValueW(ouverte, nullptr, nullptr, RRF_RT_REG_SZ, nullptr, nullptr, &taille) == ERROR_SUCCESS && taille > 0) {
      valeur.assign(taille / sizeof(wchar_t), L'\0');
      if (::RegGetValueW(ouverte, nullptr, nullptr, RRF_RT_REG_SZ, nullptr, valeur.data(), &taille) != ERROR_SUCCESS)
        valeur.clear();
    }
    ::RegCloseKey(ouverte);
    // The byte size includes the terminator. For example, 12 bytes give 6 wchar_t, and trimming at
    // the first L'\0' leaves 5.
    valeur.resize(wcsnlen(valeur.c_str(), valeur.size()));
    // A missing key, a failed read and an empty string all give nullopt.
    if (valeur.empty()) return std::nullopt;
    return plateforme::utf8(valeur);
  };
}

}  // namespace talmek
